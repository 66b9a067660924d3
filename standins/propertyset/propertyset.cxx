// Stand-in for the property-set module: its entry points, logged.
#include "modules/propertyset.h"
#include "standins/log/module_log.hxx"

STANDIN_MODULE_ENTRY_POINTS(propertyset)
