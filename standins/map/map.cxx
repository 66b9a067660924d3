// Stand-in for the map module: its entry points, logged.
#include "modules/map.h"
#include "standins/log/module_log.hxx"

STANDIN_MODULE_ENTRY_POINTS(map)
