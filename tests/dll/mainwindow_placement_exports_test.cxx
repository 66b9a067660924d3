// The main window after start-up in the built library: its modes, parking and
// restoring with the saved state, a window dragged out of sight, the modal level,
// the delayed placement and the messages it answers itself.
#include <algorithm>
#include <string>
#include <vector>

#include <dbt.h>

#include "appframe/configuration.h"
#include "appframe/main_window.h"
#include "test_support/library.hxx"

namespace {

using MainWindowDll = LibraryExports;

std::vector<DWORD> g_events;
DWORD __stdcall record_event(DWORD code, DWORD, DWORD, void*) {
    g_events.push_back(code);
    return 0;
}
bool seen(DWORD code) { return std::find(g_events.begin(), g_events.end(), code) != g_events.end(); }

RECT window_rect(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    return r;
}

TEST_F(MainWindowDll, PlacementModesAndMessages) {
    if (!test_support::is_child()) GTEST_SKIP() << "runs in a child process";
    auto get_window = proc<IMainWindow*(__stdcall*)()>("GetMainWindow");
    auto int_get = proc<decltype(&configuration_int_get)>("configuration_int_get");
    ASSERT_TRUE(get_window && int_get);
    IApplication* application = start_application(APPOPEN{nullptr, nullptr, exit_at_first_frame, record_event});
    ASSERT_TRUE(application);
    IMainWindow* main = get_window();
    ASSERT_NE(nullptr, main);
    HWND window = application->GetWindowHandle(0);
    ASSERT_TRUE(IsWindow(window));
    EXPECT_FALSE(main->IsOffscreen()) << "start-up restored the window from its parking place";

    // Menu mode nests; the modal mode falls back to it while a menu is still open; other kinds do nothing.
    struct Step {
        int kind;
        BOOL on;
        int mode;
    };
    for (const Step& s : {Step{1, TRUE, 1}, Step{1, TRUE, 1}, Step{1, FALSE, 1}, Step{2, TRUE, 2}, Step{3, TRUE, 2},
                          Step{2, FALSE, 1}, Step{1, FALSE, 0}, Step{1, FALSE, 0}, Step{2, FALSE, 0}}) {
        main->SetMode(s.kind, s.on);
        EXPECT_EQ(s.mode, main->GetMode()) << "kind " << s.kind << " on " << s.on;
    }

    // Start-up shows the window maximised (the preset state). A maximised window parks with state 2,
    // comes back maximised, and is no longer held at its parking place: a drag out of sight is undone.
    main->SetWindowRect(40, 50, 840, 650);
    DWORD maximized = 9;
    if (!IsZoomed(window)) ShowWindow(window, SW_SHOWMAXIMIZED);
    ASSERT_TRUE(IsZoomed(window));
    main->Park();
    EXPECT_TRUE(main->IsOffscreen());
    EXPECT_EQ(0u, int_get("MAIN", "Maximized", &maximized));
    EXPECT_EQ(2u, maximized);
    main->RestorePlacement();
    EXPECT_FALSE(main->IsOffscreen());
    EXPECT_TRUE(IsZoomed(window));
    SetWindowPos(window, nullptr, 20500, 100, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_FALSE(main->IsOffscreen());
    EXPECT_LT(window_rect(window).left, 20000);

    // A normal window: parked at 20000, 20000 with state 0 written; restored to the saved rectangle.
    ShowWindow(window, SW_RESTORE);
    ASSERT_FALSE(IsZoomed(window));
    main->Park();
    main->SetWindowRect(40, 50, 840, 650);
    RECT saved{};
    main->GetWindowRect(&saved);
    EXPECT_EQ((RECT{40, 50, 840, 650}.right), saved.right);
    main->RestorePlacement();
    EXPECT_EQ(40, window_rect(window).left);
    EXPECT_EQ(650, window_rect(window).bottom);
    main->Park();
    EXPECT_TRUE(main->IsOffscreen());
    EXPECT_EQ(20000, window_rect(window).left);
    EXPECT_EQ(800, window_rect(window).right - window_rect(window).left) << "parking keeps the size";
    EXPECT_EQ(0u, int_get("MAIN", "Maximized", &maximized));
    EXPECT_EQ(0u, maximized);
    main->Park();  // already parked: nothing
    EXPECT_EQ(20000, window_rect(window).left);
    main->RestorePlacement();
    EXPECT_FALSE(main->IsOffscreen());
    EXPECT_EQ(40, window_rect(window).left);
    EXPECT_EQ(50, window_rect(window).top);

    // A window dragged beyond 20000 (not parked) comes back to its rectangle at the next question.
    SetWindowPos(window, nullptr, 20500, 100, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_FALSE(main->IsOffscreen());
    EXPECT_EQ(40, window_rect(window).left);

    // The modal level disables the window, tells the host and refuses a second instance's command line.
    g_events.clear();
    main->SetModal(TRUE);
    main->SetModal(TRUE);  // a deeper level only counts
    EXPECT_TRUE(main->IsModal());
    EXPECT_EQ(2, main->GetMode());
    EXPECT_FALSE(IsWindowEnabled(window));
    COPYDATASTRUCT block{COPYDATA_COMMAND_LINE, 0, nullptr};
    EXPECT_EQ(0, SendMessageA(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&block)));
    main->SetModal(FALSE);
    EXPECT_FALSE(IsWindowEnabled(window)) << "one level is still open";
    main->SetModal(FALSE);
    pump_messages();
    EXPECT_FALSE(main->IsModal());
    EXPECT_EQ(0, main->GetMode());
    EXPECT_TRUE(IsWindowEnabled(window));
    EXPECT_EQ(1, std::count(g_events.begin(), g_events.end(), DWORD{APP_EVENT_MODAL_BEGIN}));
    EXPECT_EQ(1, std::count(g_events.begin(), g_events.end(), DWORD{APP_EVENT_MODAL_END}));

    // Full screen saves where the window lay before and after; leaving it when not in it does nothing.
    auto string_get = proc<decltype(&configuration_string_get)>("configuration_string_get");
    auto string_set = proc<decltype(&configuration_string_set)>("configuration_string_set");
    ASSERT_TRUE(string_get && string_set);
    auto location = [&](const char* key) {
        char text[200] = "";
        string_get("MAIN", key, text, sizeof text);
        return std::string(text);
    };
    string_set("MAIN", "Location", "none");
    main->LeaveFullScreen();
    EXPECT_EQ("none", location("Location"));
    main->EnterFullScreen();
    const std::string before = location("Location");
    EXPECT_EQ(0u, before.rfind("40,50,840,650,", 0)) << before << ": relative to the monitor, with its name";
    EXPECT_GT(before.size(), 14u) << before;
    EXPECT_FALSE(location("LocationFullScreen").empty());
    string_set("MAIN", "Location", "none");
    main->LeaveFullScreen();
    EXPECT_EQ(before, location("Location")) << "back at the rectangle it left";

    // Alt+Enter posts the host's full-screen command once per press, never for the key's repeats.
    auto alt_enter = [&](LPARAM extra) {
        pump_messages();
        SendMessageA(window, WM_SYSKEYDOWN, VK_RETURN, (1 << 29) | 1 | extra);
        int commands = 0;
        MSG msg;
        while (PeekMessageA(&msg, window, WM_COMMAND, WM_COMMAND, PM_REMOVE))
            if (LOWORD(msg.wParam) == MAIN_COMMAND_FULL_SCREEN) ++commands;
        return commands;
    };
    EXPECT_EQ(1, alt_enter(0));
    EXPECT_EQ(0, alt_enter(1 << 30)) << "a repeat";
    // Forced full screen: Alt+Enter only while not in full screen.
    proc<void(__stdcall*)()>("ForceFullScreen")();
    main->EnterFullScreen();
    EXPECT_EQ(0, alt_enter(0));
    main->LeaveFullScreen();
    EXPECT_EQ(1, alt_enter(0));

    // The application's activation follows WM_ACTIVATEAPP and reaches the host.
    g_events.clear();
    SendMessageA(window, WM_ACTIVATEAPP, FALSE, 0);
    EXPECT_FALSE(main->IsActive());
    SendMessageA(window, WM_ACTIVATEAPP, TRUE, 0);
    EXPECT_TRUE(main->IsActive());
    pump_messages();
    EXPECT_EQ(2, std::count(g_events.begin(), g_events.end(), DWORD{APP_EVENT_APP_ACTIVATE}));

    // Messages it answers itself: AutoPlay refused, a fault's notice, a foreign or empty block refused.
    EXPECT_EQ(1, SendMessageA(window, RegisterWindowMessageA("QueryCancelAutoPlay"), 0, 0));
    EXPECT_EQ(0, SendMessageA(window, WM_SIM_FATAL_EXCEPTION, 0, 0));
    COPYDATASTRUCT foreign{0x1234, 4, &maximized};
    EXPECT_EQ(0, SendMessageA(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&foreign)));
    COPYDATASTRUCT empty{COPYDATA_COMMAND_LINE, 0, nullptr};
    EXPECT_EQ(0, SendMessageA(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&empty)));
    COPYDATASTRUCT short_block{COPYDATA_COMMAND_LINE, 4, &maximized};
    EXPECT_EQ(0, SendMessageA(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&short_block)));

    // A media volume's arrival reaches the host; a port's arrival does not.
    g_events.clear();
    DEV_BROADCAST_VOLUME volume{sizeof volume, DBT_DEVTYP_VOLUME, 0, 0x4, DBTF_MEDIA};
    SendMessageA(window, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, reinterpret_cast<LPARAM>(&volume));
    DEV_BROADCAST_HDR net{sizeof net, DBT_DEVTYP_NET, 0};
    SendMessageA(window, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, reinterpret_cast<LPARAM>(&net));
    SendMessageA(window, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, 0);  // no record: nothing
    pump_messages();
    EXPECT_TRUE(seen(APP_EVENT_MEDIA_ARRIVAL));
    EXPECT_FALSE(seen(APP_EVENT_DEVICE_CHANGE)) << "neither a media volume nor a network raises a device change";
    DEV_BROADCAST_HDR port{sizeof port, DBT_DEVTYP_PORT, 0};
    SendMessageA(window, WM_DEVICECHANGE, DBT_DEVICEREMOVECOMPLETE, reinterpret_cast<LPARAM>(&port));
    pump_messages();
    EXPECT_TRUE(seen(APP_EVENT_DEVICE_CHANGE));

    // The delayed placement moves and sizes the window from its own thread.
    HANDLE thread = main->StartPlacementThread(60, 70, 640, 480, FALSE, FALSE, 10);
    ASSERT_NE(nullptr, thread);
    for (int i = 0; i < 1000 && window_rect(window).left != 60; ++i) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        pump_messages();
    }
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 10000));
    CloseHandle(thread);
    EXPECT_EQ(60, window_rect(window).left);
    EXPECT_EQ(70, window_rect(window).top);
    EXPECT_EQ(640, window_rect(window).right - window_rect(window).left);
    EXPECT_FALSE(IsZoomed(window));

    EXPECT_EQ(0u, application->Run());
    EXPECT_EQ(0u, application->Shutdown());
}

TEST_F(MainWindowDll, InTheBuiltLibrary) {
    const std::string folder = test_support::make_temp_dir("mainwin_dll");
    EXPECT_EQ(0u, test_support::run_self("--gtest_filter=MainWindowDll.PlacementModesAndMessages --child -CFGDIR:" +
                                         folder));
}

}  // namespace
