// The menu-rendering module as the library's start-up, shut-down and main window
// call it: the menu system and the operations they use. A module of its own
// (stand-in: standins/menurender/); the library imports it.
#pragma once

#include "modules/module_api.h"

#ifdef __cplusplus
// Slot order is fixed: no virtual destructor.
struct IMenuSystem {
    virtual void CloseOpenMenus() = 0;
    // Whether the menu bar has the focus (is active), and setting it.
    virtual BOOL MenuBarHasFocus() = 0;
    virtual void SetMenuBarFocus(BOOL focus) = 0;
};
#else
typedef struct IMenuSystem IMenuSystem;
#endif

// The menu system, or null when it does not exist.
MODULE_FUNCTION IMenuSystem* MODULE_CALL GetMenuSystem(void);
MODULE_FUNCTION void MODULE_CALL DestroyMenuSystem(void);
