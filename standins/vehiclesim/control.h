// Control surface of the vehicle-simulation stand-in, for tests. Its calls go
// to the shared log (standins/log/control.h) under "vehiclesim":
// "UserSimGet() = user aircraft" or "= null", "read_variable(139, 67, 0) = <value>".
//
// The stand-in flies one user aircraft. Each known (variable, units) pair starts
// at a fixed value and changes by a fixed step per simulated frame; the frames
// advance only through standin_vehiclesim_advance. Unknown pairs read 0 and fail.
#pragma once

#include "modules/vehiclesim.h"

// Whether UserSimGet answers with the user aircraft (non-zero) or null.
MODULE_FUNCTION void MODULE_CALL standin_vehiclesim_set_user_sim(int present);
// Advances the aircraft by the given number of frames.
MODULE_FUNCTION void MODULE_CALL standin_vehiclesim_advance(DWORD frames);
// Fixes the value a (variable, units) pair reads from now on, whatever the frame.
MODULE_FUNCTION void MODULE_CALL standin_vehiclesim_script(DWORD variable, DWORD units, double value);
// Back to frame 0 with the aircraft present, no scripted values.
MODULE_FUNCTION void MODULE_CALL standin_vehiclesim_reset(void);
