// Control surface of the scenario stand-in, for tests. Its calls go to the
// shared log (standins/log/control.h) under "scenario".
#pragma once

#include "modules/scenario.h"

// The file scenario_get reports (none until scripted); a path is cut to MAX_PATH - 1 bytes.
MODULE_FUNCTION void MODULE_CALL standin_scenario_set_file(FILETYPE type, const char* path);

// What session_info_get reports (zeros until set) (session_info.cxx).
MODULE_FUNCTION void MODULE_CALL standin_scenario_set_session_info(double start, double carried);
