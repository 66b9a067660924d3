// Control surface of the vehicle-simulation stand-in, for tests.
//
// The stand-in flies one user aircraft. Each known (variable, units) pair
// starts at a fixed value and changes by a fixed step per simulated frame; the
// frames advance only through standin_vehiclesim_advance. Unknown pairs read
// 0 and fail.
#pragma once

#include "standins/vehiclesim/vehiclesim.h"

// Back to frame 0, an aircraft present, no scripted values, an empty log.
VEHICLESIM_API void __stdcall standin_vehiclesim_reset(void) VEHICLESIM_NAME(standin_vehiclesim_reset);
// Whether UserSimGet answers with the user aircraft (non-zero) or null.
VEHICLESIM_API void __stdcall standin_vehiclesim_set_user_sim(int present)
    VEHICLESIM_NAME(standin_vehiclesim_set_user_sim);
// Advances the aircraft by the given number of frames.
VEHICLESIM_API void __stdcall standin_vehiclesim_advance(DWORD frames) VEHICLESIM_NAME(standin_vehiclesim_advance);
// Fixes the value a (variable, units) pair reads from now on, whatever the frame.
VEHICLESIM_API void __stdcall standin_vehiclesim_script(DWORD variable, DWORD units, double value)
    VEHICLESIM_NAME(standin_vehiclesim_script);
// The calls made since the last reset, one line each ("UserSimGet",
// "read_variable 139 67 0"), copied into the buffer (cut and terminated);
// returns the full length.
VEHICLESIM_API DWORD __stdcall standin_vehiclesim_log(char* buffer, DWORD size) VEHICLESIM_NAME(standin_vehiclesim_log);
