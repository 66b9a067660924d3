#include "shell/input/test_support/mouse_fixture.hxx"

#include "appframe/application.h"
#include "platform/platform_hooks.hxx"
#include "shell/application/application_seams.hxx"
#include "shell/windows/child_window.hxx"
#include "shell/windows/child_window_hooks.hxx"
#include "shell/windows/main_window_hooks.hxx"
#include "shell/windows/window_hooks.hxx"
#include "standins/menurender/control.h"
#include "standins/viewwindow/control.h"

namespace mouse_test {

std::vector<Event> g_events;
std::vector<Call> g_calls;
DWORD g_buttons = 0;
LONG g_hide = 100;

namespace {
DWORD __stdcall host_event(DWORD code, DWORD parameter, DWORD source, void* data) {
    g_events.push_back({code, parameter, source, data});
    return 1;
}
shell::MainWindowHooks g_saved_main;
shell::ChildWindowHooks g_saved_child;
shell::ApplicationSeams g_saved_seams;
}  // namespace

void __stdcall record_callback(MOUSECALLBACK* record, DWORD action) {
    g_calls.push_back({action, *record, record->message ? record->message->message : 0u});
}

MOUSERECT rect(LONG x, LONG y, LONG w, LONG h, DWORD flags, DWORD kind) {
    return MOUSERECT{kind, x, y, w - 1, h - 1, 0, 0, flags, 0, &record_callback, nullptr};
}

void MouseFixture::SetUp() {
    WindowFixture::SetUp();
    g_saved_main = shell::main_window_hooks();
    g_saved_child = shell::child_window_hooks();
    g_saved_seams = shell::application_seams();
    shell::window_hooks().child_window_proc = &shell::child_window_proc;
    shell::mouse_hooks_install();
    shell::mouse_state_reset();
    shell::input_seam().buttons = [] { return g_buttons; };
    shell::MainWindowSeam& main = shell::application_seams().main_window;
    main.exists = [] { return TRUE; };
    main.is_active = [] { return TRUE; };
    shell::main_window_hooks().hide_countdown = [] { return g_hide; };
    shell::main_window_hooks().set_hide_countdown = [](LONG value) { g_hide = value; };
    platform::set_host_event_proc(&host_event);
    g_events.clear();
    g_calls.clear();
    g_buttons = 0;
    g_hide = 100;
    g_ApplicationGlobals.swallow_rect_wheel = 0;
    standin_menurender_create();
    standin_viewwindow_log_clear();
}

void MouseFixture::TearDown() {
    WindowFixture::TearDown();
    platform::set_host_event_proc(nullptr);
    shell::input_seam().buttons = nullptr;
    shell::mouse_state_reset();
    shell::main_window_hooks() = g_saved_main;
    shell::child_window_hooks() = g_saved_child;
    shell::application_seams() = g_saved_seams;
}

AWIND* MouseFixture::open(DWORD flags) {
    AWIND* w = record(5, flags);
    w->rect = {10, 10, 200, 100};
    EXPECT_EQ(0, app_window_open(w));
    return w;
}

LRESULT MouseFixture::send(AWIND* w, UINT message, LONG x, LONG y, WPARAM wparam) {
    POINT p{x, y};
    if (message == WM_MOUSEWHEEL || (message >= WM_NCMOUSEMOVE && message <= WM_NCXBUTTONDBLCLK))
        ClientToScreen(child(w), &p);
    return SendMessageA(child(w), message, wparam, MAKELPARAM(p.x, p.y));
}

std::vector<std::string> MouseFixture::kit_log() {
    std::vector<std::string> log;
    char text[256];
    for (int i = 0, n = standin_viewwindow_log_count(); i < n; ++i) {
        standin_viewwindow_log_get(i, text, sizeof text);
        const std::string call = text;
        if (call.rfind("WindowVDK", 0) == 0 || call.rfind("window_set_override", 0) == 0) log.push_back(call);
    }
    return log;
}

std::vector<DWORD> MouseFixture::actions() const {
    std::vector<DWORD> a;
    for (const Call& c : g_calls) a.push_back(c.action);
    return a;
}

}  // namespace mouse_test
