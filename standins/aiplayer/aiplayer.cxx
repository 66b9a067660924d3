// Stand-in for the AI-player module: its entry points, logged.
#include "modules/aiplayer.h"
#include "standins/log/module_log.hxx"

STANDIN_MODULE_ENTRY_POINTS(aiplayer)
