// Stand-in for the recording module: its calls, logged.
#include "modules/recording.h"
#include "standins/log/module_log.hxx"

STANDIN_MODULE_ENTRY_POINTS(recording)

MODULE_FUNCTION void MODULE_CALL discard_recording(void) { standin::log_call("recording", "discard_recording()"); }
