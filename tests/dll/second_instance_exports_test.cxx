// A second start of the application while one runs: it hands its command line
// to the running one and stops, and the running one opens the scenario it named.
// Both are children of this program in its prefix, each loading the built library.
#include <atomic>
#include <string>

#include "appframe/main_window.h"
#include "test_support/library.hxx"

namespace {

using SecondInstance = LibraryExports;

std::atomic<bool> g_opened{false};
std::string g_opened_path;
FILETYPE g_opened_type = 0;
std::atomic<DWORD> g_second_exit{0xFFFFFFFF};
DWORD g_frames = 0;

DWORD APPFRAME_CALL first_event(DWORD code, DWORD parameter, DWORD, void*) {
    if (code == APP_EVENT_OPEN_FILE && parameter) {
        const auto* record = reinterpret_cast<const APP_OPEN_FILE*>(static_cast<uintptr_t>(parameter));
        g_opened_path = record->path;
        g_opened_type = record->type;
        g_opened = true;
    }
    return 0;
}

// Ends the run once the second start has ended and the file was opened, or after about a minute of frames.
void APPFRAME_CALL first_frame() {
    if ((g_second_exit != 0xFFFFFFFF && g_opened) || ++g_frames > 3600 * 2)
        LibraryExports::exit_at_first_frame();
    else
        Sleep(10);
}

DWORD WINAPI start_second(void* folder) {
    g_second_exit = test_support::run_self("--gtest_filter=SecondInstance.ChildStartsSecond --child -CFGDIR:" +
                                           *static_cast<std::string*>(folder) + " -FLT:C:\\flights\\evening.flt -MV -MODELPATH:C:\\models\\glider.mdl");
    return 0;
}

TEST_F(SecondInstance, ChildRunsFirst) {
    if (!test_support::is_child()) GTEST_SKIP() << "runs in a child process";
    IApplication* application = start_application(APPOPEN{nullptr, nullptr, first_frame, first_event});
    ASSERT_TRUE(application);
    // The 3D module shows models in view mode 1: a model named by the second start goes to the default view.
    HMODULE graphics = GetModuleHandleA("graphics3d.dll");
    auto set_model_view = reinterpret_cast<void(__stdcall*)(int)>(
        reinterpret_cast<void*>(GetProcAddress(graphics, "standin_graphics3d_set_model_view_mode")));
    ASSERT_NE(nullptr, set_model_view);
    set_model_view(1);
    auto view_create = reinterpret_cast<AWIND*(__stdcall*)(const char*)>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("viewwindow.dll"), "standin_viewwindow_view_create")));
    auto default_set = reinterpret_cast<void(__stdcall*)(AWIND*)>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("viewwindow.dll"), "standin_viewwindow_default_set")));
    ASSERT_TRUE(view_create && default_set);
    default_set(view_create("model view"));
    static std::string folder = test_support::make_temp_dir("second_start");
    HANDLE thread = CreateThread(nullptr, 0, start_second, &folder, 0, nullptr);
    ASSERT_NE(nullptr, thread);
    EXPECT_EQ(0u, application->Run());
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 60000));
    CloseHandle(thread);
    EXPECT_EQ(0u, g_second_exit.load()) << "the second start saw its hand-over taken";
    EXPECT_TRUE(g_opened) << "the running application opened the scenario the second one named";
    EXPECT_EQ("C:\\flights\\evening", g_opened_path) << "made again without its extension: the record's type names it";
    EXPECT_EQ(39, g_opened_type);
    EXPECT_TRUE(standin_logged("BCA3FDD1-FB83-4BBA-8407-4922A7F0D00D")) << "the default view took the model-view camera";
    EXPECT_TRUE(standin_logged("glider.mdl")) << "the model was made the user's aircraft";
    EXPECT_EQ(0u, application->Shutdown());
}

TEST_F(SecondInstance, ChildStartsSecond) {
    if (!test_support::is_child()) GTEST_SKIP() << "runs in a child process";
    create_install_keys();
    auto get = proc<IApplication*(__stdcall*)()>("GetApplication");
    auto open = proc<DWORD(__stdcall*)(const APPOPEN*)>("application_open");
    ASSERT_TRUE(get && open);
    const APPOPEN callbacks{};
    open(&callbacks);
    EXPECT_EQ(static_cast<DWORD>(APP_STARTUP_HANDED_OVER),
              get()->Initialize(GetModuleHandleA(nullptr), SW_SHOWNORMAL, 1, nullptr, 1));
}

TEST_F(SecondInstance, HandsItsCommandLineToTheRunningOne) {
    const std::string folder = test_support::make_temp_dir("first_start");
    EXPECT_EQ(0u, test_support::run_self("--gtest_filter=SecondInstance.ChildRunsFirst --child -CFGDIR:" + folder,
                                         120000));
}

}  // namespace
