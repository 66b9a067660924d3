// The window system's menu functions, mirrored for the context menus of
// application windows. A menu handle is the id of a menu in the menu system.
#include <algorithm>
#include <vector>

#include "shell/menus/menu_items.hxx"

namespace shell {
namespace {

WORD menu_id(HMENU menu) { return static_cast<WORD>(reinterpret_cast<UINT_PTR>(menu)); }

// The callbacks given for items of windows' context menus: a command is only ever
// answered from here, never from what its message carries.
struct ItemCallback {
    AWIND* window;
    WORD id;
    void* callback;
};
std::vector<ItemCallback>& item_callbacks() {
    static std::vector<ItemCallback> callbacks;
    return callbacks;
}

void item_callback_record(AWIND* window, WORD id, void* callback) {
    std::vector<ItemCallback>& all = item_callbacks();
    auto at = std::find_if(all.begin(), all.end(), [&](const ItemCallback& c) { return c.window == window && c.id == id; });
    if (!callback) {
        if (at != all.end()) all.erase(at);
    } else if (at != all.end()) {
        at->callback = callback;
    } else {
        all.push_back({window, id, callback});
    }
}

// Whether the item sits (directly or in a sub-menu) in the window's context menu.
bool in_context_menu(IMenuSystem* menus, AWIND* window, WORD id) {
    if (!menus->HasContextMenu(window)) return false;
    const WORD context = menus->GetContextMenuId(window);
    for (int depth = 0; depth < 16 && id != 0 && menus->ItemExists(id); ++depth) {
        const WORD parent = menus->GetItemParent(id);
        if (parent == context) return true;
        id = parent;
    }
    return false;
}

WORD resolve_item(IMenuSystem* menus, HMENU menu, UINT item, BOOL by_position) {
    return by_position ? menus->GetItemAt(menu_id(menu), static_cast<int>(item)) : static_cast<WORD>(item);
}

}  // namespace

void* context_menu_item_callback(AWIND* window, WORD id) {
    IMenuSystem* menus = GetMenuSystem();
    if (!window || !menus || !in_context_menu(menus, window, id)) return nullptr;
    for (const ItemCallback& c : item_callbacks())
        if (c.window == window && c.id == id) return c.callback;
    return nullptr;
}

void context_menu_item_callbacks_forget(AWIND* window) {
    std::vector<ItemCallback>& all = item_callbacks();
    all.erase(std::remove_if(all.begin(), all.end(), [window](const ItemCallback& c) { return c.window == window; }),
              all.end());
}

}  // namespace shell

using namespace shell;

APPFRAME_API HMENU APPFRAME_CALL simCreateMenu(AWIND* window) {
    IMenuSystem* menus = GetMenuSystem();
    if (!menus) return nullptr;
    if (!menus->HasContextMenu(window)) menus->CreateContextMenu(window);
    return reinterpret_cast<HMENU>(static_cast<UINT_PTR>(menus->GetContextMenuId(window)));
}

APPFRAME_API void APPFRAME_CALL simAppendMenu(AWIND* window, HMENU menu, UINT flags, UINT_PTR id, const char* text) {
    IMenuSystem* menus = GetMenuSystem();
    if (!menus) return;
    WORD item = (flags & MF_SEPARATOR) ? MENU_ID_SEPARATOR : static_cast<WORD>(id);
    if (menu && menus->ItemExists(menu_id(menu)))
        menu_append_item(menus, menu_id(menu), item, 0, flags);
    else if (menus->HasContextMenu(window))
        menu_append_item(menus, menus->GetContextMenuId(window), item, 0, flags);
    if (text) menus->SetItemText(item, text);
}

APPFRAME_API BOOL APPFRAME_CALL simDeleteMenu(AWIND* window, HMENU menu, UINT position, UINT) {
    IMenuSystem* menus = GetMenuSystem();
    if (!menus || !menus->HasContextMenu(window)) return FALSE;
    const WORD context = menus->GetContextMenuId(window);
    const WORD item = menus->GetItemAt(context, static_cast<int>(position));
    if (menus->ItemExists(item) && menus->ItemIsPlaced(item) && menus->GetItemParent(item) == context)
        return menus->RemoveItem(item, 1);
    if (menu_id(menu) != 0 && item != 0) {
        menus->RemoveItemFromMenu(menu_id(menu), item);
        return TRUE;
    }
    return FALSE;
}

APPFRAME_API BOOL APPFRAME_CALL simDestroyMenu(AWIND*, HMENU menu) {
    IMenuSystem* menus = GetMenuSystem();
    if (menus && menu) menus->CloseOpenMenus();
    return TRUE;
}

APPFRAME_API void APPFRAME_CALL simCancelPopupMenu(AWIND*) {
    if (IMenuSystem* menus = GetMenuSystem()) menus->CloseOpenMenus();
}

APPFRAME_API void APPFRAME_CALL simCheckMenuItem(AWIND*, HMENU, UINT id, UINT flags) {
    IMenuSystem* menus = GetMenuSystem();
    if (!menus) return;
    menus->SetItemKind(static_cast<WORD>(id), MENU_KIND_CHECK);
    menus->SetItemChecked(static_cast<WORD>(id), (flags & 1) ? TRUE : FALSE);
}

APPFRAME_API void APPFRAME_CALL simEnableMenuItem(AWIND*, HMENU, UINT id, UINT enable) {
    IMenuSystem* menus = GetMenuSystem();
    if (menus && menus->ItemExists(static_cast<WORD>(id))) menus->SetItemEnabled(static_cast<WORD>(id), enable != 0);
}

APPFRAME_API BOOL APPFRAME_CALL simSetMenuItemInfo(AWIND* window, HMENU menu, UINT item, BOOL by_position,
                                                   const MENUITEMINFOA* info) {
    IMenuSystem* menus = GetMenuSystem();
    if (!menus || !info) return FALSE;
    const WORD id = resolve_item(menus, menu, item, by_position);
    void* callback = reinterpret_cast<void*>(info->dwItemData);
    menus->SetItemCallback(id, callback);
    item_callback_record(window, id, callback);
    return TRUE;
}

APPFRAME_API BOOL APPFRAME_CALL simSetMenuItemText(AWIND*, HMENU menu, UINT item, BOOL by_position, const char* text) {
    IMenuSystem* menus = GetMenuSystem();
    if (!menus) return FALSE;
    const WORD id = resolve_item(menus, menu, item, by_position);
    if (!menus->ItemExists(id)) return FALSE;
    menus->ReplaceItemText(id, text);
    return TRUE;
}

APPFRAME_API void APPFRAME_CALL simTrackPopupMenu(AWIND* window, HMENU, UINT, int x, int y, int, HWND, const RECT*) {
    IMenuSystem* menus = GetMenuSystem();
    if (!menus || !menus->HasContextMenu(window)) return;
    const WORD id = menus->GetContextMenuId(window);
    menus->OpenContextMenu(id, 1);
    menus->PlaceContextMenu(id, static_cast<float>(y), static_cast<float>(x));
}

APPFRAME_API DWORD APPFRAME_CALL simGetMenuBarHeight(AWIND*) {
    IMenuSystem* menus = GetMenuSystem();
    return menus && menus->MenuBarExists() ? menu_get_menu_bar_height() : 0;
}
