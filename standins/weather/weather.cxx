// Stand-in for the weather module: its entry points, logged.
#include "modules/weather.h"
#include "standins/log/module_log.hxx"

STANDIN_MODULE_ENTRY_POINTS(weather)
