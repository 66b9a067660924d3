// Stand-in for the visual-effects module: its entry points, logged.
#include "modules/visualeffects.h"
#include "standins/log/module_log.hxx"

STANDIN_MODULE_ENTRY_POINTS(visualeffects)
