// Stand-in for the facilities module: its entry points, logged.
#include "modules/facilities.h"
#include "standins/log/module_log.hxx"

STANDIN_MODULE_ENTRY_POINTS(facilities)
