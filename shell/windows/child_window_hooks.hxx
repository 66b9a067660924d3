// Registration points of the child windows for what is built elsewhere: the
// drag-shadow window, the mouse rectangles with their tooltips and touch input,
// and the operations of the controls, panels, global-data and menu-rendering
// modules that the library does not link yet. An empty point reads as 0 (or
// "not taken") and an empty action does nothing.
#pragma once

#include <windows.h>

#include "appframe/awind.h"

namespace shell {

// A panel's hit information: scale factors and, when present, the hit object's answer.
struct PanelHit {
    float scale_x;
    float scale_y;
    BOOL (*hit)(void* object, int x, int y);  // null: no hit object
    void* object;
};

// One point of a touch message: its slot (1 to 32), screen point and state.
struct TouchPoint {
    int slot;
    POINT screen;
    int state;  // 0 new contact, 1 moving, 2 no longer in contact
};

struct ChildWindowHooks {
    // The drag-shadow window, started by a press at a client point on a frame zone; 1 when made.
    BOOL (*shadow_drag_start)(HWND child, int x, int y, int hit_code) = nullptr;
    // Mouse rectangles: re-checking held buttons and captures of a slot (release
    // semantics when asked) and offering a message to the window's rectangles.
    void (*buttons_recheck)(AWIND* window, int slot, BOOL release) = nullptr;
    BOOL (*rectangles_route)(AWIND* window, UINT message, WPARAM wparam, LPARAM lparam, POINT client,
                             int slot) = nullptr;
    BOOL (*tooltip_help_on)() = nullptr;  // empty: on
    int (*touch_points_read)(HWND window, WPARAM wparam, LPARAM lparam, TouchPoint* points, int max) = nullptr;
    // Controls module.
    BOOL (*mouse_mode_active)() = nullptr;
    void (*mouse_controller_move)(float x, float y) = nullptr;
    void (*mouse_controller_btn_down)(int button, int zero) = nullptr;
    void (*mouse_controller_btn_up)(int button, int zero) = nullptr;
    BOOL (*mouse_controller_process_button_message)(UINT message, WPARAM wparam, LPARAM lparam) = nullptr;
    // Panels module: the panel record of a window.
    BOOL (*get_panel_wnd)(AWIND* window, PanelHit* panel) = nullptr;
    // Global-data module: the mouse-captured value and whether hits pass through see-through pixels.
    int (*mouse_captured)() = nullptr;
    BOOL (*hits_pass_through)() = nullptr;
    // Menu-rendering module.
    BOOL (*menu_is_open)() = nullptr;
    void (*menu_focus_changed)(AWIND* window) = nullptr;
    void (*menu_open_state_reset)() = nullptr;
    void (*context_menu_position_set)(int x, int y) = nullptr;
    void (*open_facade_context_menu)(AWIND* owner) = nullptr;
    void (*focus_facade_menu)(int focus, AWIND* owner) = nullptr;
    void (*set_context_menu_window)(AWIND* window) = nullptr;
    BOOL (*menu_bar_shown)() = nullptr;
};

ChildWindowHooks& child_window_hooks();

}  // namespace shell
