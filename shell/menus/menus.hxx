// The library's side of the menus: the main menu's table and filter, dynamic
// ids, and the menu bar's keyboard handling.
#pragma once

#include <windows.h>

#include "appframe/menus.h"
#include "modules/menurender.h"

namespace shell {

// One row of the built-in main menu.
struct MainMenuRow {
    WORD parent;
    WORD id;
    DWORD caption;  // language-library string id
    DWORD kind;     // MENU_KIND_*
};

constexpr int kMainMenuRows = 107;
extern const MainMenuRow kMainMenu[kMainMenuRows];
// The row of that id (the first, for the separator id), or null.
const MainMenuRow* main_menu_row(WORD id);

// Children of this parent are never filtered.
constexpr WORD kUnfilteredParent = 0x100D;

// Reads [USERINTERFACE] AvailableMenus and adds the allowed rows to the menu system.
void build_main_menu(IMenuSystem* menus);
bool menu_filter_active();
bool menu_id_available(WORD id);

// 0 when none is left.
DWORD dynamic_menu_id_take();
void dynamic_menu_id_give_back(DWORD id);

// The callback simSetMenuItemInfo gave the item, while the item is in the window's
// live context menu; else null.
void* context_menu_item_callback(AWIND* window, WORD id);
// Forgets the callbacks of the window's items (its menu went, or the window did).
void context_menu_item_callbacks_forget(AWIND* window);

// The menu bar exists and is visible.
bool menu_bar_visible();

// The four keyboard words of the main window object.
enum MenuBarKeyState { kAltDown, kEnterDown, kKeySeen, kReleasePending };
// True when the message is consumed.
bool menu_bar_pretranslate(MSG* message, DWORD* state);

}  // namespace shell
