// Stand-in for the simulation-scheduler module: its entry points, logged.
#include "modules/simscheduler.h"
#include "standins/log/module_log.hxx"

STANDIN_MODULE_ENTRY_POINTS(simscheduler)
