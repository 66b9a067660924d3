// Registration points through which the window layer reaches what is built
// elsewhere: the application object and main window, the window procedures of
// the child, float-frame and 3D-dialog classes and the mouse rectangles. Each point stays null until its owner
// fills it; callers go through the helpers below, which allow for that.
#pragma once

#include <windows.h>

#include "appframe/awind.h"

namespace shell {

struct WindowHooks {
    // Application state and the main window.
    HWND (*main_window)() = nullptr;
    HINSTANCE (*host_instance)() = nullptr;
    BOOL (*is_exiting)() = nullptr;
    BOOL (*main_window_in_size_move)() = nullptr;
    void (*main_window_set_mode)(int kind, BOOL on) = nullptr;
    DWORD (*error_message)(DWORD id, const char* text, DWORD flags) = nullptr;  // ErrorMsgEx
    // Class procedures; an empty point leaves the class to the default procedure.
    WNDPROC child_window_proc = nullptr;
    WNDPROC float_frame_proc = nullptr;
    WNDPROC dialog3d_proc = nullptr;
    // The mouse layer forgets a closing window as its tooltip context.
    void (*mouse_window_closing)(AWIND* window) = nullptr;
};

WindowHooks& window_hooks();

HWND main_window();
HINSTANCE host_instance();
bool application_exiting();
bool main_window_in_size_move();
void main_window_set_mode(int kind, bool on);
void error_message(DWORD id);
// The menu-rendering module's DrawMenus, after a window was drawn.
void draw_menus(AWIND* window);
// The scenario module's Scenario_MergeSaving: true while it saves.
bool scenario_merge_saving();

}  // namespace shell
