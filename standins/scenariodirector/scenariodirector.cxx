// Stand-in for the scenario-director tool: its stop, logged. The tool is never
// started here, so stopping it has nothing else to do.
#include "modules/scenariodirector.h"
#include "standins/log/module_log.hxx"

MODULE_FUNCTION void MODULE_CALL StagewrightDLLStop(void) { standin::log_call("scenariodirector", "StagewrightDLLStop()"); }
