// Control surface of the managed-UI stand-in, for tests. Its calls go to the
// shared log (standins/log/control.h) under "managedui".
#pragma once

#include "modules/managedui.h"

// What GetVLXActiveWindow answers (null until scripted).
MODULE_FUNCTION void MODULE_CALL standin_managedui_set_active_window(HWND window);
