// Stand-in for the panels module: its entry points, logged.
#include "modules/panels.h"
#include "standins/log/module_log.hxx"

STANDIN_MODULE_ENTRY_POINTS(panels)
