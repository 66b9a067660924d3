// Control surface of the scenario stand-in, for tests. Its calls go to the
// shared log (standins/log/control.h) under "scenario".
#pragma once

#include "modules/scenario.h"

// The file scenario_get reports (none until scripted); a path is cut to MAX_PATH - 1 bytes.
MODULE_FUNCTION void MODULE_CALL standin_scenario_set_file(FILETYPE type, const char* path);

// Mission actions: known GUIDs with the HRESULT their calls answer (an unknown
// one answers 0x80070490); forget them with standin_scenario_actions_clear.
MODULE_FUNCTION void MODULE_CALL standin_scenario_action_add(const GUID* action, HRESULT result);
MODULE_FUNCTION void MODULE_CALL standin_scenario_actions_clear(void);
