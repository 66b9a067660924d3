// The menu bar's keys through the main window's pre-translation, and menu
// commands reaching the host's event callback through the main window.
#include "appframe/main_window.h"
#include "platform/platform_hooks.hxx"
#include "shell/menus/test_support/menu_fixture.hxx"
#include "shell/windows/main_window.hxx"
#include "shell/windows/window_hooks.hxx"
#include "standins/globaldata/control.h"

namespace menu_test {
namespace {

struct Event {
    DWORD code, parameter;
};
std::vector<Event> g_events;
HWND g_window = nullptr;

DWORD __stdcall record_event(DWORD code, DWORD parameter, DWORD, void*) {
    g_events.push_back({code, parameter});
    return 1;
}

std::vector<DWORD> g_chosen;
void __stdcall chosen(DWORD id) { g_chosen.push_back(id); }

class MenuBarTest : public MenuTest {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        WNDCLASSA wc{};
        wc.lpfnWndProc = GetMainWindowProc();
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "QVWXMAIN";
        ASSERT_NE(0, RegisterClassA(&wc));
        g_window = CreateWindowExA(0, "QVWXMAIN", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300, nullptr,
                                   nullptr, GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(nullptr, g_window);
        shell::window_hooks().main_window = [] { return g_window; };
        platform::set_host_event_proc(record_event);
        SetActiveWindow(g_window);
        g_events.clear();
        ASSERT_EQ(0u, create_menus());
        clear_log();
    }
    void TearDown() override {
        platform::set_host_event_proc(nullptr);
        shell::window_hooks().main_window = nullptr;
        DestroyWindow(g_window);
        UnregisterClassA("QVWXMAIN", GetModuleHandleA(nullptr));
        MenuTest::TearDown();
    }
    // One key message through the main window; whether it was consumed.
    static bool key(UINT message, WPARAM key, bool repeat = false) {
        MSG msg{g_window, message, key, repeat ? (1 << 30) : 0, 0, {}};
        return GetMainWindow()->PreTranslateMessage(&msg) != FALSE;
    }
    static std::vector<std::string> both() {
        std::vector<std::string> entries;
        for (const std::string& e : log("graphics2d")) entries.push_back(e);
        for (const std::string& e : log()) entries.push_back(e);
        return entries;
    }
};

TEST_F(MenuBarTest, AltFocusesTheBarAndItsReleaseIsSwallowed) {
    ASSERT_EQ(g_window, GetActiveWindow());
    EXPECT_TRUE(key(WM_SYSKEYDOWN, VK_MENU));
    EXPECT_EQ((std::vector<std::string>{"facade.Menus(2)", "facade.Menus(3)", "SetMenuBarFocus(1)", "ShowMenuBar(1)"}),
              both());
    EXPECT_TRUE(GetMenuSystem()->MenuBarHasFocus());
    EXPECT_TRUE(key(WM_SYSKEYUP, VK_MENU));
    // A second Alt takes the focus away again; the release is swallowed once only.
    EXPECT_TRUE(key(WM_SYSKEYDOWN, VK_MENU));
    EXPECT_FALSE(GetMenuSystem()->MenuBarHasFocus());
    EXPECT_TRUE(key(WM_SYSKEYUP, VK_MENU));
    EXPECT_FALSE(key(WM_KEYUP, 'A'));
}

TEST_F(MenuBarTest, HoldingAltHidesTheBar) {
    EXPECT_TRUE(key(WM_SYSKEYDOWN, VK_MENU));
    clear_log();
    EXPECT_TRUE(key(WM_SYSKEYDOWN, VK_MENU, true));
    EXPECT_EQ((std::vector<std::string>{"SetMenuBarFocus(1)", "ShowMenuBar(0)", "SetMenuBarFocus(0)"}), both());
    EXPECT_EQ(0u, menu_is_visible());
    clear_log();
    EXPECT_TRUE(key(WM_SYSKEYDOWN, VK_MENU, true));  // hidden already
    EXPECT_TRUE(both().empty());
    EXPECT_TRUE(key(WM_SYSKEYUP, VK_MENU));
}

TEST_F(MenuBarTest, AltEnterIsLeftToTheMainWindowAndItsAltReleaseIsNotSwallowed) {
    EXPECT_TRUE(key(WM_SYSKEYDOWN, VK_MENU));
    clear_log();
    EXPECT_FALSE(key(WM_SYSKEYDOWN, VK_RETURN));
    EXPECT_TRUE(both().empty());  // the bar's focus is not toggled
    EXPECT_FALSE(key(WM_SYSKEYUP, VK_RETURN));
    EXPECT_FALSE(key(WM_SYSKEYUP, VK_MENU));
    EXPECT_EQ((std::vector<std::string>{"SetMenuBarFocus(0)", "SelectMenuBarItem(-2)"}), both());
    clear_log();
    EXPECT_FALSE(key(WM_KEYUP, 'A'));  // the pending release is used up
    EXPECT_TRUE(both().empty());
}

TEST_F(MenuBarTest, KeysGoToAFocusedBarOrAnOpenMenu) {
    EXPECT_FALSE(key(WM_KEYDOWN, 'A'));
    GetMenuSystem()->SetMenuBarFocus(TRUE);
    clear_log();
    EXPECT_TRUE(key(WM_KEYDOWN, VK_ESCAPE));
    EXPECT_EQ((std::vector<std::string>{"facade.Menus(2)", "facade.HandleKey(27,1) = 0", "SetMenuBarFocus(0)"}),
              both());
    standin_menurender_set(STANDIN_MENU_OPEN, 1);
    clear_log();
    EXPECT_TRUE(key(WM_KEYDOWN, VK_DOWN));
    EXPECT_EQ((std::vector<std::string>{"facade.HandleKey(40,1) = 0"}), both());
    EXPECT_FALSE(key(WM_CHAR, 'a'));
}

TEST_F(MenuBarTest, NothingIsConsumedInABlockingModeOrWithoutABar) {
    standin_globaldata_set_user_interface_mode(GLOBALDATA_UI_MODE_BLOCKING);
    EXPECT_FALSE(key(WM_SYSKEYDOWN, VK_MENU));
    EXPECT_FALSE(key(WM_SYSKEYUP, VK_MENU));
    standin_globaldata_set_user_interface_mode(0);
    standin_menurender_create();  // a menu system without a bar
    EXPECT_FALSE(key(WM_SYSKEYDOWN, VK_MENU));
    EXPECT_TRUE(both().empty());
}

TEST_F(MenuBarTest, ChosenCommandsRunTheItemsCallbackOrReachTheHost) {
    const DWORD dynamic = Corvex_Menu_Append(0x1005, 0, "Add-on", chosen);
    ASSERT_NE(0u, dynamic);
    g_chosen.clear();
    ASSERT_TRUE(standin_menurender_choose(g_window, 0x1100));
    ASSERT_TRUE(standin_menurender_choose(g_window, static_cast<WORD>(dynamic)));
    // Anyone may post a command: the call is what the library recorded, never the message's lParam.
    PostMessageA(g_window, WM_COMMAND, dynamic, 0x41414141);
    menu_attribute_set(0x1201, MENU_FLAG_DISABLED);
    EXPECT_FALSE(standin_menurender_choose(g_window, 0x1201));
    auto pump = [] {
        for (MSG message; PeekMessageA(&message, g_window, 0, 0, PM_REMOVE);) DispatchMessageA(&message);
    };
    pump();
    ASSERT_EQ(1u, g_events.size()) << "the item with a callback is not the host's";
    EXPECT_EQ(0x1100u, g_events[0].code);
    EXPECT_EQ((std::vector<DWORD>{dynamic, dynamic}), g_chosen);
    // A disabled item's command runs nothing; a deleted item's goes to the host like any other command.
    menu_attribute_set(dynamic, MENU_FLAG_DISABLED);
    PostMessageA(g_window, WM_COMMAND, dynamic, 0);
    pump();
    EXPECT_EQ(2u, g_chosen.size());
    EXPECT_EQ(1u, g_events.size());
    ASSERT_EQ(0u, menu_delete(dynamic));
    PostMessageA(g_window, WM_COMMAND, dynamic, 0);
    pump();
    EXPECT_EQ(2u, g_chosen.size());
    ASSERT_EQ(2u, g_events.size());
    EXPECT_EQ(dynamic, g_events[1].code);
    // The id given out again without a callback calls nothing of the old item's.
    Corvex_Menu_Return_Dynamic_Id(dynamic);
    ASSERT_EQ(dynamic, Corvex_Menu_Get_Dynamic_Id());
    ASSERT_EQ(0u, menu_append(0x1005, dynamic, 0, 0));
    PostMessageA(g_window, WM_COMMAND, dynamic, 0);
    pump();
    EXPECT_EQ(2u, g_chosen.size());
    ASSERT_EQ(0u, menu_delete(dynamic));
    Corvex_Menu_Return_Dynamic_Id(dynamic);
}

}  // namespace
}  // namespace menu_test
