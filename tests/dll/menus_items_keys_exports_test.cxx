// The menus after start-up in the built library: the bar's items changed by the other
// modules (attributes, texts, insertion before and after an item, an empty menu
// disabled, the bar's height), input blocking disabling its commands, the bar built
// under the AvailableMenus filter, a window's context menu through the window-system
// mirrors (items, callbacks, checks, tracking and cancelling), and the bar's keyboard
// handling of the main window (Alt, a held Alt, Alt+Enter, keys to a focused bar).
#include <cstdio>
#include <string>
#include <vector>

#include "appframe/application.h"
#include "appframe/configuration.h"
#include "appframe/main_window.h"
#include "appframe/menus.h"
#include "appframe/windows.h"
#include "standins/menurender/control.h"
#include "standins/support/control.hxx"
#include "test_support/library.hxx"

namespace {

using MenusDll = LibraryExports;

std::vector<UINT> g_called;
void __stdcall item_called(void*, UINT id) { g_called.push_back(id); }
void __stdcall menu_called(DWORD) {}

STANDIN_MENU_ITEM item_of(WORD id) {
    STANDIN_MENU_ITEM item{};
    EXPECT_TRUE(standin_menurender_item(id, &item)) << id;
    return item;
}
std::vector<WORD> children_of(WORD menu) {
    WORD ids[256];
    const int n = standin_menurender_children(menu, ids, 256);
    return std::vector<WORD>(ids, ids + (n < 256 ? n : 256));
}
int position_of(WORD menu, WORD id) {
    const std::vector<WORD> ids = children_of(menu);
    for (size_t i = 0; i < ids.size(); ++i)
        if (ids[i] == id) return static_cast<int>(i);
    return -1;
}

TEST_F(MenusDll, BarItemsFilterContextMenusAndKeys) {
    if (!test_support::is_child()) GTEST_SKIP() << "runs in a child process";
    auto attr_get = proc<decltype(&menu_attribute_get)>("menu_attribute_get");
    auto attr_set = proc<decltype(&menu_attribute_set)>("menu_attribute_set");
    auto replace = proc<decltype(&menu_replace_text)>("menu_replace_text");
    auto insert = proc<decltype(&menu_insert)>("menu_insert");
    auto append = proc<decltype(&menu_append)>("menu_append");
    auto remove = proc<decltype(&menu_delete)>("menu_delete");
    auto exists = proc<decltype(&menu_exists)>("menu_exists");
    auto disable_empty = proc<decltype(&menu_disable_item_if_no_children)>("menu_disable_item_if_no_children");
    auto height = proc<decltype(&menu_get_menu_bar_height)>("menu_get_menu_bar_height");
    auto visible = proc<decltype(&menu_is_visible)>("menu_is_visible");
    auto create = proc<decltype(&menu_create)>("menu_create");
    auto destroy = proc<decltype(&menu_destroy)>("menu_destroy");
    auto corvex_insert = proc<decltype(&Corvex_Menu_Insert)>("Corvex_Menu_Insert");
    auto block = proc<decltype(&BlockUserInputSet)>("BlockUserInputSet");
    auto string_set = proc<decltype(&configuration_string_set)>("configuration_string_set");
    auto open = proc<decltype(&app_window_open)>("app_window_open");
    auto close = proc<decltype(&app_window_close)>("app_window_close");
    auto hwnd = proc<decltype(&app_window_hwnd_get)>("app_window_hwnd_get");
    auto sim_create = proc<decltype(&simCreateMenu)>("simCreateMenu");
    auto sim_append = proc<decltype(&simAppendMenu)>("simAppendMenu");
    auto sim_info = proc<decltype(&simSetMenuItemInfo)>("simSetMenuItemInfo");
    auto sim_text = proc<decltype(&simSetMenuItemText)>("simSetMenuItemText");
    auto sim_check = proc<decltype(&simCheckMenuItem)>("simCheckMenuItem");
    auto sim_enable = proc<decltype(&simEnableMenuItem)>("simEnableMenuItem");
    auto sim_track = proc<decltype(&simTrackPopupMenu)>("simTrackPopupMenu");
    auto sim_cancel = proc<decltype(&simCancelPopupMenu)>("simCancelPopupMenu");
    auto sim_destroy = proc<decltype(&simDestroyMenu)>("simDestroyMenu");
    auto sim_height = proc<decltype(&simGetMenuBarHeight)>("simGetMenuBarHeight");
    auto get_window = proc<IMainWindow*(__stdcall*)()>("GetMainWindow");
    ASSERT_TRUE(attr_get && attr_set && replace && insert && append && remove && exists && disable_empty && height &&
                visible && create && destroy && corvex_insert && block && string_set && open && close && hwnd &&
                sim_create && sim_append && sim_info && sim_text && sim_check && sim_enable && sim_track &&
                sim_cancel && sim_destroy && sim_height && get_window);
    IApplication* application = start_application(APPOPEN{nullptr, nullptr, exit_at_first_frame, nullptr});
    ASSERT_TRUE(application);

    // The bar's height is the menu system's; the window-system mirror answers the same.
    EXPECT_EQ(20u, height());
    standin_menurender_set(STANDIN_MENU_BAR_HEIGHT, 33);
    EXPECT_EQ(33u, height());
    EXPECT_EQ(33u, sim_height(nullptr));

    // Attributes: enabled and checked states read back as flags; unknown items and a missing word fail.
    DWORD flags = 9;
    ASSERT_EQ(0u, attr_get(0x1100, &flags));
    EXPECT_EQ(0u, flags) << "an enabled plain item";
    ASSERT_EQ(0u, attr_set(0x1100, MENU_FLAG_DISABLED | MENU_FLAG_CHECKED));
    ASSERT_EQ(0u, attr_get(0x1100, &flags));
    EXPECT_EQ(MENU_FLAG_DISABLED | MENU_FLAG_CHECKED, flags);
    ASSERT_EQ(0u, attr_set(0x1100, MENU_FLAG_UNCHECKED));
    ASSERT_EQ(0u, attr_get(0x1100, &flags));
    EXPECT_EQ(MENU_FLAG_UNCHECKED, flags) << "enabled again, a check item unchecked";
    EXPECT_NE(0u, attr_get(0x6EEE, &flags));
    EXPECT_NE(0u, attr_get(0x1100, nullptr));
    EXPECT_NE(0u, attr_set(0x6EEE, 0));
    ASSERT_EQ(0u, replace(0x1100, "Renamed"));
    EXPECT_EQ(std::string("Renamed"), item_of(0x1100).text);
    EXPECT_NE(0u, replace(0x6EEE, "x"));

    // Insertion: before a placed item, or after it with a dynamic id; an unplaced reference places nothing.
    const int at = position_of(0x1001, 0x1102);
    ASSERT_GE(at, 0);
    ASSERT_EQ(0u, insert(0x1102, 0x6A00, 0x1102, MENU_FLAG_DISABLED));
    EXPECT_EQ(at, position_of(0x1001, 0x6A00));
    EXPECT_EQ(at + 1, position_of(0x1001, 0x1102));
    EXPECT_FALSE(item_of(0x6A00).enabled);
    EXPECT_NE(0u, insert(0x6EEE, 0x6A01, 0, 0));
    EXPECT_EQ(0u, exists(0x6A01));
    const DWORD after = corvex_insert(0x1102, 0, "After", menu_called);
    ASSERT_GE(after, MENU_DYNAMIC_ID_FIRST);
    EXPECT_EQ(at + 2, position_of(0x1001, static_cast<WORD>(after)));
    EXPECT_EQ(std::string("After"), item_of(static_cast<WORD>(after)).text);
    EXPECT_EQ(0u, corvex_insert(0x6EEE, 0, "Nowhere", menu_called));
    // An empty top-level menu is disabled; one with items stays enabled.
    ASSERT_EQ(0u, append(0, 0x6A10, 0x1001, 0));
    disable_empty(0x6A10);
    EXPECT_FALSE(item_of(0x6A10).enabled);
    disable_empty(0x1001);
    EXPECT_TRUE(item_of(0x1001).enabled);

    // Blocking user input disables the commands it names and enables them again.
    block(1);
    EXPECT_FALSE(item_of(4098).enabled);
    block(0);
    EXPECT_TRUE(item_of(4098).enabled);

    // The bar built under the filter: the listed ids with their menus, the ranges some of them bring;
    // anything else is refused, and its deletion counts as done.
    ASSERT_EQ(0u, string_set("USERINTERFACE", "AvailableMenus", "1001, 1100,1505"));
    destroy();
    standin_menurender_create();
    ASSERT_EQ(0u, create());
    EXPECT_EQ(1u, exists(0x1001));
    EXPECT_EQ(1u, exists(0x1100));
    EXPECT_EQ(1u, exists(0x1505));
    EXPECT_EQ(0u, exists(0x1102)) << "not listed";
    EXPECT_EQ(0u, exists(0x1002));
    EXPECT_EQ(0u, append(0x1001, 300, 0, 0)) << "0x1505 brings 256 to 511";
    EXPECT_NE(0u, append(0x1001, 0x1102, 0, 0));
    EXPECT_EQ(0u, remove(0x1102)) << "kept out by the filter: as deleted";
    ASSERT_EQ(0u, remove(0x1100));
    EXPECT_EQ(0u, exists(0x1100));
    ASSERT_EQ(0u, insert(0x6EEE, 0x1100, 0x1100, 0)) << "an available row goes back under its parent";
    EXPECT_GE(position_of(0x1001, 0x1100), 0);
    EXPECT_NE(0u, insert(0x6EEE, 0x1102, 0x1102, 0));
    EXPECT_NE(0u, insert(0x1100, 0x1103, 0x1103, 0)) << "before a placed item, still filtered";
    ASSERT_EQ(0u, string_set("USERINTERFACE", "AvailableMenus", ""));
    destroy();
    standin_menurender_create();
    ASSERT_EQ(0u, create());
    EXPECT_EQ(1u, exists(0x1102)) << "the whole bar again";

    // A window's context menu through the mirrors of the window-system functions.
    AWIND w = child_record();
    ASSERT_EQ(0, open(&w));
    HWND child = hwnd(&w);
    SendMessageA(child, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(5, 5));  // the window's own menu is built
    HMENU menu = sim_create(&w);
    ASSERT_NE(nullptr, menu);
    EXPECT_EQ(menu, sim_create(&w)) << "one context menu a window";
    sim_append(&w, menu, MF_STRING, 0x7300, "Mirror");
    sim_append(&w, menu, MF_SEPARATOR, 0, nullptr);
    const WORD context = static_cast<WORD>(reinterpret_cast<UINT_PTR>(menu));
    const int mirror_at = position_of(context, 0x7300);
    ASSERT_GE(mirror_at, 0);
    EXPECT_EQ(std::string("Mirror"), item_of(0x7300).text);
    MENUITEMINFOA info{};
    info.cbSize = sizeof info;
    info.dwItemData = reinterpret_cast<ULONG_PTR>(&item_called);
    EXPECT_TRUE(sim_info(&w, menu, static_cast<UINT>(mirror_at), TRUE, &info));
    EXPECT_FALSE(sim_info(&w, menu, 0x7300, FALSE, nullptr));
    EXPECT_TRUE(sim_text(&w, menu, 0x7300, FALSE, "Mirrored"));
    EXPECT_EQ(std::string("Mirrored"), item_of(0x7300).text);
    EXPECT_TRUE(sim_text(&w, menu, static_cast<UINT>(mirror_at), TRUE, "By position"));
    EXPECT_EQ(std::string("By position"), item_of(0x7300).text);
    EXPECT_FALSE(sim_text(&w, menu, 0x7301, FALSE, "none"));
    // The check is bit 0 of the flags and the enable a flag, as the other modules pass them.
    sim_check(&w, menu, 0x7300, 1);
    EXPECT_TRUE(item_of(0x7300).checked);
    EXPECT_EQ(static_cast<DWORD>(MENU_KIND_CHECK), item_of(0x7300).kind);
    sim_check(&w, menu, 0x7300, 0);
    EXPECT_FALSE(item_of(0x7300).checked);
    sim_enable(&w, menu, 0x7300, 0);
    EXPECT_FALSE(item_of(0x7300).enabled);
    sim_enable(&w, menu, 0x7300, 1);
    EXPECT_TRUE(item_of(0x7300).enabled);
    sim_enable(&w, menu, 0x7301, 0);  // no such item: nothing
    STANDIN_MENU_ITEM none{};
    EXPECT_FALSE(standin_menurender_item(0x7301, &none)) << "nor made";
    // The command calls what the library recorded for the item, whatever the message carries.
    g_called.clear();
    SendMessageA(child, WM_COMMAND, 0x7300, 0x41414141);
    ASSERT_EQ(1u, g_called.size());
    EXPECT_EQ(0x7300u, g_called[0]);
    info.dwItemData = 0;
    EXPECT_TRUE(sim_info(&w, menu, 0x7300, FALSE, &info));  // forgotten
    g_called.clear();
    SendMessageA(child, WM_COMMAND, 0x7300, 0);
    EXPECT_TRUE(g_called.empty());
    info.dwItemData = reinterpret_cast<ULONG_PTR>(&item_called);
    EXPECT_TRUE(sim_info(&w, menu, 0x7300, FALSE, &info));
    EXPECT_TRUE(sim_info(&w, menu, 0x7300, FALSE, &info));  // the same again: one record
    // Tracked, the menu is open until it is cancelled; destroying it closes what is open.
    char place[64];
    std::snprintf(place, sizeof place, "PlaceContextMenu(0x%X,50.0,40.0)", context);
    standin_log_clear();
    sim_track(&w, menu, 0, 40, 50, 0, child, nullptr);
    EXPECT_TRUE(::standin_logged("menurender", place)) << "placed at the point, y first";
    AWIND other = child_record();
    standin_log_clear();
    sim_track(&other, menu, 0, 40, 50, 0, child, nullptr);  // a record without a context menu: nothing
    EXPECT_FALSE(::standin_logged("menurender", "OpenContextMenu("));
    sim_cancel(&w);
    EXPECT_TRUE(::standin_logged("menurender", "CloseOpenMenus()"));
    standin_log_clear();
    EXPECT_TRUE(sim_destroy(&w, nullptr));
    EXPECT_FALSE(::standin_logged("menurender", "CloseOpenMenus()")) << "no menu: nothing closed";
    EXPECT_TRUE(sim_destroy(&w, menu));
    EXPECT_TRUE(::standin_logged("menurender", "CloseOpenMenus()"));
    close(&w);  // the window's recorded callbacks go with it
    AWIND again = child_record();
    ASSERT_EQ(0, open(&again));
    SendMessageA(hwnd(&again), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(5, 5));
    g_called.clear();
    SendMessageA(hwnd(&again), WM_COMMAND, 0x7300, 0);
    EXPECT_TRUE(g_called.empty()) << "a new window at the old record's address has no callbacks";
    close(&again);

    // The bar's keys, as the main loop offers every queued message to the main window first.
    IMainWindow* main = get_window();
    ASSERT_NE(nullptr, main);
    HWND window = application->GetWindowHandle(0);
    SetForegroundWindow(window);
    SetActiveWindow(window);
    standin_menurender_set(STANDIN_MENU_OPEN, 0);
    auto key = [&](UINT message, WPARAM code, LPARAM lparam = 0) {
        MSG m{window, message, code, lparam, 0, {}};
        return main->PreTranslateMessage(&m) != FALSE;
    };
    EXPECT_FALSE(key(WM_MOUSEMOVE, 0)) << "not a key";
    EXPECT_TRUE(key(WM_SYSKEYDOWN, VK_MENU)) << "Alt gives the bar the focus";
    EXPECT_TRUE(key(WM_SYSKEYUP, VK_MENU)) << "and its release is swallowed";
    EXPECT_TRUE(key(WM_KEYDOWN, VK_DOWN)) << "keys go to the focused bar";
    EXPECT_TRUE(key(WM_KEYDOWN, VK_ESCAPE)) << "Escape dismisses it";
    EXPECT_FALSE(key(WM_KEYUP, VK_ESCAPE));
    EXPECT_FALSE(key(WM_KEYDOWN, 'A')) << "an unfocused bar leaves keys alone";
    EXPECT_EQ(1u, visible());
    EXPECT_TRUE(key(WM_SYSKEYDOWN, VK_MENU));
    EXPECT_TRUE(key(WM_SYSKEYDOWN, VK_MENU, 1 << 30)) << "a held Alt hides the bar";
    EXPECT_EQ(0u, visible());
    EXPECT_TRUE(key(WM_SYSKEYUP, VK_MENU));
    proc<decltype(&MainMenu_Show)>("MainMenu_Show")(TRUE);
    // Alt+Enter is the main window's: neither the press nor the first release is taken.
    EXPECT_TRUE(key(WM_SYSKEYDOWN, VK_MENU));
    EXPECT_FALSE(key(WM_SYSKEYDOWN, VK_RETURN));
    EXPECT_FALSE(key(WM_SYSKEYUP, VK_RETURN));
    EXPECT_FALSE(key(WM_KEYUP, VK_MENU)) << "the next release clears the bar";
    // An open menu takes keys even without the bar's focus.
    standin_menurender_set(STANDIN_MENU_OPEN, 1);
    EXPECT_TRUE(key(WM_KEYDOWN, 'A'));
    standin_menurender_set(STANDIN_MENU_OPEN, 0);

    EXPECT_EQ(0u, application->Run());
    EXPECT_EQ(0u, application->Shutdown());
}

TEST_F(MenusDll, InTheBuiltLibrary) {
    const std::string folder = test_support::make_temp_dir("menus_dll");
    EXPECT_EQ(0u, test_support::run_self("--gtest_filter=MenusDll.BarItemsFilterContextMenusAndKeys --child "
                                         "-CFGDIR:" + folder));
}

}  // namespace
