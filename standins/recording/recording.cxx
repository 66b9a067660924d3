// Stand-in for the recording module: its calls, logged. Initialised, it hears
// the application's command that starts the recorder (recorder.cxx).
#include "modules/recording.h"
#include "standins/log/module_log.hxx"
#include "standins/recording/recorder.hxx"

MODULE_FUNCTION void MODULE_CALL recording_module_init(void) {
    standin_log_init("recording", "recording_module_init()");
    if (standin_log_initialised("recording")) standin::recorder_listen(true);
}

MODULE_FUNCTION void MODULE_CALL recording_module_deinit(void) {
    standin::recorder_listen(false);
    standin_log_deinit("recording", "recording_module_deinit()");
}

MODULE_FUNCTION void MODULE_CALL discard_recording(void) { standin::log_call("recording", "discard_recording()"); }
