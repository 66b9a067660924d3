// Dynamic command ids for items with callbacks, and the functions that add such items.
#include "platform/containers/growable_array.hxx"
#include "shell/menus/menu_items.hxx"

namespace shell {
namespace {

DWORD g_next_dynamic_id = MENU_DYNAMIC_ID_FIRST;
platform::GrowableArray<DWORD>& free_ids() {
    static platform::GrowableArray<DWORD> ids(100);
    return ids;
}

}  // namespace

DWORD dynamic_menu_id_take() {
    platform::GrowableArray<DWORD>& ids = free_ids();
    if (ids.count > 0) {
        const DWORD id = ids[ids.count - 1];
        ids.RemoveAt(ids.count - 1);
        return id;
    }
    if (g_next_dynamic_id >= MENU_DYNAMIC_ID_END) return 0;
    return g_next_dynamic_id++;
}

void dynamic_menu_id_give_back(DWORD id) {
    if (id >= MENU_DYNAMIC_ID_FIRST && id < g_next_dynamic_id) free_ids().Append(id);
}

}  // namespace shell

using namespace shell;

APPFRAME_API DWORD APPFRAME_CALL Corvex_Menu_Get_Dynamic_Id(void) { return dynamic_menu_id_take(); }

APPFRAME_API void APPFRAME_CALL Corvex_Menu_Return_Dynamic_Id(DWORD id) { dynamic_menu_id_give_back(id); }

// Only an id taken here goes back on failure: one the caller brought stays the caller's.
APPFRAME_API DWORD APPFRAME_CALL Corvex_Menu_Append(DWORD parent, DWORD id, const char* text, MENU_CALLBACK callback) {
    IMenuSystem* menus = GetMenuSystem();
    if (!menus || !text) return 0;
    const bool taken = id == 0;
    if (taken && (id = dynamic_menu_id_take()) == 0) return 0;
    const WORD item = static_cast<WORD>(id);
    if (menu_append_item(menus, static_cast<WORD>(parent), item, 0, 0) != APPFRAME_OK) {
        if (taken) dynamic_menu_id_give_back(id);
        return 0;
    }
    menus->SetItemText(item, text);
    menus->SetItemCallback(item, reinterpret_cast<void*>(callback));
    return id;
}

APPFRAME_API DWORD APPFRAME_CALL Corvex_Menu_Insert(DWORD reference, DWORD id, const char* text,
                                                    MENU_CALLBACK callback) {
    IMenuSystem* menus = GetMenuSystem();
    if (!menus) return 0;
    const bool taken = id == 0 || !text;
    if (taken && (id = dynamic_menu_id_take()) == 0) return 0;
    const WORD ref = static_cast<WORD>(reference);
    const WORD item = static_cast<WORD>(id);
    if (!menus->ItemIsPlaced(ref) ||
        !menu_place_item(menus, menus->GetItemParent(ref), menus->GetItemPosition(ref) + 1, item, 0, 0)) {
        if (taken) dynamic_menu_id_give_back(id);
        return 0;
    }
    if (text) menus->SetItemText(item, text);
    menus->SetItemCallback(item, reinterpret_cast<void*>(callback));
    return id;
}
