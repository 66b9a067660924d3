// Control surface of the controls stand-in, for tests. Its calls go to the
// shared log (standins/log/control.h) under "controls".
#pragma once

#include "modules/controls.h"

// Whether ProcessInput and ControlsProcessKey consume what they are given (not until scripted).
MODULE_FUNCTION void MODULE_CALL standin_controls_consume_input(BOOL consume);
MODULE_FUNCTION void MODULE_CALL standin_controls_consume_keys(BOOL consume);
