// The controls module as the library calls it: its entry points, raw input and
// keys. A module of its own (stand-in: standins/controls/); the library imports it.
#pragma once

#include "modules/module_api.h"

MODULE_FUNCTION void MODULE_CALL controls_module_init(void);
MODULE_FUNCTION void MODULE_CALL controls_module_deinit(void);
// Takes and releases the raw-input devices (around modal levels and dialogs).
MODULE_FUNCTION void MODULE_CALL InitializeRawInputDevices(void);
MODULE_FUNCTION void MODULE_CALL DeinitializeRawInputDevices(void);
// A WM_INPUT's raw-input handle: true when the module consumed it.
MODULE_FUNCTION BOOL MODULE_CALL ProcessInput(HRAWINPUT input);
// A key message: non-zero when the module consumed it.
MODULE_FUNCTION int MODULE_CALL ControlsProcessKey(UINT message, WPARAM key, LPARAM lparam);
