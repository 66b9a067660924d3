// Registration points of the child windows for the layers beside them that tests
// replace: the drag-shadow window and the mouse rectangles. The library fills them
// when it loads. Everything else
// (captures, tooltips, touch, the simulator's other modules) is called directly.
// An empty point reads as "not taken".
#pragma once

#include <windows.h>

#include "appframe/awind.h"

namespace shell {

struct ChildWindowHooks {
    // The drag-shadow window, started by a press at a client point on a frame zone; 1 when made.
    BOOL (*shadow_drag_start)(HWND child, int x, int y, int hit_code) = nullptr;
    // Offering a message to the window's mouse rectangles; true when one took it.
    BOOL (*rectangles_route)(AWIND* window, UINT message, WPARAM wparam, LPARAM lparam, POINT client,
                             int slot) = nullptr;
};

ChildWindowHooks& child_window_hooks();
// Fills every point from the layers that provide them (done when the library loads).
void child_window_hooks_install();

}  // namespace shell
