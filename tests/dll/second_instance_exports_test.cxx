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
                                           *static_cast<std::string*>(folder) + " -FLT:C:\\flights\\evening.flt");
    return 0;
}

TEST_F(SecondInstance, ChildRunsFirst) {
    if (!test_support::is_child()) GTEST_SKIP() << "runs in a child process";
    IApplication* application = start_application(APPOPEN{nullptr, nullptr, first_frame, first_event});
    ASSERT_TRUE(application);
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
