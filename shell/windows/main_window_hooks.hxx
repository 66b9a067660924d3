// Registration points through which the main window reaches what is built
// elsewhere: the application state, host callbacks and application functions
// (the application object and its main loop), the menu bar, and the mouse and
// touch layer. Each point stays empty until its owner fills it; the helpers
// below allow for that (an empty state reads as 0, an empty action does nothing).
// The host's event callback is platform::host_event_proc (application_open sets it).
#pragma once

#include <windows.h>

namespace shell {

// The [MAIN] display settings that start-up reads into the application state.
enum class MainSetting { HideMenuNormal, HideMenuFullscreen, AlwaysHideMenuFullscreen, CursorAutoHide };

struct MainWindowHooks {
    // Application state.
    int (*maximized_state)() = nullptr;  // 0 window, 1 full screen, 2 maximised
    void (*set_maximized_state)(int state) = nullptr;
    BOOL (*is_busy)() = nullptr;  // exiting is read through window_hooks().is_exiting
    BOOL (*startup_complete)() = nullptr;
    BOOL (*modules_callable)() = nullptr;  // IsOkToCallModules
    void (*set_exiting)() = nullptr;
    // A [MAIN] display setting; false when the state does not hold it.
    BOOL (*setting)(MainSetting which, int* value) = nullptr;
    BOOL (*wait_shown)() = nullptr;
    LONG (*hide_countdown)() = nullptr;
    void (*set_hide_countdown)(LONG value) = nullptr;
    // Host callbacks: the close callback, and clearing the frame and event callbacks.
    void (*run_close_callback)() = nullptr;
    void (*clear_frame_and_event_callbacks)() = nullptr;
    // What the close path stops: the multimedia timer and the session notifications.
    void (*stop_multimedia_timer)() = nullptr;
    void (*unregister_session_notification)(HWND window) = nullptr;
    // Application functions.
    void (*default_size)() = nullptr;     // application_default_size
    void (*dialog_hide_all)() = nullptr;  // the modeless-dialog registry
    // Menu bar: showing it, and its keyboard handling over the main window's four state words.
    void (*menu_bar_show)(BOOL show) = nullptr;
    BOOL (*menu_bar_pretranslate)(MSG* message, DWORD* keyboard_state) = nullptr;
    // A menu command whose item was given a callback: runs it; false when the item has none.
    BOOL (*menu_command)(DWORD code) = nullptr;
    // Mouse and touch input.
    void (*mouse_poll)(int slot) = nullptr;
    void (*touch_register)(HWND window) = nullptr;
    void (*touch_unregister)(HWND window) = nullptr;
};

MainWindowHooks& main_window_hooks();

int maximized_state();
void set_maximized_state(int state);
bool application_busy();
bool startup_complete();
bool modules_callable();
void set_application_exiting();
// The setting, or fallback when the state does not hold it.
int main_setting(MainSetting which, int fallback);
bool wait_cursor_shown();
LONG hide_countdown();
void set_hide_countdown(LONG value);

// The host's event callback with (code, parameter, source type, data): non-zero
// when the host handled it; 0 (declined) without a callback.
DWORD notify_host(DWORD code, DWORD parameter, DWORD source = 0, void* data = nullptr);

}  // namespace shell
