// Stand-in for the GPS module: its entry points, logged.
#include "modules/gps.h"
#include "standins/log/module_log.hxx"

STANDIN_MODULE_ENTRY_POINTS(gps)
