// Dynamic command ids for items with callbacks, the functions that add such items,
// and the commands that run those callbacks.
#include <map>

#include "platform/containers/growable_array.hxx"
#include "shell/menus/menu_items.hxx"

namespace shell {
namespace {

DWORD g_next_dynamic_id = MENU_DYNAMIC_ID_FIRST;
platform::GrowableArray<DWORD>& free_ids() {
    static platform::GrowableArray<DWORD> ids(100);
    return ids;
}

// The callbacks given with the items: a command runs what was recorded here for its id,
// never what its message carries (anyone may post a command to the main window).
std::map<WORD, MENU_CALLBACK>& item_callbacks() {
    static std::map<WORD, MENU_CALLBACK> callbacks;
    return callbacks;
}

void callback_record(WORD id, MENU_CALLBACK callback) {
    if (callback)
        item_callbacks()[id] = callback;
    else
        item_callbacks().erase(id);
}

}  // namespace

void menu_item_callback_forget(WORD id) { item_callbacks().erase(id); }

bool menu_item_command(DWORD code) {
    if (code > 0xFFFF) return false;
    const WORD id = static_cast<WORD>(code);
    auto found = item_callbacks().find(id);
    if (found == item_callbacks().end()) return false;
    IMenuSystem* menus = GetMenuSystem();
    if (!menus || !menus->ItemExists(id)) {
        item_callbacks().erase(found);  // the item went with its menu
        return false;
    }
    // A disabled item's command is the user's no more than a forged one.
    if (menus->IsItemEnabled(id)) found->second(id);
    return true;
}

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
    callback_record(item, callback);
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
    callback_record(item, callback);
    return id;
}
