#include "shell/windows/test_support/main_window_fixture.hxx"

#include <map>

#include "platform/config/command_line.hxx"
#include "platform/config/configuration.hxx"
#include "platform/files/path_hooks.hxx"
#include "platform/platform_hooks.hxx"
#include "shell/application/application_state.hxx"
#include "platform/resources/resources.hxx"
#include "shell/windows/window_hooks.hxx"
#include "standins/controls/control.h"
#include "standins/globaldata/control.h"
#include "standins/graphics2d/control.h"
#include "standins/graphics3d/control.h"
#include "standins/log/control.h"
#include "standins/managedui/control.h"
#include "standins/menurender/control.h"
#include "standins/support/control.hxx"
#include "standins/viewwindow/control.h"
#include "test_support.hxx"

namespace main_window_test {
namespace {

void call(const std::string& what) { app().calls.push_back(what); }

DWORD __stdcall record_event(DWORD code, DWORD parameter, DWORD source, void* data) {
    app().events.push_back({code, parameter, source, data});
    return app().host_answer;
}

std::map<HWND, std::vector<UINT>>& recorded() {
    static std::map<HWND, std::vector<UINT>> messages;
    return messages;
}

std::vector<std::string>& recorder_classes() {
    static std::vector<std::string> names;
    return names;
}

LRESULT CALLBACK recording_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    recorded()[window].push_back(message);
    if (message == WM_MOUSEWHEEL) return 0;  // not passed on to the parent
    return DefWindowProcA(window, message, wparam, lparam);
}

}  // namespace

FakeApplication& app() {
    static FakeApplication fake;
    return fake;
}

shell::MainWindowHooks g_saved_hooks;
shell::WindowHooks g_saved_window_hooks;

void install_fake_application() {
    g_saved_hooks = shell::main_window_hooks();
    g_saved_window_hooks = shell::window_hooks();
    app() = FakeApplication{};
    shell::MainWindowHooks& h = shell::main_window_hooks();
    h.maximized_state = [] { return app().maximized; };
    h.set_maximized_state = [](int state) { app().maximized = state; };
    h.is_busy = [] { return app().busy; };
    h.startup_complete = [] { return app().startup_complete; };
    h.modules_callable = [] { return app().modules_callable; };
    h.set_exiting = [] { app().exiting = TRUE; };
    h.setting = [](shell::MainSetting which, int* value) {
        *value = app().settings[static_cast<int>(which)];
        return TRUE;
    };
    h.wait_shown = [] { return app().wait_shown; };
    h.hide_countdown = [] { return app().hide_countdown; };
    h.set_hide_countdown = [](LONG value) { app().hide_countdown = value; };
    h.run_close_callback = [] { call("close_callback"); };
    h.clear_frame_and_event_callbacks = [] {
        call("clear_frame_and_event_callbacks");
        shell::app_state().callbacks.event_callback = nullptr;
        platform::set_host_event_proc(nullptr);
    };
    h.stop_multimedia_timer = [] { call("stop_timer"); };
    h.unregister_session_notification = [](HWND) { call("unregister_session"); };
    h.default_size = [] { call("default_size"); };
    h.dialog_hide_all = [] { call("dialog_hide_all"); };
    h.menu_bar_show = [](BOOL show) { call("menu_bar_show(" + std::to_string(show ? 1 : 0) + ")"); };
    h.menu_bar_pretranslate = [](MSG* message, DWORD* state) {
        call("menu_bar_pretranslate");
        state[0] = message->message;
        return message->message == WM_SYSKEYDOWN ? TRUE : FALSE;
    };
    h.mouse_poll = [](int slot) { call("mouse_poll(" + std::to_string(slot) + ")"); };
    h.touch_register = [](HWND) { call("touch_register"); };
    h.touch_unregister = [](HWND) { call("touch_unregister"); };
    shell::window_hooks().is_exiting = [] { return app().exiting; };
    // The window layer's points the application fills in the library: here the object answers them.
    shell::window_hooks().main_window = [] {
        shell::MainWindow* object = shell::main_window_object();
        return object ? object->window() : static_cast<HWND>(nullptr);
    };
    shell::window_hooks().main_window_set_mode = [](int kind, BOOL on) {
        if (shell::MainWindow* object = shell::main_window_object()) object->SetMode(kind, on);
    };
    // The host's event callback as application_open registers it.
    shell::app_state().callbacks.event_callback = record_event;
    platform::set_host_event_proc(record_event);
}

void remove_fake_application() {
    shell::main_window_hooks() = g_saved_hooks;
    shell::window_hooks() = g_saved_window_hooks;
    shell::app_state().callbacks.event_callback = nullptr;
    platform::set_host_event_proc(nullptr);
}

// QVWXMAIN as start-up registers it, with the test program as the host.
bool register_main_class() {
    WNDCLASSA wc{};
    wc.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
    wc.lpfnWndProc = GetMainWindowProc();
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    wc.lpszClassName = "QVWXMAIN";
    return RegisterClassA(&wc) != 0;
}

void MainWindowTest::SetUp() {
    dir_ = test_support::make_temp_dir("mainwindow");
    platform::set_application_folder(dir_.c_str());
    settings_ = dir_ + "settings.cfg";
    platform::settings_file_path_set(settings_.c_str());
    platform::language_library_default_path_set((test_support::bin_dir() + "language.dll").c_str());
    platform::language_library_load();
    standin_graphics2d_reset();
    standin_viewwindow_reset();
    standin_log_reset();
    standin_menurender_create();
    standin_globaldata_set_cursor_mode(0);
    standin_globaldata_set_user_interface_mode(0);
    standin_globaldata_set_loading_complete(TRUE);
    standin_controls_consume_input(FALSE);
    standin_controls_consume_keys(FALSE);
    standin_managedui_set_active_window(nullptr);
    standin_graphics3d_set_model_view_mode(0);
    install_fake_application();
    ASSERT_TRUE(register_main_class());
}

void MainWindowTest::TearDown() {
    standin_graphics2d_reset();
    destroy_window();
    RecordingWindows::clear();
    UnregisterClassA("QVWXMAIN", GetModuleHandleA(nullptr));
    remove_fake_application();
    const char* program[] = {"test"};
    platform::parse_command_line(1, program);
    standin_viewwindow_reset();
    platform::language_library_release();
    platform::settings_cache_clear();
    platform::settings_file_path_set(nullptr);
    platform::set_application_folder(nullptr);
}

void MainWindowTest::create_window(int width, int height) {
    window_ = CreateWindowExA(WS_EX_APPWINDOW, "QVWXMAIN", "", WS_OVERLAPPEDWINDOW, shell::kParkedPosition,
                              shell::kParkedPosition, width, height, nullptr, nullptr, GetModuleHandleA(nullptr),
                              nullptr);
    ASSERT_NE(nullptr, window_);
    ASSERT_NE(nullptr, object());
    object()->SetWindowRect(100, 100, 900, 700);
}

void MainWindowTest::create_device_manager() { ASSERT_TRUE(standin_graphics2d_create_manager(window_)); }

void MainWindowTest::show_on_screen() {
    app().maximized = shell::kMaximizedWindow;
    object()->RestorePlacement();
    pump();
}

void MainWindowTest::destroy_window() {
    if (window_ && IsWindow(window_)) DestroyWindow(window_);
    window_ = nullptr;
    pump();
}

void MainWindowTest::pump() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) continue;
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

std::vector<DWORD> MainWindowTest::event_codes() {
    std::vector<DWORD> codes;
    for (const HostEvent& e : app().events) codes.push_back(e.code);
    return codes;
}

std::string MainWindowTest::main_value(const char* key) const {
    char value[512];
    GetPrivateProfileStringA("MAIN", key, "<absent>", value, sizeof value, settings_.c_str());
    return value;
}

void MainWindowTest::write_settings(const std::string& text) const {
    ASSERT_TRUE(test_support::write_file(settings_, text));
    platform::settings_cache_clear();
}

std::vector<std::string> MainWindowTest::viewwindow_log() {
    return standin::read_texts(standin_viewwindow_log_count, standin_viewwindow_log_get);
}

std::vector<std::string> MainWindowTest::module_log(const char* module) {
    std::vector<std::string> entries;
    const std::vector<std::string> calls = standin::read_texts(standin_log_count, standin_log_get);
    const std::vector<std::string> modules = standin::read_texts(standin_log_count, standin_log_module_get);
    for (size_t i = 0; i < calls.size() && i < modules.size(); ++i) {
        if (!module || modules[i] == module) entries.push_back(calls[i]);
    }
    return entries;
}

void MainWindowTest::clear_logs() {
    standin_viewwindow_log_clear();
    standin_log_clear();
    app().events.clear();
    app().calls.clear();
}

bool MainWindowTest::contains(const std::vector<std::string>& log, const std::string& entry) {
    for (const std::string& e : log) {
        if (e == entry) return true;
    }
    return false;
}

// The recorders' classes belong to an instance of their own, so that a class of
// the same name that the library registered (QVWXFLOAT) stays as it is.
HINSTANCE recorder_instance() { return GetModuleHandleA("kernel32.dll"); }

HWND RecordingWindows::create(const char* class_name, HWND parent, DWORD style, DWORD ex_style) {
    HINSTANCE instance = recorder_instance();
    WNDCLASSA existing{};
    if (!GetClassInfoA(instance, class_name, &existing) || existing.lpfnWndProc != recording_proc) {
        WNDCLASSA wc{};
        wc.lpfnWndProc = recording_proc;
        wc.hInstance = instance;
        wc.lpszClassName = class_name;
        if (!RegisterClassA(&wc)) return nullptr;
        recorder_classes().push_back(class_name);
    }
    return CreateWindowExA(ex_style, class_name, "", style, 0, 0, 200, 150, parent, nullptr, instance, nullptr);
}

std::vector<UINT> RecordingWindows::messages(HWND window) { return recorded()[window]; }

int RecordingWindows::count(HWND window, UINT message) {
    const std::vector<UINT>& m = recorded()[window];
    return static_cast<int>(std::count(m.begin(), m.end(), message));
}

void RecordingWindows::clear_messages() {
    for (auto& entry : recorded()) entry.second.clear();
}

void RecordingWindows::clear() {
    for (auto& entry : recorded()) {
        if (IsWindow(entry.first)) DestroyWindow(entry.first);
    }
    recorded().clear();
    for (const std::string& name : recorder_classes()) UnregisterClassA(name.c_str(), recorder_instance());
    recorder_classes().clear();
}

}  // namespace main_window_test
