// A child window's own messages after start-up in the built library: its menu
// commands and close box reaching the host, its size limits, hit tests of its
// borders (none while pinned), a window without mouse input, the temporary dock
// and the undock after it, and the listener of every window's mouse messages.
#include <algorithm>
#include <string>
#include <vector>

#include "appframe/application.h"
#include "appframe/main_window.h"
#include "appframe/windows.h"
#include "test_support/library.hxx"

namespace {

using ChildMessagesDll = LibraryExports;

struct Event {
    DWORD code;
    DWORD parameter;
};
std::vector<Event> g_events;
DWORD __stdcall record_event(DWORD code, DWORD parameter, DWORD, void*) {
    g_events.push_back({code, parameter});
    return 0;
}
std::vector<MOUSEMSG> g_heard;
void __stdcall listener(MOUSEMSG message) { g_heard.push_back(message); }

// How often the host heard the event, with the window's record as its parameter where one belongs.
int heard(DWORD code, const AWIND* record) {
    LibraryExports::pump_messages();
    return static_cast<int>(std::count_if(g_events.begin(), g_events.end(), [&](const Event& e) {
        return e.code == code && (!record || e.parameter == reinterpret_cast<DWORD>(record));
    }));
}

TEST_F(ChildMessagesDll, CommandsLimitsHitTestsAndDocking) {
    if (!test_support::is_child()) GTEST_SKIP() << "runs in a child process";
    auto open = proc<decltype(&app_window_open)>("app_window_open");
    auto close = proc<decltype(&app_window_close)>("app_window_close");
    auto hwnd = proc<decltype(&app_window_hwnd_get)>("app_window_hwnd_get");
    auto order = proc<decltype(&app_window_order_get_all)>("app_window_order_get_all");
    auto is_docked = proc<decltype(&app_window_is_docked)>("app_window_is_docked");
    auto undock = proc<decltype(&app_window_undock)>("app_window_undock");
    auto reg = proc<decltype(&register_for_all_window_mouse_events)>("register_for_all_window_mouse_events");
    auto unreg = proc<decltype(&unregister_for_all_window_mouse_events)>("unregister_for_all_window_mouse_events");
    ASSERT_TRUE(open && close && hwnd && order && is_docked && undock && reg && unreg);
    IApplication* application = start_application(APPOPEN{nullptr, nullptr, exit_at_first_frame, record_event});
    ASSERT_TRUE(application);
    HWND main = application->GetWindowHandle(0);
    SetForegroundWindow(main);
    SetActiveWindow(main);

    AWIND w = child_record();
    ASSERT_EQ(0, open(&w));
    HWND child = hwnd(&w);
    ASSERT_TRUE(IsWindow(child));
    auto screen = [&](LONG x, LONG y) {
        POINT p{x, y};
        ClientToScreen(child, &p);
        return MAKELPARAM(p.x, p.y);
    };

    // Its context menu's commands and its close box reach the host with the record.
    g_events.clear();
    SendMessageA(child, WM_COMMAND, 1025, 0);
    EXPECT_EQ(1, heard(0x20009, &w)) << "dock or undock request";
    SendMessageA(child, WM_COMMAND, 1026, 0);
    EXPECT_EQ(1, heard(APP_EVENT_WINDOW_CLOSE, &w));
    SendMessageA(child, WM_COMMAND, 1027, 0);
    EXPECT_EQ(1, heard(0x20043, &w)) << "pin toggle";
    SendMessageA(child, WM_COMMAND, 5385, 0);
    EXPECT_EQ(1, heard(5385, nullptr));
    EXPECT_EQ(0, SendMessageA(child, WM_NCLBUTTONDOWN, HTCLOSE, screen(190, 5)));
    EXPECT_EQ(2, heard(APP_EVENT_WINDOW_CLOSE, &w));

    // Size limits: a user-resizable window goes down to 39 x 39; a fixed one keeps its own.
    MINMAXINFO limits{};
    SendMessageA(child, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
    EXPECT_EQ(39, limits.ptMinTrackSize.x);
    EXPECT_EQ(39, limits.ptMinTrackSize.y);
    w.flags &= ~AWIND_FLAG_RESIZABLE;
    w.min_size = {50, 60};
    w.max_size = {300, 200};
    limits = {};
    SendMessageA(child, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
    EXPECT_EQ(50, limits.ptMinTrackSize.x);
    EXPECT_EQ(60, limits.ptMinTrackSize.y);
    EXPECT_EQ(300, limits.ptMaxTrackSize.x);
    EXPECT_EQ(200, limits.ptMaxTrackSize.y);
    w.flags |= AWIND_FLAG_RESIZABLE;
    w.min_size = {};
    w.max_size = {};

    // Hit tests: borders and corners 4 pixels deep, the rest drags the window; a pinned window has no borders.
    struct Hit {
        LONG x, y;
        LRESULT code;
    };
    for (const Hit& h : {Hit{1, 50, HTLEFT}, Hit{198, 50, HTRIGHT}, Hit{100, 1, HTTOP}, Hit{100, 98, HTBOTTOM},
                         Hit{1, 1, HTTOPLEFT}, Hit{198, 98, HTBOTTOMRIGHT}, Hit{100, 50, HTCAPTION}})
        EXPECT_EQ(h.code, SendMessageA(child, WM_NCHITTEST, 0, screen(h.x, h.y))) << h.x << ", " << h.y;
    w.flags |= AWIND_FLAG_PINNED;
    for (const Hit& h : {Hit{1, 50, 0}, Hit{1, 1, 0}, Hit{198, 98, 0}}) {
        const LRESULT code = SendMessageA(child, WM_NCHITTEST, 0, screen(h.x, h.y));
        EXPECT_TRUE(code == HTCAPTION || code == HTCLIENT) << h.x << ", " << h.y << ": " << code;
    }
    w.flags &= ~AWIND_FLAG_PINNED;

    // Without mouse input a window refuses presses and a press does not bring it to the front.
    AWIND top = child_record();
    top.rect = {300, 30, 200, 100};
    ASSERT_EQ(0, open(&top));
    AWIND* first = nullptr;
    ASSERT_EQ(0, order(&first, 5, 0));
    ASSERT_EQ(&top, first);
    w.flags |= AWIND_FLAG_NO_MOUSE;
    EXPECT_EQ(-1, SendMessageA(child, WM_NCLBUTTONDOWN, HTCAPTION, screen(100, 50)));
    EXPECT_EQ(-1, SendMessageA(child, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(100, 50)));
    ASSERT_EQ(0, order(&first, 5, 0));
    EXPECT_EQ(&top, first);
    w.flags &= ~AWIND_FLAG_NO_MOUSE;
    SendMessageA(child, WM_NCLBUTTONDOWN, HTCAPTION, screen(100, 50));
    if (HWND shadow = FindWindowA("QVWXSHADOW", "Child Shadow")) SendMessageA(shadow, WM_LBUTTONUP, 0, 0);
    ASSERT_EQ(0, order(&first, 5, 0));
    EXPECT_EQ(&w, first) << "a press brings a window to the front of its layer";

    // The listener hears every window's mouse messages until it is taken away.
    EXPECT_EQ(1, reg(listener));
    g_heard.clear();
    SendMessageA(child, WM_MOUSEMOVE, 0, MAKELPARAM(12, 34));
    SendMessageA(hwnd(&top), WM_MOUSEMOVE, 0, MAKELPARAM(5, 6));
    ASSERT_EQ(2u, g_heard.size());
    EXPECT_EQ(child, g_heard[0].window);
    EXPECT_EQ(12, g_heard[0].x);
    EXPECT_EQ(34, g_heard[0].y);
    EXPECT_EQ(hwnd(&top), g_heard[1].window);
    EXPECT_EQ(1, unreg(nullptr));
    g_heard.clear();
    SendMessageA(child, WM_MOUSEMOVE, 0, MAKELPARAM(12, 34));
    EXPECT_TRUE(g_heard.empty());

    // Docked for a while and undocked again; a second undock request changes nothing.
    undock(&w);
    pump_messages();
    ASSERT_EQ(0, is_docked(&w));
    SendMessageA(child, WM_SIM_DOCK_TEMPORARILY, 0, 0);
    EXPECT_EQ(1, is_docked(&w));
    EXPECT_EQ(1, w.reundock);
    SendMessageA(child, WM_SIM_REUNDOCK, 0, 0);
    EXPECT_EQ(0, is_docked(&w));
    EXPECT_EQ(0, w.reundock);
    SendMessageA(child, WM_SIM_REUNDOCK, 0, 0);
    EXPECT_EQ(0, is_docked(&w));
    SendMessageA(child, WM_SIM_DOCK_TEMPORARILY, 0, 0);
    SendMessageA(child, WM_SIM_DOCK_TEMPORARILY, 0, 0);  // a docked window only forgets the mark
    EXPECT_EQ(1, is_docked(&w));
    EXPECT_EQ(0, w.reundock);
    SendMessageA(child, WM_SIM_REUNDOCK, 0, 0);
    EXPECT_EQ(1, is_docked(&w));

    close(&top);
    close(&w);
    EXPECT_EQ(0u, application->Run());
    EXPECT_EQ(0u, application->Shutdown());
}

TEST_F(ChildMessagesDll, InTheBuiltLibrary) {
    const std::string folder = test_support::make_temp_dir("childmsg_dll");
    EXPECT_EQ(0u, test_support::run_self(
                      "--gtest_filter=ChildMessagesDll.CommandsLimitsHitTestsAndDocking --child -CFGDIR:" + folder));
}

}  // namespace
