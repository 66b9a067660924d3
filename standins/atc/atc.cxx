// Stand-in for the air-traffic-control module: its entry points, logged.
#include "modules/atc.h"
#include "standins/log/module_log.hxx"

STANDIN_MODULE_ENTRY_POINTS(atc)
