// Building the main menu from its table under the AvailableMenus filter, and
// the menu bar's life, visibility and height.
#include <cstdlib>
#include <string>
#include <vector>

#include "appframe/configuration.h"
#include "shell/menus/menus.hxx"
#include "shell/windows/main_window_hooks.hxx"

namespace shell {
namespace {

bool g_filter_active = false;
std::vector<WORD> g_available;

void make_available(DWORD first, DWORD last) {
    for (DWORD id = first; id <= last; ++id) g_available.push_back(static_cast<WORD>(id));
}

// The row and its ancestors, the topmost first; items already there stay as they are.
void add_with_ancestors(IMenuSystem* menus, const MainMenuRow& row) {
    std::vector<const MainMenuRow*> chain{&row};
    for (const MainMenuRow* r = &row; r->parent != 0;) {
        r = main_menu_row(r->parent);
        if (!r) break;
        chain.push_back(r);
    }
    for (auto at = chain.rbegin(); at != chain.rend(); ++at)
        if ((*at)->id == MENU_ID_SEPARATOR || !menus->ItemExists((*at)->id))
            menus->AddItem((*at)->parent, (*at)->id, (*at)->caption, (*at)->kind);
}

}  // namespace

bool menu_filter_active() { return g_filter_active; }

bool menu_id_available(WORD id) {
    for (WORD available : g_available)
        if (available == id) return true;
    return false;
}

void build_main_menu(IMenuSystem* menus) {
    char text[1025] = "";
    configuration_string_get("USERINTERFACE", "AvailableMenus", text, sizeof text);
    std::string list;
    for (const char* c = text; *c; ++c)
        if (*c != ' ') list += *c;
    g_available.clear();
    g_filter_active = !list.empty();
    if (!g_filter_active) {
        for (const MainMenuRow& row : kMainMenu) menus->AddItem(row.parent, row.id, row.caption, row.kind);
        return;
    }
    for (size_t start = 0; start <= list.size();) {
        size_t comma = list.find(',', start);
        if (comma == std::string::npos) comma = list.size();
        std::string piece = list.substr(start, comma - start);
        g_available.push_back(static_cast<WORD>(std::strtoul(piece.c_str(), nullptr, 16)));
        start = comma + 1;
    }
    // The list grows while it is walked: some rows bring ranges of ids with them.
    for (size_t i = 0; i < g_available.size(); ++i) {
        const MainMenuRow* row = main_menu_row(g_available[i]);
        if (!row) continue;
        if (row->id == 0x1505) {
            make_available(256, 511);
            make_available(MENU_DYNAMIC_ID_FIRST, MENU_DYNAMIC_ID_END - 1);
        } else if (row->id == 0x1503) {
            make_available(512, 769);
        } else if (row->id == 0x1208) {
            make_available(768, 1023);
        }
        add_with_ancestors(menus, *row);
    }
}

bool menu_bar_visible() {
    IMenuSystem* menus = GetMenuSystem();
    return menus && menus->MenuBarExists() && menus->MenuBarVisible();
}

}  // namespace shell

using namespace shell;

APPFRAME_API DWORD APPFRAME_CALL menu_create(void) {
    IMenuSystem* menus = GetMenuSystem();
    if (!menus || !menus->SetupMenuBar()) return APPFRAME_FAIL;
    build_main_menu(menus);
    const bool full_screen = maximized_state() == 1;
    const bool show = full_screen ? main_setting(MainSetting::HideMenuFullscreen, 1) == 0 &&
                                        main_setting(MainSetting::AlwaysHideMenuFullscreen, 0) == 0
                                  : main_setting(MainSetting::HideMenuNormal, 0) == 0;
    menus->ShowMenuBar(show ? TRUE : FALSE);
    return APPFRAME_OK;
}

APPFRAME_API DWORD APPFRAME_CALL menu_destroy(void) {
    DestroyMenuSystem();
    return APPFRAME_OK;
}

APPFRAME_API void APPFRAME_CALL MainMenu_Show(BOOL show) {
    IMenuSystem* menus = GetMenuSystem();
    if (!menus || !menus->MenuBarExists()) return;
    const BOOL had_focus = menus->MenuBarHasFocus();
    menus->SetMenuBarFocus(TRUE);
    menus->ShowMenuBar(show ? TRUE : FALSE);
    menus->SetMenuBarFocus(had_focus);
}

APPFRAME_API DWORD APPFRAME_CALL menu_is_visible(void) { return menu_bar_visible() ? 1 : 0; }

APPFRAME_API DWORD APPFRAME_CALL menu_get_menu_bar_height(void) {
    IMenuSystem* menus = GetMenuSystem();
    IBoundingBox* box = menus ? menus->GetMenuBarBoundingBox() : nullptr;
    if (!box) return 0;
    const float height = box->GetHeight();
    box->Destroy();
    return height > 0 ? static_cast<DWORD>(height) : 0;
}
