// The application's exports, and one whole run through GetApplication as the
// host does it, in a child process with a settings folder of its own.
#include <string>

#include "appframe/application.h"
#include "test_support/library.hxx"

namespace {

using ApplicationExports = LibraryExports;

TEST_F(ApplicationExports, AreExportedUndecorated) {
    expect_exports({"GetApplication", "g_ApplicationGlobals", "application_open", "application_close",
                    "application_event", "application_event_source", "application_event_immediate",
                    "application_event_source_immediate", "application_exit", "application_abort",
                    "application_is_exiting", "application_visible", "application_show_wait", "application_frame_due",
                    "application_fullscreen_set", "application_default_size", "application_date_time_get",
                    "application_data_get", "application_guid_get", "application_exception_function_get",
                    "application_enable_popup_menus", "application_get_popup_menus_enabled",
                    "application_process_key_message", "application_launch_control_panel_applet",
                    "application_url_parameters_get", "IsOkToCallModules", "BlockUserInputGet", "BlockUserInputSet",
                    "WindowDecorationsEnabled", "ErrorMsgEx", "ErrorMsgExStr", "dialog_show_modeless",
                    "dialog_pretranslate_message", "ascii_to_blob", "blob_to_ascii", "timer_register", "timer_start",
                    "timer_stop", "timer_tickrate"});
}

unsigned g_frames = 0;
using Exit = DWORD(__stdcall*)(DWORD);
Exit g_exit = nullptr;
void __stdcall count_frame() {
    if (++g_frames == 5) g_exit(1);
}

TEST_F(ApplicationExports, ChildRunsAWholeApplication) {
    if (!test_support::is_child()) GTEST_SKIP() << "runs in a child process";
    create_install_keys();
    g_exit = proc<Exit>("application_exit");
    auto get = proc<IApplication*(__stdcall*)()>("GetApplication");
    auto open = proc<DWORD(__stdcall*)(const APPOPEN*)>("application_open");
    ASSERT_TRUE(get && open && g_exit);
    IApplication* application = get();
    ASSERT_NE(nullptr, application);
    EXPECT_EQ(application, get()) << "one object";
    const APPOPEN callbacks{nullptr, nullptr, count_frame, nullptr};
    EXPECT_EQ(1u, open(&callbacks));
    ASSERT_EQ(0u, application->Initialize(GetModuleHandleA(nullptr), SW_SHOWNORMAL, 1, nullptr, 1));
    HWND window = application->GetWindowHandle(0);
    EXPECT_TRUE(IsWindow(window));
    EXPECT_EQ(nullptr, application->GetWindowHandle(1));
    EXPECT_EQ(0u, application->Run());
    EXPECT_GE(g_frames, 5u);
    EXPECT_EQ(0u, application->Shutdown());
}

TEST_F(ApplicationExports, WholeRunThroughTheLibrary) {
    const std::string folder = test_support::make_temp_dir("app_dll");
    SetEnvironmentVariableA("APPFRAME_MESSAGE_LOG", (folder + "\\messages.log").c_str());
    EXPECT_EQ(0u, test_support::run_self("--gtest_filter=ApplicationExports.ChildRunsAWholeApplication --child "
                                         "-CFGDIR:" + folder));
    EXPECT_TRUE(GetFileAttributesA((folder + "\\test_tests_dll.cfg").c_str()) != INVALID_FILE_ATTRIBUTES);
}

}  // namespace
