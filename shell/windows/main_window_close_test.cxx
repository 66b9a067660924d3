// Closing the main window, the paths that end the process at once, and ForceFullScreen
// (which cannot be undone: it runs in a child process).
#include "appframe/main_window.h"
#include "modules/viewwindow.h"
#include "shell/windows/test_support/main_window_fixture.hxx"
#include "test_support.hxx"

using namespace main_window_test;

TEST_F(MainWindowTest, CloseStopsTheApplicationsServicesParksAndDestroys) {
    create_window();
    show_on_screen();
    app().calls.clear();
    send(WM_CLOSE);
    EXPECT_FALSE(IsWindow(window_));
    EXPECT_EQ(nullptr, GetMainWindow());
    EXPECT_EQ(std::vector<std::string>({"unregister_session", "stop_timer", "clear_frame_and_event_callbacks", "dialog_hide_all",
                                        "close_callback", "touch_unregister"}),
              app().calls);
    EXPECT_TRUE(app().exiting);
    EXPECT_EQ("0", main_value("Maximized"));  // parked on the way
    MSG quit;
    EXPECT_TRUE(PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
}

TEST_F(MainWindowTest, CloseBeforeStartUpCompletedOrAfterAnAbortSkipsWhatDidNotHappen) {
    create_window();
    show_on_screen();
    app().startup_complete = FALSE;
    app().exiting = TRUE;  // application_abort parked the window already
    app().calls.clear();
    send(WM_CLOSE);
    EXPECT_FALSE(IsWindow(window_));
    EXPECT_FALSE(contains(app().calls, "close_callback"));
    EXPECT_FALSE(contains(app().calls, "dialog_hide_all"));
    EXPECT_EQ("<absent>", main_value("Maximized"));
}

// Children of the tests below: each reports how far it came in its output file.
class MainWindowChild : public MainWindowTest {
protected:
    void SetUp() override {
        if (!test_support::is_child()) GTEST_SKIP() << "runs only as a child process";
        MainWindowTest::SetUp();
        create_window();
        show_on_screen();
    }
    static void report(const char* text) {
        std::string so_far = test_support::read_file(test_support::child_output_path());
        test_support::write_file(test_support::child_output_path(), so_far + text);
    }
};

TEST_F(MainWindowChild, CloseWhileModal) {
    object()->BeginModal();
    report("closing;");
    send(WM_CLOSE);
    report("survived;");
}

TEST_F(MainWindowChild, CloseWhileBusy) {
    app().busy = TRUE;
    report("closing;");
    send(WM_CLOSE);
    report("survived;");
}

TEST_F(MainWindowChild, ConsoleConnect) {
    report("closing;");
    send(WM_WTSSESSION_CHANGE, WTS_CONSOLE_CONNECT);
    report("survived;");
}

TEST_F(MainWindowChild, ForceFullScreen) {
    app().maximized = 0;
    ForceFullScreen();
    EXPECT_EQ(1, app().maximized);
    MSG message;
    // Only outside full screen does Alt+Enter still ask for it.
    send(WM_SYSKEYDOWN, VK_RETURN, (1 << 29) | 1);
    EXPECT_TRUE(PeekMessageA(&message, window_, WM_COMMAND, WM_COMMAND, PM_REMOVE));
    EXPECT_EQ(static_cast<WPARAM>(MAIN_COMMAND_FULL_SCREEN), message.wParam);
    SetFullScreen(TRUE);
    send(WM_SYSKEYDOWN, VK_RETURN, (1 << 29) | 1);
    EXPECT_FALSE(PeekMessageA(&message, window_, WM_COMMAND, WM_COMMAND, PM_REMOVE));
    SetFullScreen(FALSE);
    report(HasFailure() ? "failed;" : "checked;");
}

TEST(MainWindowProcess, CloseWhileModalOrBusyAndAConsoleConnectionEndTheProcessAtOnce) {
    for (const char* child : {"CloseWhileModal", "CloseWhileBusy", "ConsoleConnect"}) {
        const std::string out = test_support::make_temp_dir("mainwindow_child") + "child.txt";
        test_support::set_child_output_path(out);
        EXPECT_EQ(0u, test_support::run_self(std::string("--gtest_filter=MainWindowChild.") + child + " --child"))
            << child;
        EXPECT_EQ("closing;", test_support::read_file(out)) << child;
    }
}

TEST(MainWindowProcess, ForceFullScreenKeepsAltEnterForEnteringOnly) {
    const std::string out = test_support::make_temp_dir("mainwindow_child") + "child.txt";
    test_support::set_child_output_path(out);
    EXPECT_EQ(0u, test_support::run_self("--gtest_filter=MainWindowChild.ForceFullScreen --child"));
    EXPECT_EQ("checked;", test_support::read_file(out));
}
