// The item functions the other modules use on the menu bar's items.
#include "shell/application/application_seams.hxx"
#include "shell/menus/menus.hxx"
#include "shell/menus/menu_items.hxx"
#include "shell/windows/main_window_hooks.hxx"

namespace shell {
namespace {

bool refused_by_filter(WORD parent, WORD id) {
    return menu_filter_active() && !menu_id_available(id) && parent != kUnfilteredParent;
}

// The item's kind and state by the flags, once it is in place.
void apply_flags(IMenuSystem* menus, WORD id, DWORD flags) {
    if (id != MENU_ID_SEPARATOR) menus->SetItemEnabled(id, (flags & MENU_FLAG_DISABLED) ? FALSE : TRUE);
}

DWORD item_kind(DWORD flags) {
    return (flags & (MENU_FLAG_CHECKED | MENU_FLAG_UNCHECKED)) ? MENU_KIND_CHECK : MENU_KIND_ITEM;
}

}  // namespace

// Check items get their state; the others keep what the menu system gave them.
bool menu_place_item(IMenuSystem* menus, WORD parent, int position, WORD id, DWORD caption, DWORD flags) {
    const DWORD kind = parent == 0 ? MENU_KIND_TOP_LEVEL : item_kind(flags);
    const bool added = position < 0 ? menus->AddItem(parent, id, caption, kind)
                                    : menus->InsertItem(parent, position, id, caption, kind);
    if (!added) return false;
    menu_item_callback_forget(id);
    if (kind == MENU_KIND_CHECK) menus->SetItemChecked(id, (flags & MENU_FLAG_CHECKED) ? TRUE : FALSE);
    apply_flags(menus, id, flags);
    return true;
}

DWORD menu_append_item(IMenuSystem* menus, WORD parent, WORD id, DWORD caption, DWORD flags) {
    if (!menus) return APPFRAME_FAIL;
    if (refused_by_filter(parent, id)) return APPFRAME_FAIL;
    // An item the menu system refused is a failure too, not a success.
    return menu_place_item(menus, parent, -1, id, caption, flags) ? APPFRAME_OK : APPFRAME_FAIL;
}

}  // namespace shell

using namespace shell;

APPFRAME_API void APPFRAME_CALL menu_clear(void) {
    if (IMenuSystem* menus = GetMenuSystem()) menus->CloseOpenMenus();
}

APPFRAME_API DWORD APPFRAME_CALL menu_append(DWORD parent, DWORD id, DWORD caption, DWORD flags) {
    return menu_append_item(GetMenuSystem(), static_cast<WORD>(parent), static_cast<WORD>(id), caption, flags);
}

APPFRAME_API DWORD APPFRAME_CALL menu_insert(DWORD reference, DWORD id, DWORD caption, DWORD flags) {
    IMenuSystem* menus = GetMenuSystem();
    if (!menus) return APPFRAME_FAIL;
    const WORD ref = static_cast<WORD>(reference);
    const WORD item = static_cast<WORD>(id);
    if (menus->ItemIsPlaced(ref)) {
        if (refused_by_filter(ref, item)) return APPFRAME_FAIL;
        return menu_place_item(menus, menus->GetItemParent(ref), menus->GetItemPosition(ref), item, caption, flags)
                   ? APPFRAME_OK
                   : APPFRAME_FAIL;
    }
    if (menu_filter_active() && menu_id_available(item)) {
        const MainMenuRow* row = main_menu_row(item);
        return menu_append_item(menus, row ? row->parent : 0, item, caption, flags);
    }
    return APPFRAME_FAIL;
}

APPFRAME_API DWORD APPFRAME_CALL menu_delete(DWORD id) {
    IMenuSystem* menus = GetMenuSystem();
    if (!menus) return APPFRAME_FAIL;
    menu_item_callback_forget(static_cast<WORD>(id));
    // An item the filter kept out counts as deleted.
    return menus->RemoveItem(static_cast<WORD>(id), 1) || menu_filter_active() ? APPFRAME_OK : APPFRAME_FAIL;
}

APPFRAME_API DWORD APPFRAME_CALL menu_exists(DWORD id) {
    IMenuSystem* menus = GetMenuSystem();
    return menus && menus->ItemExists(static_cast<WORD>(id)) ? 1 : 0;
}

APPFRAME_API DWORD APPFRAME_CALL menu_attribute_get(DWORD id, DWORD* flags) {
    IMenuSystem* menus = GetMenuSystem();
    const WORD item = static_cast<WORD>(id);
    if (!menus || !menus->ItemExists(item) || !flags) return APPFRAME_FAIL;
    DWORD result = menus->IsItemEnabled(item) ? 0 : MENU_FLAG_DISABLED;
    if (menus->GetItemKind(item) == MENU_KIND_CHECK)
        result |= menus->IsItemChecked(item) ? MENU_FLAG_CHECKED : MENU_FLAG_UNCHECKED;
    *flags = result;
    return APPFRAME_OK;
}

APPFRAME_API DWORD APPFRAME_CALL menu_attribute_set(DWORD id, DWORD flags) {
    IMenuSystem* menus = GetMenuSystem();
    const WORD item = static_cast<WORD>(id);
    if (!menus || !menus->ItemExists(item)) return APPFRAME_FAIL;
    menus->SetItemEnabled(item, (flags & MENU_FLAG_DISABLED) ? FALSE : TRUE);
    if (flags & (MENU_FLAG_CHECKED | MENU_FLAG_UNCHECKED)) {
        menus->SetItemKind(item, MENU_KIND_CHECK);
        menus->SetItemChecked(item, (flags & MENU_FLAG_CHECKED) ? TRUE : FALSE);
    }
    return APPFRAME_OK;
}

APPFRAME_API DWORD APPFRAME_CALL menu_replace_text(DWORD id, const char* text) {
    IMenuSystem* menus = GetMenuSystem();
    const WORD item = static_cast<WORD>(id);
    if (!menus || !menus->ItemExists(item)) return APPFRAME_FAIL;
    menus->ReplaceItemText(item, text);
    return APPFRAME_OK;
}

APPFRAME_API void APPFRAME_CALL menu_disable_item_if_no_children(DWORD id) {
    if (IMenuSystem* menus = GetMenuSystem()) menus->DisableItemIfNoChildren(static_cast<WORD>(id));
}

namespace shell {
namespace {

// The application and the main window reach the menus through their registration points.
const bool g_seams_filled = [] {
    ApplicationSeams& seams = application_seams();
    seams.menu_destroy = [] { ::menu_destroy(); };
    seams.menu_attribute_set = [](DWORD command, DWORD attribute) { ::menu_attribute_set(command, attribute); };
    MainWindowHooks& hooks = main_window_hooks();
    hooks.menu_bar_show = [](BOOL show) { ::MainMenu_Show(show); };
    hooks.menu_bar_pretranslate = [](MSG* message, DWORD* state) {
        return menu_bar_pretranslate(message, state) ? TRUE : FALSE;
    };
    hooks.menu_command = [](DWORD code) { return menu_item_command(code) ? TRUE : FALSE; };
    return true;
}();

}  // namespace
}  // namespace shell
