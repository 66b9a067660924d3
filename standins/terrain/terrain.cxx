// Stand-in for the terrain module: its entry points, logged.
#include "modules/terrain.h"
#include "standins/log/module_log.hxx"

STANDIN_MODULE_ENTRY_POINTS(terrain)
