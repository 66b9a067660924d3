// Control surface of the managed-UI stand-in, for tests. Its calls go to the
// shared log (standins/log/control.h) under "managedui".
#pragma once

#include "modules/managedui.h"

// What GetVLXActiveWindow answers (null until scripted).
MODULE_FUNCTION void MODULE_CALL standin_managedui_set_active_window(HWND window);

// The menu billboard on display: whether one is, its texts (UTF-8, items from
// index 0) and item count. The result the next sets answer (1 until scripted).
MODULE_FUNCTION BOOL MODULE_CALL standin_managedui_billboard_shown(void);
MODULE_FUNCTION int MODULE_CALL standin_managedui_billboard_count(void);
// which: -2 the title, -1 the prompt, 0.. an item; the text's length, -1 when absent.
MODULE_FUNCTION int MODULE_CALL standin_managedui_billboard_text(int which, char* buffer, int size);
MODULE_FUNCTION void MODULE_CALL standin_managedui_billboard_result_set(DWORD result);
// The user picks entry `selection` (the value the module reports for it):
// the billboard's callback answers, or -1 when none is on display.
MODULE_FUNCTION int MODULE_CALL standin_managedui_billboard_choose(DWORD selection);
