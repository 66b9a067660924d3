// The library-wide application state: what start-up records, the host's
// callbacks, and the main loop's fields. One instance, zero at load except
// where an initial value is given.
#pragma once

#include <windows.h>

#include "appframe/application.h"

namespace shell {

struct ApplicationState {
    // Initialize's arguments.
    HINSTANCE host_instance = nullptr;
    int show_command = 0;
    DWORD run_flag = 1;
    host_message_callback message_callback = nullptr;
    DWORD first_instance = 0;

    char application_folder[MAX_PATH] = "";  // ends in "\"
    char executable_name[MAX_PATH] = "";
    char language_library_path[MAX_PATH] = "";
    char settings_file_path[MAX_PATH] = "";

    HWND main_window = nullptr;
    volatile LONG busy = 0;
    volatile LONG exiting = 0;
    LONG startup_complete = 0;
    volatile LONG modules_callable = 0;
    LONG simulation_modules_initialised = 0;
    DWORD start_callback_argument = 1;

    // [MAIN] display keys.
    int hide_menu_normal = 0;
    int hide_menu_fullscreen = 1;
    int always_hide_menu_fullscreen = 0;
    int cursor_auto_hide = 1;
    int maximized_state = 2;  // 0 window, 1 full screen, 2 maximised

    UINT timer_period = 50;
    UINT timer_id = 0;
    HMODULE session_library = nullptr;
    BOOL(WINAPI* session_register)(HWND, DWORD) = nullptr;
    BOOL(WINAPI* session_unregister)(HWND) = nullptr;
    ATOM dialog_class_atom = 0;

    // Host callbacks.
    APPOPEN callbacks{};

    // Main loop.
    LONG wait_count = 0;
    LONG wait_shown = 0;
    volatile LONG hide_countdown = 100;  // -1 hidden, 0 due, above 0 timer ticks left
    DWORD popup_menus_enabled = 1;
    DWORD block_user_input = 0;
    LONG idle_reentry = 0;
    DWORD throttle_started = 0;
    DWORD last_frame_tick = 0;
    DWORD inactive_turns = 0;
    HHOOK idle_hook = nullptr;
    volatile LONG child_size_move = 0;
};

ApplicationState& app_state();

// Exit code of a start-up that fails by ending the process at once.
constexpr UINT kAbortExitCode = 1;

// The idle step's results.
constexpr int kIdleNoFrame = 0;
constexpr int kIdleFrame = 1;
constexpr int kIdleReentered = -1;

// Main loop (run by IApplication::Run) and its pieces, used by start-up.
DWORD main_loop();
int idle_step();
LRESULT CALLBACK foreground_idle_hook(int code, WPARAM wparam, LPARAM lparam);
void CALLBACK cursor_timer_proc(UINT id, UINT message, DWORD_PTR user, DWORD_PTR, DWORD_PTR);

// The host's event callback with its four arguments; 0 without a callback.
DWORD application_notify_host_ex(DWORD code, DWORD parameter, DWORD source, void* data);

// The modeless-dialog registry: hide every registered window (main window's park),
// and free the table (shut-down).
void dialog_hide_all();
void dialog_registry_free();

// The close path of the main window: stops the multimedia timer, clears the frame and event callbacks.
void stop_multimedia_timer();
void clear_frame_and_event_callbacks();

}  // namespace shell
