// Control surface of the controls stand-in, for tests. Its calls go to the
// shared log (standins/log/control.h) under "controls".
#pragma once

#include "modules/controls.h"

// Whether ProcessInput and ControlsProcessKey consume what they are given (not until scripted).
MODULE_FUNCTION void MODULE_CALL standin_controls_consume_input(BOOL consume);
MODULE_FUNCTION void MODULE_CALL standin_controls_consume_keys(BOOL consume);
// Mouse mode (off until scripted) and whether mouse_controller_process_button_message consumes (not until scripted).
MODULE_FUNCTION void MODULE_CALL standin_controls_mouse_mode(BOOL active, BOOL consume_buttons);

// Events, actions and input maps (velalink_events.cxx).
// The next count event registrations make no event (their id stays 0).
MODULE_FUNCTION void MODULE_CALL standin_controls_fail_new_events(int count);
// An input map takes the definitions the module knows, in any case: keys as
// KeyTokens_StringToCode reads them (modifiers Shift, Ctrl, Alt, Tab, then one
// key: A-Z, 0-9, F1-F12, Space, Enter, Esc, Home, End, Insert, Delete,
// Backspace) and "joystick:<n>:button:<m>" (n 0-15, m 0-255); it refuses any
// other text, and one the map already holds in whatever spelling.
// The next count AddMapping/AddMappingMaskable calls are refused.
MODULE_FUNCTION void MODULE_CALL standin_controls_refuse_mappings(int count);
// A key definition ("Tab+A") goes down and up: every switched-on map holding it runs its events.
// Returns how many mappings ran.
MODULE_FUNCTION int MODULE_CALL standin_controls_press(const char* definition);
// The actions object the joystick input last went to, or null.
MODULE_FUNCTION IControlsActions* MODULE_CALL standin_controls_joystick_actions(void);
// Live actions objects and maps (for leak checks).
// The custom event names the module holds now.
MODULE_FUNCTION int MODULE_CALL standin_controls_custom_names(void);
MODULE_FUNCTION int MODULE_CALL standin_controls_live_objects(void);
// Forgets scripted answers and custom events; the joystick routing goes.
MODULE_FUNCTION void MODULE_CALL standin_controls_reset(void);
