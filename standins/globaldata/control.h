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

// What the busy query of GetGlobalVars and main_is_loading answer (0 and FALSE until scripted).
MODULE_FUNCTION void MODULE_CALL standin_globaldata_set_busy(int busy, BOOL loading);
