// Stand-in for the traffic module: its entry points, logged.
#include "modules/traffic.h"
#include "standins/log/module_log.hxx"

STANDIN_MODULE_ENTRY_POINTS(traffic)
