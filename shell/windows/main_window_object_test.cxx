// The main window's object: its life with the window, the class, modes, modal
// levels, floating windows and visibility.
#include <cstring>

#include "appframe/main_window.h"
#include "shell/windows/test_support/main_window_fixture.hxx"
#include "shell/windows/window_hooks.hxx"
#include "standins/globaldata/control.h"
#include "standins/viewwindow/control.h"

using namespace main_window_test;

TEST_F(MainWindowTest, ObjectLivesFromTheFirstMessageToDestruction) {
    EXPECT_EQ(nullptr, GetMainWindow());
    write_settings("[MAIN]\nMaximized=1\n");
    create_window();
    IMainWindow* main = GetMainWindow();
    ASSERT_NE(nullptr, main);
    EXPECT_EQ(static_cast<IMainWindow*>(object()), main);
    // The constructor takes [MAIN] Maximized into the application state and registers for touch.
    EXPECT_EQ(1, app().maximized);
    EXPECT_EQ(std::vector<std::string>{"touch_register"}, app().calls);
    char title[64] = "";
    GetWindowTextA(window_, title, sizeof title);
    EXPECT_STREQ("Velatrix v3", title);  // language-library string 2
    EXPECT_TRUE(main->IsDesktopAvailable());
    // The window layer and crash handling reach the window through their points.
    EXPECT_EQ(window_, shell::main_window());
    destroy_window();
    EXPECT_EQ(nullptr, GetMainWindow());
    EXPECT_EQ(nullptr, shell::main_window());
    EXPECT_EQ("touch_unregister", app().calls.back());
    // WM_DESTROY keeps the menu settings.
    EXPECT_EQ("0", main_value("HideMenuNormal"));
    EXPECT_EQ("1", main_value("HideMenuFullscreen"));
}

TEST_F(MainWindowTest, NoObjectIsMadeWhileExiting) {
    app().exiting = TRUE;
    HWND window = CreateWindowExA(0, "QVWXMAIN", "", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(nullptr, window);
    EXPECT_EQ(nullptr, GetMainWindow());
    DestroyWindow(window);
}

TEST_F(MainWindowTest, PrivateAndRegisteredMessagesGetTheirAnswers) {
    create_window();
    EXPECT_EQ(1, send(RegisterWindowMessageA("QueryCancelAutoPlay")));
    EXPECT_EQ(0, send(WM_SIM_FATAL_EXCEPTION, 1));
    EXPECT_EQ(1, send(WM_SETFOCUS));
    send(WM_SIM_MOUSE_POLL, 0x00030007);
    EXPECT_EQ("mouse_poll(7)", app().calls.back());
}

TEST_F(MainWindowTest, ModeArithmetic) {
    create_window();
    struct Step {
        int kind;
        BOOL on;
        int mode;  // after the step
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"menu twice, off once and again", {{1, TRUE, 1}, {1, TRUE, 1}, {1, FALSE, 1}, {1, FALSE, 0}}},
        {"modal over a menu, off", {{1, TRUE, 1}, {2, TRUE, 2}, {2, FALSE, 1}, {1, FALSE, 0}}},
        {"modal alone", {{2, TRUE, 2}, {2, TRUE, 2}, {2, FALSE, 0}}},
        {"menu off while modal", {{1, TRUE, 1}, {2, TRUE, 2}, {1, FALSE, 2}, {2, FALSE, 0}}},
        {"menu off below zero", {{1, FALSE, 0}, {1, TRUE, 1}, {1, FALSE, 0}}},
        {"other kinds", {{0, TRUE, 0}, {3, TRUE, 0}, {1, TRUE, 1}, {3, FALSE, 1}, {1, FALSE, 0}}},
    };
    for (const Case& c : cases) {
        for (const Step& s : c.steps) {
            object()->SetMode(s.kind, s.on);
            EXPECT_EQ(s.mode, object()->GetMode()) << c.name << ": kind " << s.kind << " on " << s.on;
        }
        EXPECT_EQ(0, object()->menu_nesting()) << c.name;
    }
}

TEST_F(MainWindowTest, ModalLevelsActOnTheFirstAndLastOnly) {
    create_window();
    AWIND* view = standin_viewwindow_view_create("Main view");
    standin_viewwindow_default_set(view);
    SetActiveWindow(window_);  // the activation itself is not the modal level's
    pump();
    clear_logs();
    object()->BeginModal();
    object()->SetModal(TRUE);
    EXPECT_TRUE(object()->IsModal());
    EXPECT_EQ(2, object()->modal_depth());
    EXPECT_EQ(shell::kModeModal, object()->GetMode());
    EXPECT_FALSE(IsWindowEnabled(window_));
    EXPECT_EQ(std::vector<DWORD>{APP_EVENT_MODAL_BEGIN}, event_codes());
    EXPECT_EQ(std::vector<std::string>({"view_window_select(Main view)", "windows_blacken(1)"}), viewwindow_log());
    EXPECT_EQ(std::vector<std::string>{"DeinitializeRawInputDevices()"}, module_log("controls"));

    object()->SetModal(FALSE);
    EXPECT_FALSE(object()->IsModal());
    EXPECT_EQ(std::vector<DWORD>{APP_EVENT_MODAL_BEGIN}, event_codes());
    EXPECT_FALSE(IsWindowEnabled(window_));
    object()->EndModal();
    EXPECT_EQ(std::vector<DWORD>({APP_EVENT_MODAL_BEGIN, APP_EVENT_MODAL_END}), event_codes());
    EXPECT_TRUE(IsWindowEnabled(window_));
    EXPECT_EQ(shell::kModeNone, object()->GetMode());
    EXPECT_EQ("windows_blacken(0)", viewwindow_log().back());
    EXPECT_EQ("InitializeRawInputDevices()", module_log("controls").back());
    // An end without a begin opens no level below zero.
    object()->EndModal();
    EXPECT_EQ(0, object()->modal_depth());
    EXPECT_EQ(2u, app().events.size());
}

TEST_F(MainWindowTest, ModalEndLeavesTheViewsBlackWhileLoading) {
    create_window();
    standin_globaldata_set_loading_complete(FALSE);
    object()->BeginModal();
    clear_logs();
    object()->EndModal();
    EXPECT_FALSE(contains(viewwindow_log(), "windows_blacken(0)"));
    EXPECT_EQ(std::vector<DWORD>{APP_EVENT_MODAL_END}, event_codes());
}

TEST_F(MainWindowTest, ModalLevelHidesFloatWindowsButTheFullScreenBackground) {
    create_window();
    HWND frame = RecordingWindows::create("QVWXFLOAT", nullptr, WS_POPUP | WS_VISIBLE);
    HWND background = RecordingWindows::create("QVWXFLOAT", nullptr, WS_POPUP | WS_VISIBLE);
    HWND other = RecordingWindows::create("MainWindowTestOther", nullptr, WS_POPUP | WS_VISIBLE);
    ASSERT_TRUE(frame && background && other);
    standin_viewwindow_background_set(TRUE, background);
    object()->BeginModal();
    EXPECT_FALSE(IsWindowVisible(frame));
    EXPECT_TRUE(IsWindowVisible(background));
    EXPECT_TRUE(IsWindowVisible(other));
    RecordingWindows::clear_messages();
    object()->EndModal();
    EXPECT_EQ(1, RecordingWindows::count(frame, WM_SIM_RESTYLE));
    EXPECT_EQ(0, RecordingWindows::count(background, WM_SIM_RESTYLE));
    EXPECT_EQ(0, RecordingWindows::count(other, WM_SIM_RESTYLE));
}

TEST_F(MainWindowTest, VisibilityFollowsTheClipBoxOfTheWindowOrAFloatWindow) {
    create_window();
    EXPECT_FALSE(object()->UpdateVisibility());
    HWND frame = RecordingWindows::create("QVWXFLOAT", nullptr, WS_POPUP | WS_VISIBLE);
    ASSERT_NE(nullptr, frame);
    EXPECT_TRUE(object()->UpdateVisibility());
    EXPECT_TRUE(object()->IsVisible());
    ShowWindow(frame, SW_HIDE);
    EXPECT_FALSE(object()->UpdateVisibility());
    show_on_screen();
    EXPECT_TRUE(object()->UpdateVisibility());
}

namespace {

// The slot of a virtual operation: the Itanium C++ ABI keeps 1 + its vtable offset in the member pointer.
template <typename Method>
int slot_of(Method method) {
    static_assert(sizeof(Method) == 2 * sizeof(ptrdiff_t));
    ptrdiff_t word;
    std::memcpy(&word, &method, sizeof word);
    return static_cast<int>((word - 1) / static_cast<ptrdiff_t>(sizeof(void*)));
}

}  // namespace

TEST(MainWindowInterface, OperationsKeepTheirSlots) {
    const int slots[] = {
        slot_of(&IMainWindow::IsDesktopAvailable), slot_of(&IMainWindow::CheckDesktopAvailable),
        slot_of(&IMainWindow::IsOffscreen),        slot_of(&IMainWindow::CanRender),
        slot_of(&IMainWindow::UpdateVisibility),   slot_of(&IMainWindow::IsVisible),
        slot_of(&IMainWindow::IsActive),           slot_of(&IMainWindow::Park),
        slot_of(&IMainWindow::RestorePlacement),   slot_of(&IMainWindow::SetMode),
        slot_of(&IMainWindow::GetMode),            slot_of(&IMainWindow::GetClientRect),
        slot_of(&IMainWindow::GetWindowRect),      slot_of(&IMainWindow::SetWindowRect),
        slot_of(&IMainWindow::BeginModal),         slot_of(&IMainWindow::EndModal),
        slot_of(&IMainWindow::ShowFloatWindows),   slot_of(&IMainWindow::SetFocus),
        slot_of(&IMainWindow::IsModal),            slot_of(&IMainWindow::SetModal),
        slot_of(&IMainWindow::EnterFullScreen),    slot_of(&IMainWindow::LeaveFullScreen),
        slot_of(&IMainWindow::ShellExecute),       slot_of(&IMainWindow::ShellExecuteEx),
        slot_of(&IMainWindow::PreTranslateMessage), slot_of(&IMainWindow::StartPlacementThread),
    };
    for (int i = 0; i < 26; ++i) EXPECT_EQ(i, slots[i]);
    EXPECT_EQ(sizeof(void*), sizeof(IMainWindow));  // nothing but the table pointer
}

TEST_F(MainWindowTest, ShellExecuteExPutsInTheMainWindowAsOwner) {
    create_window();
    SHELLEXECUTEINFOA info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_FLAG_NO_UI;
    info.lpFile = "C:\\no such folder\\no such file.none";
    object()->ShellExecuteEx(&info);
    EXPECT_EQ(window_, info.hwnd);
    EXPECT_FALSE(object()->ShellExecuteEx(nullptr));
}

TEST_F(MainWindowTest, StartedMessageRestylesTheFloatWindows) {
    create_window();
    HWND frame = RecordingWindows::create("QVWXFLOAT", nullptr, WS_POPUP);
    send(WM_SIM_STARTED);
    EXPECT_EQ(1, RecordingWindows::count(frame, WM_SIM_RESTYLE));
    object()->ShowFloatWindows();
    EXPECT_EQ(2, RecordingWindows::count(frame, WM_SIM_RESTYLE));
}
