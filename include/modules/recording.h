// The recording module as the library calls it. A module of its own (stand-in:
// standins/recording/); the library imports it.
#pragma once

#include "modules/module_api.h"

MODULE_FUNCTION void MODULE_CALL recording_module_init(void);
MODULE_FUNCTION void MODULE_CALL recording_module_deinit(void);
// Throws away the recording under way (before the process ends at once).
MODULE_FUNCTION void MODULE_CALL discard_recording(void);
