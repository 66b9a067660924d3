// Registration points through which the application reaches the parts that
// are built elsewhere: the main window's object, the menus, the command
// console, child windows and input, the splash window, the job scheduler and
// the VelaLink server. Each point stays empty until its owner fills it; the
// application then skips that call (an empty query reads as 0) and keeps the
// order of the steps around it.
#pragma once

#include <windows.h>

#include <shellapi.h>

namespace shell {

// The main window's object, operation by operation.
struct MainWindowSeam {
    BOOL (*exists)() = nullptr;  // the object exists
    BOOL (*is_visible)() = nullptr;
    BOOL (*is_active)() = nullptr;
    BOOL (*update_visibility)() = nullptr;
    void (*park)() = nullptr;
    void (*restore_placement)() = nullptr;
    void (*set_mode)(int kind, BOOL on) = nullptr;
    int (*get_mode)() = nullptr;
    void (*set_window_rect)(int left, int top, int right, int bottom) = nullptr;
    void (*enter_full_screen)() = nullptr;
    void (*leave_full_screen)() = nullptr;
    BOOL (*shell_execute_ex)(SHELLEXECUTEINFOA* info) = nullptr;
    BOOL (*pretranslate_message)(MSG* message) = nullptr;
    // The class procedure of QVWXMAIN; empty: the default procedure.
    WNDPROC window_proc = nullptr;
};

struct ApplicationSeams {
    MainWindowSeam main_window;
    // Menus.
    void (*menu_destroy)() = nullptr;
    void (*menu_attribute_set)(DWORD command, DWORD attribute) = nullptr;
    // Command console.
    void (*create_builtin_console_commands)() = nullptr;
    void (*shutdown_console)() = nullptr;
    // Child windows, float frames, shadow and 3D dialog, back buffers, mouse input.
    WNDPROC shadow_window_proc = nullptr;
    void (*back_buffer_table_free)() = nullptr;
    void (*mouse_poll_post)() = nullptr;
    // Splash window.
    void (*splash_create)() = nullptr;
    void (*splash_show)(BOOL show) = nullptr;
    // Job scheduler.
    void (*chain_execute_jobs)(DWORD budget) = nullptr;
    void (*job_schedulers_stop)() = nullptr;
    // VelaLink server and its add-on launcher.
    void (*server_stop)() = nullptr;
    void (*launcher_unload_all)() = nullptr;
};

ApplicationSeams& application_seams();

// The main window's object through its seam; each allows for an empty point.
bool main_window_object_exists();
bool main_window_is_visible();
bool main_window_is_active();
void main_window_update_visibility();
void main_window_park();
int main_window_mode();
void main_window_mode_set(int kind, bool on);

}  // namespace shell
