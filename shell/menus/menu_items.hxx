// menu_append's body, shared by the functions that append on behalf of others.
#pragma once

#include "shell/menus/menus.hxx"

namespace shell {

// Adds the item at the position of the parent (-1: at its end) as the flags make
// it (a top-level menu under parent 0); false when the menu system refused it.
bool menu_place_item(IMenuSystem* menus, WORD parent, int position, WORD id, DWORD caption, DWORD flags);
// 0, or -1 without menu system or when the filter refuses the id.
DWORD menu_append_item(IMenuSystem* menus, WORD parent, WORD id, DWORD caption, DWORD flags);

}  // namespace shell
