// Control surface of the global-data stand-in, for tests. Its calls go to the
// shared log (standins/log/control.h) under "globaldata".
#pragma once

#include "modules/globaldata.h"

// Answers of GetGlobalVars' queries (0 until scripted) and of
// main_is_loading_complete (true until scripted: this stand-in loads nothing).
MODULE_FUNCTION void MODULE_CALL standin_globaldata_set_cursor_mode(int mode);
MODULE_FUNCTION void MODULE_CALL standin_globaldata_set_user_interface_mode(int mode);
MODULE_FUNCTION void MODULE_CALL standin_globaldata_set_user_interface_sub_mode(int mode);
MODULE_FUNCTION void MODULE_CALL standin_globaldata_set_loading_complete(BOOL complete);
// The simulation's pause: 0 off, 1 on, 2 toggled; the state after it. A change
// raises "Paused" or "Unpaused" on the event chain (codes 56, 57) and runs the
// pause chain 40 with the state. While paused, the first query of
// GetGlobalVars (the pause state the library reads) answers 1.
MODULE_FUNCTION BOOL MODULE_CALL standin_globaldata_pause(int request);
MODULE_FUNCTION BOOL MODULE_CALL standin_globaldata_paused(void);
// The mouse-captured value and the hits-pass-through answer (0 until scripted).
MODULE_FUNCTION void MODULE_CALL standin_globaldata_set_mouse(int mouse_captured, BOOL hits_pass_through);

// Global-data values (values.cxx). String2GLOBDATA knows the names below;
// numbers read in any units as stored (written values replace them); the
// structured value "PILOT NAME" reads its text, 32 bytes, through
// main_global_data_get_struc only. "SIMULATION RATE" is the simulation scheduler's requested rate: a write
// within 0.25 to 128 requests the power of two nearest it, another is refused. An aircraft's "ATC ID" is a simulation
// variable of its own, not global data.
#define STANDIN_GLOBDATA_ZULU_TIME 1
#define STANDIN_GLOBDATA_SIMULATION_RATE 2
#define STANDIN_GLOBDATA_REALISM 3
#define STANDIN_GLOBDATA_PILOT_NAME 4
// Back to the start values: zulu time 43200, rate 1, realism 100, pilot name "Vela Pilot".
MODULE_FUNCTION void MODULE_CALL standin_globaldata_values_reset(void);
// The stored number of a value (0 for unknown or structured values).
MODULE_FUNCTION double MODULE_CALL standin_globaldata_value(GLOBDATA id);

// The airport-vehicle frequency (2 until set) back to its start (settings.cxx).
MODULE_FUNCTION void MODULE_CALL standin_globaldata_settings_reset(void);

// What the busy query of GetGlobalVars and main_is_loading answer (0 and FALSE until scripted).
MODULE_FUNCTION void MODULE_CALL standin_globaldata_set_busy(int busy, BOOL loading);
