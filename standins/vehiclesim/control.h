// Control surface of the vehicle-simulation stand-in, for tests.
//
// The stand-in flies one user aircraft. Each known (variable, units) pair starts
// at a fixed value and changes by a fixed step per simulated frame; the frames
// advance only through standin_vehiclesim_advance. Unknown pairs read 0 and fail.
#pragma once

#include "modules/vehiclesim.h"

// Each log entry is one call: "UserSimGet() = <object or null>",
// "read_variable(139, 67, 0) = <value>".
VEHICLESIM_FUNCTION int VEHICLESIM_CALL standin_vehiclesim_log_count(void);
// Copies entry index (cut to size, terminated); returns its full length, -1 when absent.
VEHICLESIM_FUNCTION int VEHICLESIM_CALL standin_vehiclesim_log_get(int index, char* buffer, int size);
VEHICLESIM_FUNCTION void VEHICLESIM_CALL standin_vehiclesim_log_clear(void);

// Whether UserSimGet answers with the user aircraft (non-zero) or null.
VEHICLESIM_FUNCTION void VEHICLESIM_CALL standin_vehiclesim_set_user_sim(int present);
// Advances the aircraft by the given number of frames.
VEHICLESIM_FUNCTION void VEHICLESIM_CALL standin_vehiclesim_advance(DWORD frames);
// Fixes the value a (variable, units) pair reads from now on, whatever the frame.
VEHICLESIM_FUNCTION void VEHICLESIM_CALL standin_vehiclesim_script(DWORD variable, DWORD units, double value);

// Back to frame 0 with the aircraft present; forgets the log and scripted values.
VEHICLESIM_FUNCTION void VEHICLESIM_CALL standin_vehiclesim_reset(void);
