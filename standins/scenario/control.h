// Control surface of the scenario stand-in, for tests. Its calls go to the
// shared log (standins/log/control.h) under "scenario".
#pragma once

#include "modules/scenario.h"

// The file scenario_get reports (none until scripted); a path is cut to MAX_PATH - 1 bytes.
MODULE_FUNCTION void MODULE_CALL standin_scenario_set_file(FILETYPE type, const char* path);

// What session_info_get reports (zeros until set) (session_info.cxx).
MODULE_FUNCTION void MODULE_CALL standin_scenario_set_session_info(double start, double carried);

// Mission actions: known GUIDs with the HRESULT their calls answer (an unknown
// one answers 0x80070490); forget them with standin_scenario_actions_clear.
MODULE_FUNCTION void MODULE_CALL standin_scenario_action_add(const GUID* action, HRESULT result);
MODULE_FUNCTION void MODULE_CALL standin_scenario_actions_clear(void);

// Flights: the result scenario_load and the saves answer (0 until scripted;
// a failed load leaves the current file), and the active flight plan (the
// module holds a reference; reset releases it).
MODULE_FUNCTION void MODULE_CALL standin_scenario_flight_result_set(DWORD result);
MODULE_FUNCTION IATCFlightPlan* MODULE_CALL standin_scenario_active_flight_plan(void);
MODULE_FUNCTION void MODULE_CALL standin_scenario_flights_reset(void);
