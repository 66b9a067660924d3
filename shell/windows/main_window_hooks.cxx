#include "shell/windows/main_window_hooks.hxx"

#include "platform/platform_hooks.hxx"

namespace shell {

MainWindowHooks& main_window_hooks() {
    static MainWindowHooks hooks;
    return hooks;
}

namespace {
bool ask(BOOL (*query)()) { return query && query(); }
}  // namespace

int maximized_state() { return main_window_hooks().maximized_state ? main_window_hooks().maximized_state() : 0; }

void set_maximized_state(int state) {
    if (main_window_hooks().set_maximized_state) main_window_hooks().set_maximized_state(state);
}

bool application_busy() { return ask(main_window_hooks().is_busy); }
bool startup_complete() { return ask(main_window_hooks().startup_complete); }
bool modules_callable() { return ask(main_window_hooks().modules_callable); }
bool wait_cursor_shown() { return ask(main_window_hooks().wait_shown); }

void set_application_exiting() {
    if (main_window_hooks().set_exiting) main_window_hooks().set_exiting();
}

int main_setting(MainSetting which, int fallback) {
    int value = fallback;
    if (main_window_hooks().setting && main_window_hooks().setting(which, &value)) return value;
    return fallback;
}

LONG hide_countdown() { return main_window_hooks().hide_countdown ? main_window_hooks().hide_countdown() : 0; }

void set_hide_countdown(LONG value) {
    if (main_window_hooks().set_hide_countdown) main_window_hooks().set_hide_countdown(value);
}

DWORD notify_host(DWORD code, DWORD parameter, DWORD source, void* data) {
    platform::HostEventProc proc = platform::host_event_proc();
    return proc ? proc(code, parameter, source, data) : 0;
}

}  // namespace shell
