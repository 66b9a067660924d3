// Stand-in for the ambient-traffic module: its entry points, logged.
#include "modules/ambienttraffic.h"
#include "standins/log/module_log.hxx"

STANDIN_MODULE_ENTRY_POINTS(ambienttraffic)
