// The small application functions the other modules call, each through the
// built library's exports in a started application: events to the host, full
// screen and the default size, date, the application's id, popup menus, key
// messages, input blocking, modeless dialogs, web-address parameters, hex text,
// messages to the user and the abort path.
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "appframe/application.h"
#include "appframe/main_window.h"
#include "appframe/memory.h"
#include "appframe/resources.h"
#include "appframe/windows.h"
#include "test_support/library.hxx"

namespace {

using ApplicationFunctions = LibraryExports;

struct Event {
    DWORD code, parameter, source;
    void* data;
};
std::vector<Event> g_events;
DWORD APPFRAME_CALL record_event(DWORD code, DWORD parameter, DWORD source, void* data) {
    g_events.push_back({code, parameter, source, data});
    return code >= 0x30000 && code < 0x30010 ? 1 : 0;  // the test's own commands are handled
}
bool seen(DWORD code, DWORD parameter, DWORD source, void* data) {
    for (const Event& e : g_events)
        if (e.code == code && e.parameter == parameter && e.source == source && e.data == data) return true;
    return false;
}

struct Message {
    DWORD id;
    std::string text;
    UINT flags;
};
std::vector<Message> g_messages;
int APPFRAME_CALL record_message(DWORD id, const char* text, const char*, UINT flags, DWORD icon, HMODULE) {
    g_messages.push_back({id, text ? text : "", flags});
    return icon == 101 ? IDOK : IDCANCEL;
}

TEST_F(ApplicationFunctions, ChildCallsThemInAStartedApplication) {
    if (!test_support::is_child()) GTEST_SKIP() << "runs in a child process";
    create_install_keys();
    auto get = proc<IApplication*(__stdcall*)()>("GetApplication");
    auto open = proc<decltype(&application_open)>("application_open");
    auto close = proc<decltype(&application_close)>("application_close");
    auto event_source = proc<decltype(&application_event_source)>("application_event_source");
    auto event_immediate = proc<decltype(&application_event_immediate)>("application_event_immediate");
    auto source_immediate = proc<decltype(&application_event_source_immediate)>("application_event_source_immediate");
    auto full_screen = proc<decltype(&application_fullscreen_set)>("application_fullscreen_set");
    auto default_size = proc<decltype(&application_default_size)>("application_default_size");
    auto date_time = proc<decltype(&application_date_time_get)>("application_date_time_get");
    auto guid = proc<decltype(&application_guid_get)>("application_guid_get");
    auto enable_popups = proc<decltype(&application_enable_popup_menus)>("application_enable_popup_menus");
    auto popups = proc<decltype(&application_get_popup_menus_enabled)>("application_get_popup_menus_enabled");
    auto key_message = proc<decltype(&application_process_key_message)>("application_process_key_message");
    auto modules_callable = proc<decltype(&IsOkToCallModules)>("IsOkToCallModules");
    auto block_set = proc<decltype(&BlockUserInputSet)>("BlockUserInputSet");
    auto block_get = proc<decltype(&BlockUserInputGet)>("BlockUserInputGet");
    auto decorations = proc<decltype(&WindowDecorationsEnabled)>("WindowDecorationsEnabled");
    auto error_message = proc<decltype(&ErrorMsgEx)>("ErrorMsgEx");
    auto error_text = proc<decltype(&ErrorMsgExStr)>("ErrorMsgExStr");
    auto abort = proc<decltype(&application_abort)>("application_abort");
    ASSERT_TRUE(get && open && close && event_source && event_immediate && source_immediate && full_screen &&
                default_size && date_time && guid && enable_popups && popups && key_message && modules_callable &&
                block_set && block_get && decorations && error_message && error_text && abort);
    IApplication* application = get();
    const APPOPEN callbacks{nullptr, nullptr, nullptr, record_event};
    ASSERT_EQ(1u, open(&callbacks));
    // The host asks for the scenario start-up dialog through the exported globals.
    auto* globals = proc<GLOBAL*>("g_ApplicationGlobals");
    ASSERT_NE(nullptr, globals);
    globals->startup_dialog = 1;
    ASSERT_EQ(0u, application->Initialize(GetModuleHandleA(nullptr), SW_SHOWNORMAL, 1, record_message, 1));
    globals->startup_dialog = 0;
    EXPECT_TRUE(standin_logged("OpenScenarioStartupDialog(1)")) << "start-up ran the dialog of the interface module";
    HWND window = application->GetWindowHandle(0);
    ASSERT_TRUE(IsWindow(window));
    EXPECT_EQ(1u, close());
    EXPECT_TRUE(modules_callable()) << "start-up is over";

    // Events reach the host: posted ones when the messages are dispatched, with their source and data.
    g_events.clear();
    static int payload = 5;
    EXPECT_EQ(0u, event_source(0x30001, 7, 3, &payload));
    EXPECT_EQ(0u, event_source(0x30002, 8, 4, nullptr));
    EXPECT_FALSE(seen(0x30001, 7, 3, &payload)) << "posted, not yet dispatched";
    pump_messages();
    EXPECT_TRUE(seen(0x30001, 7, 3, &payload));
    EXPECT_TRUE(seen(0x30002, 8, 4, nullptr));
    EXPECT_EQ(0u, event_immediate(0x30003, 9));
    EXPECT_TRUE(seen(0x30003, 9, 0, nullptr)) << "sent at once";
    EXPECT_EQ(0u, source_immediate(0x30004, 10, 6));
    EXPECT_TRUE(seen(0x30004, 10, 6, nullptr));

    // Full screen and back; each call answers the state before it.
    EXPECT_EQ(0u, full_screen(1));
    pump_messages();
    EXPECT_EQ(1u, full_screen(0));
    pump_messages();
    EXPECT_EQ(0u, full_screen(0));
    // The default size: a client area of 1024 x 720.
    ShowWindow(window, SW_RESTORE);
    EXPECT_EQ(0u, default_size());
    pump_messages();
    RECT client{};
    GetClientRect(window, &client);
    EXPECT_EQ(1024, client.right - client.left);
    EXPECT_EQ(720, client.bottom - client.top);

    DATETIME now{};
    SYSTEMTIME local;
    GetLocalTime(&local);
    EXPECT_EQ(0u, date_time(&now));
    EXPECT_EQ(local.wYear, now.year);
    EXPECT_EQ(local.wMonth, now.month);
    EXPECT_EQ(0u, date_time(nullptr));
    constexpr GUID kId = {0xD5ED99ED, 0x4561, 0x4518, {0x86, 0xBA, 0xF3, 0xC3, 0xCF, 0xBF, 0x7F, 0x5C}};
    ASSERT_NE(nullptr, guid());
    EXPECT_TRUE(IsEqualGUID(kId, *guid()));

    enable_popups(0);
    EXPECT_EQ(0u, popups());
    enable_popups(1);
    EXPECT_EQ(1u, popups());

    // Key messages go to the main window's procedure; anything else is refused with 0.
    // Alt+Enter given as a key message reaches the host as its full-screen command, as typed into the window.
    EXPECT_EQ(0, key_message(WM_MOUSEMOVE, 0, 0));
    g_events.clear();
    key_message(WM_SYSKEYDOWN, VK_RETURN, 1 << 29);
    pump_messages();
    EXPECT_TRUE(seen(MAIN_COMMAND_FULL_SCREEN, 0, 0, nullptr));
    g_events.clear();
    key_message(WM_SYSKEYDOWN, VK_RETURN, (1 << 29) | (1 << 30));  // a repeat: nothing
    pump_messages();
    EXPECT_FALSE(seen(MAIN_COMMAND_FULL_SCREEN, 0, 0, nullptr));

    // Input blocking answers the state before; without a multiplayer session the windows keep their decorations.
    EXPECT_EQ(0u, block_set(1));
    EXPECT_EQ(1u, block_get());
    EXPECT_EQ(1u, block_set(0));
    EXPECT_EQ(0u, block_get());
    EXPECT_TRUE(decorations());

    // Messages: through the host's message function, and a box of the library's own (logged here).
    g_messages.clear();
    EXPECT_EQ(IDOK, error_message(15, nullptr, MB_OK));
    EXPECT_EQ(IDOK, error_message(0, "plain text", MB_OKCANCEL));
    ASSERT_EQ(2u, g_messages.size());
    EXPECT_EQ(15u, g_messages[0].id);
    EXPECT_EQ("plain text", g_messages[1].text);
    EXPECT_EQ(IDNO, error_text("Save first?", MB_YESNO | MB_DEFBUTTON2));
    EXPECT_EQ(IDYES, error_text("Save now?", MB_YESNO));
    EXPECT_EQ(IDOK, error_text(nullptr, MB_OK));
    char log_path[MAX_PATH] = "";
    GetEnvironmentVariableA("APPFRAME_MESSAGE_LOG", log_path, sizeof log_path);
    const std::string log = test_support::read_file(log_path);
    EXPECT_NE(std::string::npos, log.find("Save first? (type 0x"));
    EXPECT_NE(std::string::npos, log.find("Save now?"));

    // A display device that needs the menu mode puts the main window in it when the layers are drawn, and
    // takes it out once it no longer does.
    auto enumerate_layers = proc<decltype(&app_window_enumerate_layers)>("app_window_enumerate_layers");
    auto main_window = proc<decltype(&GetMainWindow)>("GetMainWindow");
    auto device_set = reinterpret_cast<BOOL(__stdcall*)(int, int, int)>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("graphics2d.dll"), "standin_graphics2d_device_set")));
    ASSERT_TRUE(enumerate_layers && main_window && device_set);
    constexpr int kNeedsMenuMode = 3;  // the 2D stand-in's device property
    ASSERT_TRUE(device_set(0, kNeedsMenuMode, 1));
    enumerate_layers(nullptr, nullptr, WINDOW_TYPE_VIEW3D);
    EXPECT_EQ(1, main_window()->GetMode());
    ASSERT_TRUE(device_set(0, kNeedsMenuMode, 0));
    enumerate_layers(nullptr, nullptr, WINDOW_TYPE_VIEW3D);
    EXPECT_EQ(0, main_window()->GetMode());

    // A resource library named by the module: found in the application's resource folder, its strings then
    // found among the library's, in a block of the library's own; forgotten again.
    auto register_file = proc<decltype(&resource_file_register)>("resource_file_register");
    auto unregister_file = proc<decltype(&resource_file_unregister)>("resource_file_unregister");
    auto string_alloc = proc<decltype(&resource_string_get_alloc)>("resource_string_get_alloc");
    auto library_free = proc<decltype(&memory_free)>("memory_free");
    ASSERT_TRUE(register_file && unregister_file && string_alloc && library_free);
    char* text = reinterpret_cast<char*>(1);
    EXPECT_EQ(0u, string_alloc(60001, &text));
    EXPECT_EQ(nullptr, text) << "no library has the string yet";
    HMODULE overlay = nullptr;
    ASSERT_EQ(0u, register_file("overlay_a", &overlay));
    ASSERT_NE(nullptr, overlay);
    EXPECT_EQ(9u, string_alloc(60001, &text));
    ASSERT_NE(nullptr, text);
    EXPECT_STREQ("only in A", text);
    EXPECT_EQ(0u, library_free(reinterpret_cast<void**>(&text)));
    EXPECT_EQ(0u, string_alloc(60001, nullptr));
    EXPECT_EQ(0u, unregister_file(overlay));
    EXPECT_EQ(0u, string_alloc(60001, &text));
    HMODULE none = reinterpret_cast<HMODULE>(1);
    EXPECT_EQ(APPFRAME_FAIL, register_file("no_such_overlay", &none));
    EXPECT_EQ(nullptr, none);
    EXPECT_EQ(APPFRAME_FAIL, register_file(nullptr, nullptr));

    // The abort: the window closes and the run ends.
    EXPECT_EQ(1u, abort());
    EXPECT_EQ(0u, application->Run());
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(0u, application->Shutdown());
}

TEST_F(ApplicationFunctions, InAStartedApplication) {
    const std::string folder = test_support::make_temp_dir("app_functions");
    SetEnvironmentVariableA("APPFRAME_MESSAGE_LOG", (folder + "messages.log").c_str());
    EXPECT_EQ(0u, test_support::run_self(
                      "--gtest_filter=ApplicationFunctions.ChildCallsThemInAStartedApplication --child -CFGDIR:" +
                      folder));
    SetEnvironmentVariableA("APPFRAME_MESSAGE_LOG", nullptr);
    const std::string log = test_support::read_file(folder + "messages.log");
    EXPECT_NE(std::string::npos, log.find("Save first?")) << "the library's own boxes were logged";
}

// What needs no start-up: hex text, the web-address parameters, the timer functions and modeless dialogs.
TEST_F(ApplicationFunctions, HexTextAndWebAddressParameters) {
    auto to_blob = proc<decltype(&ascii_to_blob)>("ascii_to_blob");
    auto to_ascii = proc<decltype(&blob_to_ascii)>("blob_to_ascii");
    auto url = proc<decltype(&application_url_parameters_get)>("application_url_parameters_get");
    auto timer_register_ = proc<decltype(&timer_register)>("timer_register");
    auto timer_start_ = proc<decltype(&timer_start)>("timer_start");
    auto timer_stop_ = proc<decltype(&timer_stop)>("timer_stop");
    auto tickrate = proc<decltype(&timer_tickrate)>("timer_tickrate");
    ASSERT_TRUE(to_blob && to_ascii && url && timer_register_ && timer_start_ && timer_stop_ && tickrate);

    struct Hex {
        const char* text;
        int count;
        DWORD result;
        std::vector<BYTE> bytes;
    };
    for (const Hex& h : {Hex{"00FF7A", 3, APPFRAME_OK, {0x00, 0xFF, 0x7A}}, Hex{"0a", 1, APPFRAME_FAIL, {}},
                         Hex{"G0", 1, APPFRAME_FAIL, {}}, Hex{"", 0, APPFRAME_OK, {}}}) {
        BYTE bytes[4] = {};
        EXPECT_EQ(h.result, to_blob(h.text, bytes, h.count)) << h.text;
        if (h.result == APPFRAME_OK) {
            EXPECT_EQ(0, std::memcmp(h.bytes.data(), bytes, h.bytes.size())) << h.text;
        }
    }
    const BYTE bytes[] = {0x01, 0xAB, 0xF0};
    char text[8] = "xxxxxxx";
    EXPECT_EQ(APPFRAME_OK, to_ascii(bytes, 3, text));
    EXPECT_STREQ("01ABF0", text);
    EXPECT_EQ(APPFRAME_OK, to_ascii(bytes, 0, text));
    EXPECT_STREQ("", text);

    // The parameters: the context only for a known one, the window's size only for a window.
    HWND window = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 300, 200, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, window);
    char parameters[512] = "";
    EXPECT_EQ(S_OK, url(window, 0x0102, parameters, sizeof parameters));
    const std::string with = parameters;
    EXPECT_EQ(0u, with.find("?product=Velatrix v3&ver=3.00&bld=3.00&contextID=0102&cx=300&cy=200&lcid=")) << with;
    TIME_ZONE_INFORMATION zone{};
    const DWORD zone_kind = GetTimeZoneInformation(&zone);
    const bool daylight = zone_kind == TIME_ZONE_ID_STANDARD || zone_kind == TIME_ZONE_ID_DAYLIGHT;
    EXPECT_EQ(daylight, with.find("&tbias=" + std::to_string(zone.Bias)) != std::string::npos)
        << with << ": the bias only in a zone with daylight saving";
    parameters[0] = '\0';
    EXPECT_EQ(S_OK, url(nullptr, 0x0305, parameters, sizeof parameters));
    EXPECT_EQ(std::string::npos, std::string(parameters).find("contextID")) << parameters;
    EXPECT_EQ(std::string::npos, std::string(parameters).find("cx=")) << parameters;
    char small[20] = "";
    EXPECT_TRUE(FAILED(url(window, 0, small, sizeof small))) << "a buffer too small is refused";
    EXPECT_LT(std::strlen(small), sizeof small);
    DestroyWindow(window);

    // The timer functions keep no timers: they do nothing and count in whole units.
    int timer = 0;
    timer_register_(&timer, 10);
    timer_start_(&timer);
    timer_stop_(&timer);
    EXPECT_EQ(0, timer);
    EXPECT_EQ(1ull, tickrate());
}

TEST_F(ApplicationFunctions, ModelessDialogsAreOfferedTheMessages) {
    auto show = proc<decltype(&dialog_show_modeless)>("dialog_show_modeless");
    auto pretranslate = proc<decltype(&dialog_pretranslate_message)>("dialog_pretranslate_message");
    ASSERT_TRUE(show && pretranslate);
    HWND dialog = CreateWindowExA(0, "#32770", "dialog", WS_POPUP, 0, 0, 200, 100, nullptr, nullptr, nullptr, nullptr);
    HWND other = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(dialog && other);
    EXPECT_EQ(0u, show(dialog, TRUE));
    EXPECT_TRUE(IsWindowVisible(dialog));
    MSG to_dialog{dialog, WM_KEYDOWN, VK_TAB, 0, 0, {}};
    MSG to_other{other, WM_KEYDOWN, VK_TAB, 0, 0, {}};
    EXPECT_TRUE(pretranslate(&to_dialog)) << "the dialog's own message is its to take";
    EXPECT_FALSE(pretranslate(&to_other));
    EXPECT_EQ(0u, show(dialog, FALSE));
    EXPECT_FALSE(IsWindowVisible(dialog));
    EXPECT_FALSE(pretranslate(&to_dialog)) << "a hidden dialog is no longer offered messages";

    // A registered dialog that was destroyed is dropped when next asked.
    EXPECT_EQ(0u, show(dialog, TRUE));
    DestroyWindow(dialog);
    EXPECT_FALSE(pretranslate(&to_other));
    DestroyWindow(other);
}

}  // namespace

namespace {

using ControlPanelApplet = LibraryExports;

// The applet runs in a process of its own through the system's rundll32; a missing one ends it at once.
TEST_F(ControlPanelApplet, IsStartedThroughTheSystemAndWaitedFor) {
    auto launch = proc<decltype(&application_launch_control_panel_applet)>("application_launch_control_panel_applet");
    ASSERT_NE(nullptr, launch);
    HANDLE process = nullptr;
    ASSERT_NE(0u, launch(nullptr, "no_such_applet.cpl", SW_HIDE, FALSE, &process));
    ASSERT_NE(nullptr, process);
    const DWORD waited = WaitForSingleObject(process, 60000);
    if (waited != WAIT_OBJECT_0) TerminateProcess(process, 1);  // this test's own child
    EXPECT_EQ(WAIT_OBJECT_0, waited) << "rundll32 ended";
    CloseHandle(process);
    if (waited != WAIT_OBJECT_0) return;
    // Waited for: paint messages go on being dispatched until it ends.
    EXPECT_NE(0u, launch(nullptr, "no_such_applet.cpl", SW_HIDE, TRUE, nullptr));
}

}  // namespace

namespace {

using ModalLoops = LibraryExports;

std::atomic<int> g_loop_frames{0};
void APPFRAME_CALL count_loop_frame() { ++g_loop_frames; }

// Ends the move loop as the keyboard does: Enter, then Escape, then a cancel of the mode, a second apart.
DWORD WINAPI end_move_loop(void* child) {
    HWND window = static_cast<HWND>(child);
    Sleep(500);
    PostMessageA(window, WM_KEYDOWN, VK_RETURN, 1);
    for (int i = 0; i < 10 && GetCapture() == window; ++i) Sleep(100);
    Sleep(1000);
    PostMessageA(window, WM_KEYDOWN, VK_ESCAPE, 1);
    Sleep(1000);
    PostMessageA(window, WM_CANCELMODE, 0, 0);
    return 0;
}

TEST_F(ModalLoops, ChildFramesGoOnWhileAChildWindowIsMoved) {
    if (!test_support::is_child()) GTEST_SKIP() << "runs in a child process";
    auto open = proc<decltype(&app_window_open)>("app_window_open");
    auto close = proc<decltype(&app_window_close)>("app_window_close");
    auto hwnd = proc<decltype(&app_window_hwnd_get)>("app_window_hwnd_get");
    ASSERT_TRUE(open && close && hwnd);
    IApplication* application = start_application(APPOPEN{nullptr, nullptr, count_loop_frame, nullptr});
    ASSERT_TRUE(application);
    AWIND w = child_record();
    w.title = "moved";
    ASSERT_EQ(0, open(&w));
    HWND child = hwnd(&w);
    ASSERT_TRUE(IsWindow(child));
    HANDLE ender = CreateThread(nullptr, 0, end_move_loop, child, 0, nullptr);
    ASSERT_NE(nullptr, ender);
    g_loop_frames = 0;
    SendMessageA(child, WM_SYSCOMMAND, SC_MOVE, 0);  // the keyboard's move: a modal loop of the system's
    const int during = g_loop_frames;
    WaitForSingleObject(ender, 10000);
    CloseHandle(ender);
    EXPECT_GT(during, 0) << "the idle step ran inside the loop";
    close(&w);
    proc<decltype(&application_exit)>("application_exit")(1);
    EXPECT_EQ(0u, application->Run());
    EXPECT_EQ(0u, application->Shutdown());
}

TEST_F(ModalLoops, InAStartedApplication) {
    const std::string folder = test_support::make_temp_dir("modal_loops");
    EXPECT_EQ(0u, test_support::run_self("--gtest_filter=ModalLoops.ChildFramesGoOnWhileAChildWindowIsMoved --child "
                                         "-CFGDIR:" + folder));
}

}  // namespace

namespace {

using SavedPlacement = LibraryExports;

// Starts with the settings file as the parent left it and reports where the window's normal rectangle is.
TEST_F(SavedPlacement, ChildStartsWhereTheSettingsSay) {
    if (!test_support::is_child()) GTEST_SKIP() << "runs in a child process";
    IApplication* application = start_application(APPOPEN{nullptr, nullptr, exit_at_first_frame, nullptr});
    ASSERT_TRUE(application);
    WINDOWPLACEMENT placement{};
    placement.length = sizeof placement;
    ASSERT_TRUE(GetWindowPlacement(application->GetWindowHandle(0), &placement));
    const RECT& r = placement.rcNormalPosition;
    char report[MAX_PATH] = "";
    GetEnvironmentVariableA("PLACEMENT_REPORT", report, sizeof report);
    test_support::write_file(report, std::to_string(r.left) + "," + std::to_string(r.top) + "," +
                                         std::to_string(r.right - r.left) + "," + std::to_string(r.bottom - r.top));
    EXPECT_EQ(0u, application->Run());
    EXPECT_EQ(0u, application->Shutdown());
}

// A saved place on the monitor it names is taken; one off every monitor gives the default place.
TEST_F(SavedPlacement, AWindowSavedOffEveryMonitorComesBackOnOne) {
    MONITORINFOEXA monitor{};
    monitor.cbSize = sizeof monitor;
    ASSERT_TRUE(GetMonitorInfoA(MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY), &monitor));
    struct Saved {
        const char* what;
        std::string location;
        bool kept;
    };
    const std::string device = monitor.szDevice;
    for (const Saved& s : {Saved{"on the monitor", "30,40,830,640," + device, true},
                           Saved{"off every monitor", "40000,40000,40800,40600," + device, false}}) {
        const std::string folder = test_support::make_temp_dir("saved_placement");
        const std::string report = folder + "placement.txt";
        ASSERT_TRUE(test_support::write_file(folder + "test_tests_dll.cfg", "[MAIN]\r\nLocation=" + s.location + "\r\n"));
        SetEnvironmentVariableA("PLACEMENT_REPORT", report.c_str());
        EXPECT_EQ(0u, test_support::run_self(
                          "--gtest_filter=SavedPlacement.ChildStartsWhereTheSettingsSay --child -CFGDIR:" + folder))
            << s.what;
        const std::string placed = test_support::read_file(report);
        const std::string expected = std::to_string(monitor.rcWork.left + 30) + "," +
                                     std::to_string(monitor.rcWork.top + 40) + ",800,600";
        EXPECT_EQ(s.kept, placed == expected) << s.what << ": " << placed;
        if (!s.kept) {
            int left = 0, top = 0;
            std::sscanf(placed.c_str(), "%d,%d", &left, &top);
            EXPECT_LT(left, monitor.rcMonitor.right) << s.what << ": " << placed;
            EXPECT_LT(top, monitor.rcMonitor.bottom) << s.what << ": " << placed;
        }
    }
    SetEnvironmentVariableA("PLACEMENT_REPORT", nullptr);
}

}  // namespace
