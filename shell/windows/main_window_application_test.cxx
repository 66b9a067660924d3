// The main window with the real application state and functions behind its points.
#include "appframe/application.h"
#include "appframe/main_window.h"
#include "modules/viewwindow.h"
#include "shell/application/application_seams.hxx"
#include "shell/application/application_state.hxx"
#include "shell/windows/test_support/main_window_fixture.hxx"

using namespace main_window_test;

namespace {

std::vector<HostEvent> g_events;
DWORD __stdcall host_event(DWORD code, DWORD parameter, DWORD source, void* data) {
    g_events.push_back({code, parameter, source, data});
    return 1;
}

}  // namespace

class MainWindowWithApplication : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        remove_fake_application();  // the library's own points
        saved_ = shell::app_state();
        g_events.clear();
        const APPOPEN open{nullptr, nullptr, nullptr, host_event};
        application_open(&open);
    }
    void TearDown() override {
        MainWindowTest::TearDown();
        shell::app_state().callbacks = APPOPEN{};
        shell::app_state().maximized_state = saved_.maximized_state;
        shell::app_state().exiting = 0;
        shell::app_state().main_window = nullptr;
    }
    shell::ApplicationState saved_;
};

TEST_F(MainWindowWithApplication, ApplicationAndWindowReachEachOther) {
    write_settings("[MAIN]\nMaximized=0\n");
    create_window();
    shell::app_state().main_window = window_;
    // The object took [MAIN] Maximized into the application state.
    EXPECT_EQ(0, shell::app_state().maximized_state);
    EXPECT_TRUE(shell::main_window_object_exists());
    EXPECT_EQ(shell::application_seams().main_window.window_proc, GetMainWindowProc());

    // Application functions reach the object through the seam.
    show_on_screen();
    EXPECT_EQ(0u, application_fullscreen_set(1));
    EXPECT_TRUE(GetFullScreen());
    EXPECT_EQ(1u, application_fullscreen_set(0));
    EXPECT_FALSE(GetFullScreen());
    shell::main_window_mode_set(1, true);
    EXPECT_EQ(1, object()->GetMode());
    shell::main_window_mode_set(1, false);

    // Posted events come back to the host through the window.
    int payload = 0;
    pump();
    g_events.clear();
    application_event(0x2002A, 3, &payload);
    application_exit(0);
    pump();
    ASSERT_EQ(2u, g_events.size());
    EXPECT_EQ(0x2002Au, g_events[0].code);
    EXPECT_EQ(&payload, g_events[0].data);
    EXPECT_EQ(static_cast<DWORD>(APP_EVENT_CLOSE_REQUEST), g_events[1].code);
}
