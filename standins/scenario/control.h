// Control surface of the scenario stand-in, for tests. Its calls go to the
// shared log (standins/log/control.h) under "scenario".
#pragma once

#include "modules/scenario.h"

// The file scenario_get reports (none until scripted); a path is cut to MAX_PATH - 1 bytes.
MODULE_FUNCTION void MODULE_CALL standin_scenario_set_file(FILETYPE type, const char* path);
// The objects registered for serialization, in order of registration (0 for an index outside).
MODULE_FUNCTION int MODULE_CALL standin_scenario_serialized_count(void);
MODULE_FUNCTION DWORD MODULE_CALL standin_scenario_serialized_get(int index);
MODULE_FUNCTION void MODULE_CALL standin_scenario_serialized_clear(void);
