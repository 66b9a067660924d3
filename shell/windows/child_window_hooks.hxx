// Registration points of the child windows for the layers that sit beside them:
// the drag-shadow window, and the mouse rectangles with their tooltips and touch
// input. Those layers fill them when the library loads (child_window_hooks_empty
// names any left empty); tests may replace them. The simulator's other modules
// are called directly. An empty point reads as 0 (or "not taken").
#pragma once

#include <windows.h>

#include "appframe/awind.h"

namespace shell {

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
};

ChildWindowHooks& child_window_hooks();
// Fills every point from the layers that provide them (done when the library loads).
void child_window_hooks_install();
// The name of the first empty point, or null when every point is filled.
const char* child_window_hooks_empty();

}  // namespace shell
