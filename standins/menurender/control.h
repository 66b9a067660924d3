// Control surface of the menu-rendering stand-in, for tests. Its changing calls
// (not its queries) go to the shared log (standins/log/control.h) under "menurender".
#pragma once

#include "modules/menurender.h"

// The menu system exists from the module's load until DestroyMenuSystem; this
// makes a fresh one: no items, no menu bar, no focus, answers as by default.
MODULE_FUNCTION void MODULE_CALL standin_menurender_create(void);

// Scripted answers.
enum STANDIN_MENU_PROPERTY {
    STANDIN_MENU_SETUP_FAILS = 0,     // SetupMenuBar answers FALSE, default 0
    STANDIN_MENU_BAR_HEIGHT = 1,      // the bar's bounding-box height in pixels, default 20
    STANDIN_MENU_OPEN = 2,            // IsMenuOpen, default 0; OpenContextMenu sets it, CloseOpenMenus clears it
    STANDIN_MENU_OWNS_MOUSE = 3,      // MenuOwnsMouse, default 0
    STANDIN_MENU_TAKES_MOUSE = 4,     // HandleMenuMouseInput's answer (logged), default 0
};
MODULE_FUNCTION void MODULE_CALL standin_menurender_set(int property, int value);

// One item as the menu system holds it; FALSE when there is no such item.
typedef struct STANDIN_MENU_ITEM {
    WORD parent;
    int position;  // in its parent, -1 when not placed
    DWORD caption;
    DWORD kind;
    BOOL enabled;
    BOOL checked;
    BOOL has_text;
    char text[128];
    void* callback;
} STANDIN_MENU_ITEM;
MODULE_FUNCTION BOOL MODULE_CALL standin_menurender_item(WORD id, STANDIN_MENU_ITEM* item);
// The ids in a menu (0: the bar), in order, separators as 1; the count (may exceed max).
MODULE_FUNCTION int MODULE_CALL standin_menurender_children(WORD menu, WORD* ids, int max);
// Bounding boxes handed out and not yet destroyed.
MODULE_FUNCTION int MODULE_CALL standin_menurender_boxes_alive(void);

// The menu as a window-system menu (0: the bar as a menu bar, else a popup menu),
// each item with its text or, without one, its caption's resource string, and
// submenus for items with children. The caller destroys it.
MODULE_FUNCTION HMENU MODULE_CALL standin_menurender_build(WORD menu);

// What stands for TrackPopupMenu when an open context menu is placed (PlaceContextMenu)
// or opened by OpenFacadeContextMenu (at the position set): it gets
// the built menu and the point, and answers the chosen command (0: none) and
// the window that gets it; the menu then closes. Without one it stays open.
typedef UINT(__stdcall* STANDIN_MENU_TRACK)(HMENU menu, float x, float y, HWND* owner);
MODULE_FUNCTION void MODULE_CALL standin_menurender_set_track(STANDIN_MENU_TRACK track);

// The user chooses an item: WM_COMMAND (id, the item's callback) is posted to the
// owner; FALSE (nothing posted) for an unknown or disabled item.
MODULE_FUNCTION BOOL MODULE_CALL standin_menurender_choose(HWND owner, WORD id);
