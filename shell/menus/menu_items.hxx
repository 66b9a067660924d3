// menu_append's body, shared by the functions that append on behalf of others.
#pragma once

#include "shell/menus/menus.hxx"

namespace shell {

// Adds the item at the position of the parent (-1: at its end) as the flags make
// it (a top-level menu under parent 0); false when the menu system refused it.
bool menu_place_item(IMenuSystem* menus, WORD parent, int position, WORD id, DWORD caption, DWORD flags);
// 0, or -1 without menu system or when the filter refuses the id.
DWORD menu_append_item(IMenuSystem* menus, WORD parent, WORD id, DWORD caption, DWORD flags);

// A chosen item's command: runs the callback recorded for the item (Corvex_Menu_Append,
// Corvex_Menu_Insert) when the item exists and is enabled; false when none is recorded.
bool menu_item_command(DWORD code);
// The item of that id was placed anew or removed: its callback goes.
void menu_item_callback_forget(WORD id);

}  // namespace shell
