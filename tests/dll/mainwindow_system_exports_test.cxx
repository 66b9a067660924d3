// The main window after start-up in the built library, told by the system and by a
// second instance: the system menu, keys released, the mouse's activation, a move or
// size loop, display changes with a tool window left off every monitor, the session
// unlocked, a suspend request, the devices lost and restored around the application's
// deactivation, and a second instance's command line naming a scenario and a model.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <wtsapi32.h>

#include "appframe/application.h"
#include "appframe/command_line.h"
#include "appframe/main_window.h"
#include "appframe/windows.h"
#include "platform/config/command_line.hxx"
#include "standins/graphics2d/control.h"
#include "standins/graphics3d/control.h"
#include "standins/support/control.hxx"
#include "test_support/library.hxx"

namespace {

using MainWindowSystemDll = LibraryExports;

struct Event {
    DWORD code;
    DWORD parameter;
    std::string path;  // of an open-file record
};
std::vector<Event> g_events;
DWORD __stdcall record_event(DWORD code, DWORD parameter, DWORD, void*) {
    Event e{code, parameter, {}};
    if (code == APP_EVENT_OPEN_FILE && parameter) {
        const auto* record = reinterpret_cast<const APP_OPEN_FILE*>(parameter);
        e.parameter = record->type;
        e.path = record->path;
    }
    g_events.push_back(e);
    return 0;
}
int heard(DWORD code) {
    LibraryExports::pump_messages();
    return static_cast<int>(
        std::count_if(g_events.begin(), g_events.end(), [code](const Event& e) { return e.code == code; }));
}

// The switch table a second instance hands over: the given switches with their texts.
struct Given {
    DWORD index;
    const char* value;  // null: given without a value
};
std::vector<platform::SwitchRecord> switch_block(std::initializer_list<Given> given) {
    std::vector<platform::SwitchRecord> table(COMMAND_LINE_SWITCH_COUNT);
    std::memset(table.data(), 0, table.size() * sizeof table[0]);
    for (const Given& g : given) {
        table[g.index].given = 1;
        if (g.value) {
            table[g.index].has_value = 1;
            std::strncpy(reinterpret_cast<char*>(table[g.index].value), g.value, platform::kSwitchValueSize - 1);
        }
    }
    return table;
}
LRESULT hand_over(HWND main, std::vector<platform::SwitchRecord>& table) {
    COPYDATASTRUCT block{platform::kCopyDataCommandLineTag, platform::kCopyDataCommandLineBytes, table.data()};
    return SendMessageA(main, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&block));
}

TEST_F(MainWindowSystemDll, SystemMessagesAndHandOver) {
    if (!test_support::is_child()) GTEST_SKIP() << "runs in a child process";
    auto get_window = proc<IMainWindow*(__stdcall*)()>("GetMainWindow");
    auto open = proc<decltype(&app_window_open)>("app_window_open");
    auto close = proc<decltype(&app_window_close)>("app_window_close");
    auto hwnd = proc<decltype(&app_window_hwnd_get)>("app_window_hwnd_get");
    auto undock = proc<decltype(&app_window_undock)>("app_window_undock");
    auto frame_of = proc<decltype(&app_window_floathwnd_get)>("app_window_floathwnd_get");
    auto switch_exists = proc<decltype(&command_line_switch_exists)>("command_line_switch_exists");
    auto full_screen = proc<decltype(&application_fullscreen_set)>("application_fullscreen_set");
    auto modeless = proc<decltype(&dialog_show_modeless)>("dialog_show_modeless");
    ASSERT_TRUE(get_window && open && close && hwnd && undock && frame_of && switch_exists && full_screen &&
                modeless);
    IApplication* application = start_application(APPOPEN{nullptr, nullptr, exit_at_first_frame, record_event});
    ASSERT_TRUE(application);
    IMainWindow* main = get_window();
    ASSERT_NE(nullptr, main);
    HWND window = application->GetWindowHandle(0);
    SendMessageA(window, WM_ACTIVATEAPP, TRUE, 0);
    ASSERT_TRUE(main->IsActive());

    // Its own queries: the client rectangle it last saw, the focus, the shell's owner.
    RECT client{};
    main->GetClientRect(&client);
    RECT real{};
    GetClientRect(window, &real);
    EXPECT_EQ(real.right, client.right);
    EXPECT_EQ(real.bottom, client.bottom);
    main->GetClientRect(nullptr);
    main->SetFocus();
    EXPECT_EQ(window, GetFocus());
    const std::string missing = test_support::make_temp_dir("mainsys_shell") + "\\missing.none";
    EXPECT_LE(reinterpret_cast<INT_PTR>(main->ShellExecute(nullptr, "open", missing.c_str(), nullptr, nullptr,
                                                           SW_HIDE)),
              32)
        << "no such file: the shell's error";
    SHELLEXECUTEINFOA info{};
    info.cbSize = sizeof info;
    info.lpFile = missing.c_str();
    info.nShow = SW_HIDE;
    info.fMask = SEE_MASK_FLAG_NO_UI;
    EXPECT_FALSE(main->ShellExecuteEx(&info));
    EXPECT_EQ(window, info.hwnd) << "no owner given: the main window";
    EXPECT_FALSE(main->ShellExecuteEx(nullptr));

    // The system menu: the close box asks the host (with 1 only when minimised), a key menu and a screen
    // saver while active are swallowed; the window stays.
    g_events.clear();
    EXPECT_EQ(0, SendMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0));
    EXPECT_EQ(1, heard(APP_EVENT_CLOSE_REQUEST));
    EXPECT_EQ(0u, g_events.back().parameter);
    EXPECT_TRUE(IsWindow(window));
    EXPECT_EQ(0, SendMessageA(window, WM_SYSCOMMAND, SC_KEYMENU, 0));
    EXPECT_EQ(0, SendMessageA(window, WM_SYSCOMMAND, SC_SCREENSAVE, 0));
    EXPECT_EQ(0, SendMessageA(window, WM_SYSCOMMAND, SC_MONITORPOWER, 2));
    SendMessageA(window, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    EXPECT_TRUE(IsIconic(window));
    g_events.clear();
    SendMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    ASSERT_EQ(1, heard(APP_EVENT_CLOSE_REQUEST));
    EXPECT_EQ(1u, g_events.back().parameter) << "asked while minimised";
    // Activated at once after the minimise: not restored; restored by the system menu.
    SendMessageA(window, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 1), 0);
    EXPECT_TRUE(IsIconic(window)) << "within a second of the minimise";
    SendMessageA(window, WM_SYSCOMMAND, SC_RESTORE, 0);
    EXPECT_FALSE(IsIconic(window));
    SendMessageA(window, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    SendMessageA(window, WM_SYSCOMMAND, SC_RESTORE, 0);

    // A key's release goes on to the system unless a module takes it.
    EXPECT_EQ(0, SendMessageA(window, WM_KEYUP, 'A', 0xC0000001));
    standin_graphics2d_facade_consume('B');
    EXPECT_EQ(0, SendMessageA(window, WM_KEYUP, 'B', 0xC0000001));
    EXPECT_TRUE(::standin_logged("graphics2d", "HandleKey(66,0) = 1")) << "the Facade system hears the release";

    // A click on the inactive application activates it and is eaten; while active the system decides.
    SendMessageA(window, WM_ACTIVATEAPP, FALSE, 0);
    EXPECT_EQ(MA_ACTIVATEANDEAT, SendMessageA(window, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(window),
                                              MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN)));
    SendMessageA(window, WM_ACTIVATEAPP, TRUE, 0);
    EXPECT_NE(MA_ACTIVATEANDEAT, SendMessageA(window, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(window),
                                              MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN)));

    // A suspend request while active is refused; while inactive it is the system's.
    EXPECT_EQ(PWR_FAIL, SendMessageA(window, WM_POWER, PWR_SUSPENDREQUEST, 0));

    // A move or size loop: the host hears its beginning and end; the children hear of its end.
    AWIND w = child_record();
    ASSERT_EQ(0, open(&w));
    HWND child = hwnd(&w);
    g_events.clear();
    SendMessageA(window, WM_ENTERSIZEMOVE, 0, 0);
    EXPECT_EQ(1, heard(APP_EVENT_SIZEMOVE_BEGIN));
    SendMessageA(child, WM_PAINT, 0, 0);  // a child's paint is skipped during the loop
    SendMessageA(window, WM_EXITSIZEMOVE, 0, 0);
    EXPECT_EQ(1, heard(APP_EVENT_SIZEMOVE_END));
    // The system's own loop, ended at once by the Escape waiting for it.
    g_events.clear();
    PostMessageA(window, WM_KEYDOWN, VK_ESCAPE, 0);
    SendMessageA(window, WM_SYSCOMMAND, SC_MOVE, 0);
    EXPECT_GE(heard(APP_EVENT_SIZEMOVE_BEGIN), 1);
    EXPECT_GE(heard(APP_EVENT_SIZEMOVE_END), 1);

    // A tool window of the thread left off every monitor by new display settings comes back to 0, 0.
    HWND tool = CreateWindowExA(WS_EX_TOOLWINDOW, "STATIC", "tool", WS_POPUP | WS_VISIBLE, 30000, 30000, 50, 40,
                                nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    HWND kept = CreateWindowExA(WS_EX_TOOLWINDOW, "STATIC", "kept", WS_POPUP | WS_VISIBLE, 100, 100, 50, 40, nullptr,
                                nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_TRUE(tool && kept);
    SendMessageA(window, WM_DISPLAYCHANGE, 32, MAKELPARAM(1024, 768));
    RECT r{};
    GetWindowRect(tool, &r);
    EXPECT_EQ(0, r.left);
    EXPECT_EQ(0, r.top);
    GetWindowRect(kept, &r);
    EXPECT_EQ(100, r.left) << "a window still on a monitor stays";
    // Inactive: the change is taken up again as the zero message, which asks the devices for a new layout.
    SendMessageA(window, WM_ACTIVATEAPP, FALSE, 0);
    standin_log_clear();
    SendMessageA(window, WM_DISPLAYCHANGE, 32, MAKELPARAM(1024, 768));
    pump_messages();
    EXPECT_TRUE(::standin_logged("graphics2d", "RequestLayout")) << "the reposted change asks for a layout";
    DestroyWindow(tool);
    DestroyWindow(kept);

    // The session unlocked: the application is active again and its windows restyled.
    SendMessageA(window, WM_WTSSESSION_CHANGE, WTS_SESSION_UNLOCK, 0);
    EXPECT_TRUE(main->IsActive());
    EXPECT_TRUE(main->IsDesktopAvailable());
    SendMessageA(window, WM_WTSSESSION_CHANGE, WTS_SESSION_LOCK, 0);  // nothing
    EXPECT_TRUE(main->IsActive());

    // The desktop gone while the application is deactivated: the docked windows leave their device window
    // for the main window, the host hears of it once, and the devices are released until the restore.
    standin_graphics2d_desktop_set(FALSE);
    g_events.clear();
    standin_log_clear();
    SendMessageA(window, WM_ACTIVATEAPP, FALSE, 0);
    EXPECT_FALSE(main->IsActive());
    EXPECT_EQ(1, heard(APP_EVENT_APP_ACTIVATE));
    EXPECT_TRUE(::standin_logged("graphics2d", "ReleaseDevices"));
    SendMessageA(window, WM_SIM_DEVICE_RESTORE, 0, 0);  // still no desktop: pending
    standin_graphics2d_desktop_set(TRUE);
    SendMessageA(window, WM_SIM_DEVICE_RESTORE, 0, 0);  // a desktop, but inactive: still pending
    SendMessageA(window, WM_ACTIVATEAPP, TRUE, 0);
    EXPECT_TRUE(main->IsActive());
    EXPECT_EQ(child, hwnd(&w));
    standin_log_clear();
    SendMessageA(window, WM_ACTIVATE, WA_ACTIVE, 0);  // the pending restore runs
    EXPECT_TRUE(::standin_logged("graphics2d", "RequestLayout"));
    w.buffer.format = 6;
    SendMessageA(window, WM_SIM_DEVICE_RESTORE, 0, 0);  // active with a desktop: the buffers are re-made
    EXPECT_NE(nullptr, w.buffer.pixels);

    // Full screen through the application and a modeless dialog's menu mode, with an undocked window:
    // the modal level hides the floating frames and shows them again.
    AWIND floating = child_record();
    floating.rect = {300, 200, 150, 80};
    ASSERT_EQ(0, open(&floating));
    undock(&floating);
    HWND frame = frame_of(&floating);
    ASSERT_TRUE(IsWindow(frame));
    main->ShowFloatWindows();
    EXPECT_TRUE(IsWindowVisible(frame));
    main->SetModal(TRUE);
    EXPECT_FALSE(IsWindowVisible(frame)) << "hidden while modal";
    main->SetModal(FALSE);
    EXPECT_TRUE(IsWindowVisible(frame)) << "shown again";
    // Parked out of sight, the application is still visible through its floating frame.
    main->Park();
    EXPECT_TRUE(main->UpdateVisibility()) << "a floating frame on screen";
    main->RestorePlacement();
    EXPECT_EQ(0u, full_screen(1));
    EXPECT_EQ(1u, full_screen(0)) << "was in full screen";
    HWND dialog = CreateWindowExA(0, "STATIC", "dialog", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
    EXPECT_EQ(0u, modeless(dialog, TRUE));
    EXPECT_EQ(1, main->GetMode());
    modeless(dialog, FALSE);
    EXPECT_EQ(0, main->GetMode());
    DestroyWindow(dialog);
    close(&floating);

    // The default-size command with Shift held sizes the client area to 1024 x 720, and still reaches the host.
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    keys[VK_SHIFT] = 0x80;
    SetKeyboardState(keys);
    ShowWindow(window, SW_RESTORE);
    g_events.clear();
    SendMessageA(window, WM_COMMAND, MAIN_COMMAND_DEFAULT_SIZE, 0);
    keys[VK_SHIFT] = 0;
    SetKeyboardState(keys);
    GetClientRect(window, &real);
    EXPECT_EQ(1024, real.right);
    EXPECT_EQ(720, real.bottom);
    EXPECT_EQ(1, heard(MAIN_COMMAND_DEFAULT_SIZE));

    // A second instance names a scenario: the content front end is reset and the host is asked to open it,
    // without its extension; the multiplayer switches open their dialog once and are cleared.
    std::vector<platform::SwitchRecord> table = switch_block(
        {{platform::kSwitchFxml, "C:\\Missions\\Harbour.FXML"}, {platform::kSwitchMp, nullptr}});
    g_events.clear();
    standin_log_clear();
    EXPECT_EQ(1, hand_over(window, table));
    ASSERT_EQ(1, heard(APP_EVENT_OPEN_FILE_PENDING));
    auto file = std::find_if(g_events.begin(), g_events.end(), [](const Event& e) { return e.code == APP_EVENT_OPEN_FILE; });
    ASSERT_NE(g_events.end(), file);
    EXPECT_EQ(39u, file->parameter);
    EXPECT_EQ("C:\\Missions\\Harbour", file->path);
    EXPECT_EQ(SWITCH_NOT_GIVEN, switch_exists(platform::kSwitchMp));
    EXPECT_EQ(SWITCH_GIVEN_WITH_VALUE, switch_exists(platform::kSwitchFxml));
    // A model to view: in mode 1 the default view takes the model camera and the user aircraft the model;
    // in mode 2 the 3D module loads it with its texture folder. Nothing names a scenario: no file to open.
    for (int mode : {1, 2, 0}) {
        standin_graphics3d_set_model_view_mode(mode);
        table = switch_block({{platform::kSwitchMv, nullptr},
                              {platform::kSwitchModelPath, "C:\\Models\\glider.mdl"},
                              {platform::kSwitchTexturePath, "C:\\Models\\texture"}});
        g_events.clear();
        EXPECT_EQ(1, hand_over(window, table)) << mode;
        EXPECT_EQ(0, heard(APP_EVENT_OPEN_FILE)) << mode;
    }
    standin_graphics3d_set_model_view_mode(0);
    table = switch_block({{platform::kSwitchScenery, nullptr}});
    EXPECT_EQ(1, hand_over(window, table));
    // A block with an unterminated value is refused whole.
    table = switch_block({{platform::kSwitchFlt, "x"}});
    std::memset(table[platform::kSwitchFlt].value, 'x', platform::kSwitchValueSize);
    EXPECT_EQ(0, hand_over(window, table));

    // A control-panel applet starts through the main window's shell, with the main window as owner.
    auto applet = proc<decltype(&application_launch_control_panel_applet)>("application_launch_control_panel_applet");
    ASSERT_TRUE(applet);
    HANDLE process = nullptr;
    EXPECT_NE(0u, applet(nullptr, "none.cpl", SW_HIDE, FALSE, &process));
    ASSERT_NE(nullptr, process);
    TerminateProcess(process, 0);
    WaitForSingleObject(process, 10000);
    CloseHandle(process);

    close(&w);
    // An abort parks the window (its state written) and closes it; the run then ends at once.
    ShowWindow(window, SW_RESTORE);
    auto abort = proc<decltype(&application_abort)>("application_abort");
    auto int_get = proc<DWORD(__stdcall*)(const char*, const char*, DWORD*)>("configuration_int_get");
    ASSERT_TRUE(abort && int_get);
    abort();
    EXPECT_FALSE(IsWindow(window));
    DWORD maximized = 9;
    EXPECT_EQ(0u, int_get("MAIN", "Maximized", &maximized));
    EXPECT_EQ(0u, maximized) << "parked as a normal window";
    EXPECT_EQ(0u, application->Run());
    EXPECT_EQ(0u, application->Shutdown());
}

TEST_F(MainWindowSystemDll, InTheBuiltLibrary) {
    const std::string folder = test_support::make_temp_dir("mainsys_dll");
    EXPECT_EQ(0u, test_support::run_self("--gtest_filter=MainWindowSystemDll.SystemMessagesAndHandOver --child "
                                         "-CFGDIR:" + folder));
}

}  // namespace

namespace {

// What the child wrote before and after the step that must end it.
void mark(const char* text) {
    char path[MAX_PATH] = "";
    if (!GetEnvironmentVariableA("MAINSYS_MARK", path, sizeof path)) return;
    HANDLE file = CreateFileA(path, FILE_APPEND_DATA, 0, nullptr, OPEN_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(file, text, static_cast<DWORD>(std::strlen(text)), &written, nullptr);
    CloseHandle(file);
}

std::string read_mark(const std::string& path) {
    char text[64] = "";
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    DWORD read = 0;
    ReadFile(file, text, sizeof text - 1, &read, nullptr);
    CloseHandle(file);
    return std::string(text, read);
}

// The session connected to the console, or a close while a modal level is open: the process ends at once,
// with exit code 0, and nothing after the message runs.
TEST_F(MainWindowSystemDll, EndsAtOnce) {
    if (!test_support::is_child()) GTEST_SKIP() << "runs in a child process";
    IApplication* application = start_application(APPOPEN{nullptr, nullptr, exit_at_first_frame, nullptr});
    ASSERT_TRUE(application);
    HWND window = application->GetWindowHandle(0);
    char how[16] = "";
    GetEnvironmentVariableA("MAINSYS_HOW", how, sizeof how);
    mark("before");
    if (std::string(how) == "modal") {
        proc<IMainWindow*(__stdcall*)()>("GetMainWindow")()->SetModal(TRUE);
        SendMessageA(window, WM_CLOSE, 0, 0);
    } else {
        SendMessageA(window, WM_WTSSESSION_CHANGE, WTS_CONSOLE_CONNECT, 0);
    }
    mark(" after");
    EXPECT_EQ(0u, application->Shutdown());
}

TEST_F(MainWindowSystemDll, EndsAtOnceInTheBuiltLibrary) {
    for (const char* how : {"console", "modal"}) {
        const std::string folder = test_support::make_temp_dir((std::string("mainsys_end_") + how).c_str());
        const std::string marks = folder + "\\marks.txt";
        SetEnvironmentVariableA("MAINSYS_MARK", marks.c_str());
        SetEnvironmentVariableA("MAINSYS_HOW", how);
        EXPECT_EQ(0u, test_support::run_self("--gtest_filter=MainWindowSystemDll.EndsAtOnce --child -CFGDIR:" + folder))
            << how;
        EXPECT_EQ("before", read_mark(marks)) << how;
    }
    SetEnvironmentVariableA("MAINSYS_MARK", nullptr);
    SetEnvironmentVariableA("MAINSYS_HOW", nullptr);
}

}  // namespace
