// Keys, commands, the system menu, application events, the cursor and the wheel.
#include "appframe/application.h"
#include "appframe/main_window.h"
#include "appframe/memory.h"
#include "shell/application/app_messages.hxx"
#include "shell/application/application_state.hxx"
#include "shell/windows/test_support/main_window_fixture.hxx"
#include "standins/controls/control.h"
#include "standins/globaldata/control.h"
#include "standins/graphics2d/control.h"
#include "standins/managedui/control.h"

using namespace main_window_test;

namespace {

constexpr LPARAM kAlt = 1 << 29;
constexpr LPARAM kRepeat = 1 << 30;

// Whether a WM_COMMAND with this code waits in the queue (removed with it).
bool command_posted(HWND window, WPARAM code) {
    MSG message;
    bool found = false;
    while (PeekMessageA(&message, window, WM_COMMAND, WM_COMMAND, PM_REMOVE)) found |= message.wParam == code;
    return found;
}

}  // namespace

TEST_F(MainWindowTest, AltEnterPostsTheFullScreenCommandOncePerPress) {
    create_window();
    struct Case {
        const char* name;
        WPARAM key;
        LPARAM lparam;
        int ui_mode;
        bool posted;
    } cases[] = {
        {"first press", VK_RETURN, kAlt | 1, 0, true},
        {"repeat", VK_RETURN, kAlt | kRepeat | 1, 0, false},
        {"without Alt", VK_RETURN, 1, 0, false},
        {"other key", 'A', kAlt | 1, 0, false},
        {"blocking user-interface mode", VK_RETURN, kAlt | 1, GLOBALDATA_UI_MODE_BLOCKING, false},
    };
    for (const Case& c : cases) {
        standin_globaldata_set_user_interface_mode(c.ui_mode);
        send(WM_SYSKEYDOWN, c.key, c.lparam);
        EXPECT_EQ(c.posted, command_posted(window_, MAIN_COMMAND_FULL_SCREEN)) << c.name;
    }
}

TEST_F(MainWindowTest, KeysGoToTheFacadeThenTheControlsAndRawInputToTheControls) {
    create_window();
    standin_graphics2d_facade_consume('F');
    EXPECT_EQ(0, send(WM_KEYDOWN, 'F', 1));
    EXPECT_EQ(0, send(WM_KEYUP, 'F', 1));
    EXPECT_TRUE(contains(graphics2d_log(), "facade.HandleKey(70,1) = 1"));
    EXPECT_TRUE(contains(graphics2d_log(), "facade.HandleKey(70,0) = 1"));
    EXPECT_TRUE(module_log("controls").empty());  // the controls never saw the key
    send(WM_KEYDOWN, 'C', 1);
    EXPECT_EQ("ControlsProcessKey(0x100, 0x43, 0x1) = 0", module_log("controls").back());
    standin_controls_consume_keys(TRUE);
    EXPECT_EQ(0, send(WM_SYSKEYUP, 'C', 1));
    EXPECT_EQ("ControlsProcessKey(0x105, 0x43, 0x1) = 1", module_log("controls").back());
    // Raw input goes to the controls too.
    send(WM_INPUT, RIM_INPUT, 0x1234);
    EXPECT_EQ("ProcessInput() = 0", module_log("controls").back());
}

TEST_F(MainWindowTest, CommandsOfTheWindowAndOfTheHost) {
    create_window();
    // The close request of application_exit becomes the host's close-request event.
    EXPECT_EQ(0, send(WM_COMMAND, MAIN_COMMAND_CLOSE_REQUEST, 1));
    ASSERT_EQ(1u, app().events.size());
    EXPECT_EQ(APP_EVENT_CLOSE_REQUEST, app().events[0].code);
    EXPECT_EQ(1u, app().events[0].parameter);
    // Anything else goes to the host with its source type from the top byte.
    app().events.clear();
    EXPECT_EQ(0, send(WM_COMMAND, 0x05010001, 42));
    ASSERT_EQ(1u, app().events.size());
    EXPECT_EQ(0x10001u, app().events[0].code);
    EXPECT_EQ(42u, app().events[0].parameter);
    EXPECT_EQ(5u, app().events[0].source);
    EXPECT_EQ(nullptr, app().events[0].data);
    // The help link is the window's own, also when the language library has no text for it.
    app().events.clear();
    EXPECT_EQ(0, send(WM_COMMAND, MAIN_COMMAND_OPEN_HELP_LINK, 0));
    EXPECT_TRUE(app().events.empty());
    // The default size without Shift is only the host's.
    app().events.clear();
    send(WM_COMMAND, MAIN_COMMAND_DEFAULT_SIZE, 0);
    EXPECT_EQ(std::vector<DWORD>{MAIN_COMMAND_DEFAULT_SIZE}, event_codes());
    EXPECT_FALSE(contains(app().calls, "default_size"));
    BYTE keys[256];
    GetKeyboardState(keys);
    keys[VK_SHIFT] = 0x80;
    SetKeyboardState(keys);
    send(WM_COMMAND, MAIN_COMMAND_DEFAULT_SIZE, 0);
    keys[VK_SHIFT] = 0;
    SetKeyboardState(keys);
    EXPECT_TRUE(contains(app().calls, "default_size"));
    EXPECT_EQ(2u, app().events.size());  // and still the host's
}

TEST_F(MainWindowTest, SystemMenuCommands) {
    create_window();
    show_on_screen();
    send(WM_ACTIVATEAPP, TRUE);
    clear_logs();
    // Close: the host decides, with whether the window is minimised.
    EXPECT_EQ(0, send(WM_SYSCOMMAND, SC_CLOSE));
    EXPECT_TRUE(IsWindow(window_));
    ASSERT_EQ(std::vector<DWORD>{APP_EVENT_CLOSE_REQUEST}, event_codes());
    EXPECT_EQ(0u, app().events[0].parameter);
    app().wait_shown = TRUE;
    send(WM_SYSCOMMAND, SC_CLOSE);
    EXPECT_EQ(1u, app().events.size());
    app().wait_shown = FALSE;
    EXPECT_EQ(0, send(WM_SYSCOMMAND, SC_KEYMENU, 'F'));
    // The screen saver and monitor power-off are refused while active.
    EXPECT_EQ(0, send(WM_SYSCOMMAND, SC_SCREENSAVE));
    EXPECT_EQ(0, send(WM_SYSCOMMAND, SC_MONITORPOWER, 2));
    // Minimising closes the open menus; the close request then says minimised.
    send(WM_SYSCOMMAND, SC_MINIMIZE);
    EXPECT_TRUE(IsIconic(window_));
    EXPECT_TRUE(contains(module_log("menurender"), "CloseOpenMenus()"));
    app().events.clear();
    send(WM_SYSCOMMAND, SC_CLOSE);
    ASSERT_EQ(std::vector<DWORD>{APP_EVENT_CLOSE_REQUEST}, event_codes());
    EXPECT_EQ(1u, app().events[0].parameter);
}

TEST_F(MainWindowTest, ActivationWithinASecondOfMinimisingDoesNotRestore) {
    create_window();
    show_on_screen();
    send(WM_SYSCOMMAND, SC_MINIMIZE);
    ASSERT_TRUE(IsIconic(window_));
    send(WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, TRUE));
    EXPECT_TRUE(IsIconic(window_));
    Sleep(1100);
    send(WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, TRUE));
    EXPECT_FALSE(IsIconic(window_));
    // That restore renews the time: minimised again at once, the next activation waits.
    ShowWindow(window_, SW_MINIMIZE);
    send(WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, TRUE));
    EXPECT_TRUE(IsIconic(window_));
}

TEST_F(MainWindowTest, ApplicationEventRecordReachesTheHostHandledOrNot) {
    create_window();
    shell::app_state().main_window = window_;
    int payload = 0;
    for (DWORD answer : {1u, 0u}) {
        pump();
        app().events.clear();
        app().host_answer = answer;
        application_event_source(0x2002A, 9, 7, &payload);
        pump();
        ASSERT_EQ(1u, app().events.size()) << answer;
        EXPECT_EQ(0x2002Au, app().events[0].code);
        EXPECT_EQ(9u, app().events[0].parameter);
        EXPECT_EQ(7u, app().events[0].source);
        EXPECT_EQ(&payload, app().events[0].data);
    }
    // The record is the library's: an id it did not post, or one delivered already, reaches nobody.
    app().events.clear();
    EXPECT_EQ(0, send(WM_SIM_EVENT, 1, 9));
    EXPECT_EQ(0, send(WM_SIM_EVENT, reinterpret_cast<WPARAM>(&payload), 9));
    EXPECT_TRUE(app().events.empty());
    shell::app_state().main_window = nullptr;
}

TEST_F(MainWindowTest, CursorIsHiddenOrKeptAsTheSettingsSay) {
    create_window();
    show_on_screen();
    const LPARAM client = MAKELPARAM(HTCLIENT, WM_MOUSEMOVE);
    // The wait cursor wins.
    app().wait_shown = TRUE;
    EXPECT_EQ(1, send(WM_SETCURSOR, reinterpret_cast<WPARAM>(window_), client));
    EXPECT_EQ(LoadCursor(nullptr, IDC_WAIT), GetCursor());
    app().wait_shown = FALSE;
    // CursorAutoHide 2 hides at once outside the menu and modal modes.
    app().settings[3] = 2;
    EXPECT_EQ(1, send(WM_SETCURSOR, reinterpret_cast<WPARAM>(window_), client));
    EXPECT_EQ(-1, app().hide_countdown);
    EXPECT_EQ(nullptr, GetCursor());
    // In menu mode it is left to the default; the global-data cursor mode 1 keeps it as it is.
    object()->SetMode(1, TRUE);
    app().settings[3] = 1;
    SetCursor(LoadCursor(nullptr, IDC_ARROW));
    send(WM_SETCURSOR, reinterpret_cast<WPARAM>(window_), client);
    EXPECT_NE(nullptr, GetCursor());
    standin_globaldata_set_cursor_mode(1);
    EXPECT_EQ(1, send(WM_SETCURSOR, reinterpret_cast<WPARAM>(window_), client));
    object()->SetMode(1, FALSE);
}

TEST_F(MainWindowTest, WheelGoesToTheWindowUnderThePointOnce) {
    create_window();
    show_on_screen();
    HWND child = RecordingWindows::create("MainWindowTestChild", window_, WS_CHILD | WS_VISIBLE);
    ASSERT_NE(nullptr, child);
    RECT rect;
    GetWindowRect(child, &rect);
    const LPARAM inside = MAKELPARAM(rect.left + 10, rect.top + 10);
    EXPECT_EQ(0, send(WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), inside));
    EXPECT_EQ(1, RecordingWindows::count(child, WM_MOUSEWHEEL));
    // Over the main window itself nothing is forwarded.
    RECT main;
    GetWindowRect(window_, &main);
    send(WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), MAKELPARAM(rect.right + 20, rect.bottom + 20));
    EXPECT_EQ(1, RecordingWindows::count(child, WM_MOUSEWHEEL));
}

TEST_F(MainWindowTest, PowerAndMouseActivationWhileActiveOrNot) {
    create_window();
    EXPECT_EQ(MA_ACTIVATEANDEAT,
              send(WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(window_), MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN)));
    EXPECT_EQ(MA_ACTIVATEANDEAT,
              send(WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(window_), MAKELPARAM(HTCAPTION, WM_LBUTTONDOWN)));
    EXPECT_NE(PWR_FAIL, send(WM_POWER, PWR_SUSPENDREQUEST));
    send(WM_ACTIVATEAPP, TRUE);
    ASSERT_TRUE(object()->IsActive());
    EXPECT_EQ(PWR_FAIL, send(WM_POWER, PWR_SUSPENDREQUEST));
    EXPECT_NE(MA_ACTIVATEANDEAT,
              send(WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(window_), MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN)));
}

TEST_F(MainWindowTest, PreTranslateGoesToTheMenuBarWithTheWindowsKeyboardState) {
    create_window();
    MSG message{window_, WM_SYSKEYDOWN, VK_MENU, 0, 0, {}};
    EXPECT_TRUE(object()->PreTranslateMessage(&message));
    message.message = WM_KEYDOWN;
    EXPECT_FALSE(object()->PreTranslateMessage(&message));
    EXPECT_EQ(2, std::count(app().calls.begin(), app().calls.end(), "menu_bar_pretranslate"));
}

TEST_F(MainWindowTest, ActivationHandsTheFocusToTheManagedUserInterface) {
    create_window();
    show_on_screen();
    HWND managed = RecordingWindows::create("MainWindowTestManaged", nullptr, WS_POPUP | WS_VISIBLE);
    SetActiveWindow(window_);
    pump();
    ASSERT_NE(managed, GetFocus());
    standin_managedui_set_active_window(managed);
    RecordingWindows::clear_messages();
    send(WM_ACTIVATE, WA_ACTIVE);
    EXPECT_EQ(1, RecordingWindows::count(managed, WM_SETFOCUS));
    standin_managedui_set_active_window(nullptr);
    // Deactivation closes the menus and takes the focus from the menu bar.
    clear_logs();
    send(WM_ACTIVATE, WA_INACTIVE);
    EXPECT_EQ(std::vector<std::string>({"CloseOpenMenus()", "SetMenuBarFocus(0)"}), module_log("menurender"));
}
