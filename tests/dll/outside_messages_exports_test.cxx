// The built library after start-up, its windows taking what a second process posts to
// them: the main loop dispatches the messages, and nothing they carry is called, read as
// a record or freed, while the library's own posted event still reaches the host.
#include <algorithm>
#include <string>
#include <vector>

#include "appframe/application.h"
#include "appframe/main_window.h"
#include "appframe/menus.h"
#include "appframe/windows.h"
#include "test_support/library.hxx"

namespace {

using OutsideMessagesDll = LibraryExports;

constexpr LPARAM kWild = 0x41414141;
constexpr DWORD kOwnEvent = 0x20030;
constexpr DWORD kLastPosted = 0x6E00;  // a command the second process posts after the others

struct Event {
    DWORD code, parameter;
    void* data;
};
std::vector<Event> g_events;
DWORD __stdcall host_event(DWORD code, DWORD parameter, DWORD, void* data) {
    g_events.push_back({code, parameter, data});
    return 0;
}
bool last_posted_seen() {
    return std::any_of(g_events.begin(), g_events.end(), [](const Event& e) { return e.code == kLastPosted; });
}

// A turn of the main loop takes messages for a few milliseconds only: the run ends at the first frame
// after the last posted message came through (the posts of one process arrive in their order).
using Exit = DWORD(__stdcall*)(DWORD);
Exit g_exit = nullptr;
int g_frames = 0;
DWORD g_run_start = 0;
void __stdcall exit_after_the_posts() {
    ++g_frames;
    if (last_posted_seen() || GetTickCount() - g_run_start > 120000) g_exit(1);
}

TEST_F(OutsideMessagesDll, PostsFromAnotherProcessAfterStartUp) {
    if (!test_support::is_child()) GTEST_SKIP() << "runs in a child process";
    g_exit = proc<Exit>("application_exit");
    auto event = proc<decltype(&application_event)>("application_event");
    auto open = proc<decltype(&app_window_open)>("app_window_open");
    auto close = proc<decltype(&app_window_close)>("app_window_close");
    auto hwnd = proc<decltype(&app_window_hwnd_get)>("app_window_hwnd_get");
    ASSERT_TRUE(g_exit && event && open && close && hwnd);
    IApplication* application = start_application(APPOPEN{nullptr, nullptr, exit_after_the_posts, host_event});
    ASSERT_TRUE(application);
    HWND main = application->GetWindowHandle(0);

    AWIND w = child_record();
    ASSERT_EQ(0, open(&w));
    HWND child = hwnd(&w);
    SendMessageA(child, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(5, 5));  // the window's context menu exists
    POINT inside{20, 20};
    ClientToScreen(child, &inside);
    // A 3D dialog's window the view module made and has not tied to a record.
    HWND dialog = CreateWindowExA(0, "QVWXDLG3D", "dialog", WS_POPUP, 100, 50, 64, 32, nullptr, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
    ASSERT_TRUE(dialog);

    int payload = 0;
    event(kOwnEvent, 7, &payload);
    ASSERT_EQ(0u, test_support::post_from_second_process({
                      {main, WM_SIM_EVENT, static_cast<WPARAM>(kWild), 1},
                      {child, WM_COMMAND, MENU_DYNAMIC_ID_FIRST, kWild},
                      {main, WM_COMMAND, MENU_DYNAMIC_ID_FIRST, kWild},
                      {child, WM_NOTIFY, 0, kWild},
                      {child, WM_NCLBUTTONDOWN, HTHSCROLL, MAKELPARAM(inside.x, inside.y)},
                      {child, WM_INITMENU, 0x5000, 0},
                      {dialog, WM_SIM_RESTYLE, 0, kWild},
                      {main, WM_COMMAND, kLastPosted, 0},
                  }))
        << "posts refused by the system";
    // Messages whose parameter is a record's address cannot be posted at all: the system refuses them, so
    // the windows read such a record only when it was sent to them.
    EXPECT_EQ(4u, test_support::post_from_second_process({
                      {main, WM_DEVICECHANGE, 0x8000 /* DBT_DEVICEARRIVAL */, kWild},
                      {main, WM_WINDOWPOSCHANGED, 0, kWild},
                      {child, WM_GETMINMAXINFO, 0, kWild},
                      {main, WM_COPYDATA, 0, kWild},
                  }));
    // The main loop dispatches everything waiting; a frame after the last asks to exit. (A fault while
    // dispatching would end the run under the library's exception filter.)
    g_run_start = GetTickCount();
    EXPECT_EQ(0u, application->Run());
    EXPECT_GE(g_frames, 1) << "the run reached its frames";
    EXPECT_TRUE(last_posted_seen()) << "every post was dispatched";
    auto own = std::find_if(g_events.begin(), g_events.end(), [](const Event& e) { return e.code == kOwnEvent; });
    ASSERT_NE(g_events.end(), own);
    EXPECT_EQ(7u, own->parameter);
    EXPECT_EQ(&payload, own->data);
    for (const Event& e : g_events) EXPECT_NE(reinterpret_cast<void*>(kWild), e.data) << std::hex << e.code;
    EXPECT_EQ(nullptr, GetPropA(dialog, "SimAWind"));
    EXPECT_EQ(nullptr, FindWindowA("QVWXSHADOW", "Child Shadow"));
    close(&w);
    DestroyWindow(dialog);
    EXPECT_EQ(0u, application->Shutdown());
}

TEST_F(OutsideMessagesDll, InTheBuiltLibrary) {
    const std::string folder = test_support::make_temp_dir("outside_dll");
    SetEnvironmentVariableA("APPFRAME_MESSAGE_LOG", (folder + "\\messages.log").c_str());
    EXPECT_EQ(0u, test_support::run_self("--gtest_filter=OutsideMessagesDll.PostsFromAnotherProcessAfterStartUp "
                                         "--child -CFGDIR:" + folder));
}

}  // namespace
