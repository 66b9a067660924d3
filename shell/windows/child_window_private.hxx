// What the child window's files share among themselves.
#pragma once

#include <windows.h>

#include "shell/windows/child_window.hxx"

namespace shell {

constexpr UINT WM_SIM_MENU_CLOSED = 0x46A;
constexpr UINT WM_SIM_RECOMPUTE_BUFFER = 0x46C;
constexpr UINT WM_SIM_DOCK_TEMPORARILY = 0x475;
constexpr UINT WM_SIM_CONTEXT_MENU = 0x478;
constexpr UINT WM_SIM_VIEW_RESIZED = 0x479;
constexpr UINT WM_SIM_REUNDOCK = 0x47A;
constexpr UINT WM_SIM_SKIP_PAINT = 0x47C;
constexpr UINT WM_SIM_TOUCH_DOWN = 0x47D;
constexpr UINT WM_SIM_TOUCH_UP = 0x47E;
constexpr UINT WM_SIM_TOUCH_MOVE = 0x47F;

constexpr LONG kMinimumSize = 39;  // smallest width and height the user may give a window

// Host events (APP_EVENT_WINDOW_CLOSE is in appframe/application.h).
constexpr DWORD APP_EVENT_CONTEXT_MENU_BEFORE = 0x20002;
constexpr DWORD APP_EVENT_CONTEXT_MENU_AFTER = 0x20003;
constexpr DWORD APP_EVENT_WINDOW_DOCK = 0x20009;
constexpr DWORD APP_EVENT_WINDOW_PIN = 0x20043;

// A context-menu request deferred while the window is locked for rendering.
struct ContextMenuRequest {
    MSG mouse;
    int kind;
    void* target;
    HWND window;  // the window it was posted to
};

// The [MOUSE] multipliers, read each time an object is made.
void mouse_multipliers_read();
bool mouse_multiplier_enabled();
LONG mouse_multiplier_x();
LONG mouse_multiplier_y();

// The child window's top-left corner relative to its device's rectangle.
POINT child_position_on_device(ChildWindow* object);
// The shown overlay windows stacked with the host, bottom up.
void child_overlays_each(AWIND* host, void (*visit)(HWND overlay));
void child_overlays_composite(AWIND* host);
// The window (and, for the view host, its shown overlays) sent WM_MOVE and WM_SIZE for its place.
void child_place_resend(ChildWindow* object);
void child_overlay_resized(ChildWindow* object);
void child_restyle(ChildWindow* object);
// WM_PAINT of a child (or 3D dialog) window against its back buffer.
LRESULT child_paint(ChildWindow* object);

// Mouse, touch, hit test, drag and cursor; true when the message was handled (result set).
bool child_mouse_message(ChildWindow* object, UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result);
void child_touch(ChildWindow* object, WPARAM wparam, LPARAM lparam);
bool child_cursor_set(ChildWindow* object);
bool pen_signature_now();
void child_listener_set(MOUSE_LISTENER listener);
// The pending context-menu target of a mouse rectangle.
void child_menu_target_set(void* record, POINT point);
// The full-screen drag rule for a left press, release or mouse move at the client point.
void child_drag(ChildWindow* object, UINT message, POINT client);
// The zone of a point of the rectangle: within 4 pixels of its edges 10 to 17, elsewhere 1.
int child_drag_zone(const RECT& frame, POINT screen);
// The dragged rectangle snapped to the targets: edges within 15 pixels jump to them.
RECT child_drag_snap(const RECT& moved, int zone, const RECT* targets, int count);
// The rectangle of a drag from start by (dx, dy) in the zone; sizes stay at least 39.
bool child_drag_apply(const RECT& start, int zone, LONG dx, LONG dy, RECT* out);

// Commands and menus; child_command is true when the command was handled.
bool child_command(ChildWindow* object, WPARAM wparam);
// WM_INITMENU: fills the view window's menu only while the library's own menu build sends it for that menu.
void child_view_menu_fill_sent(ChildWindow* object, WPARAM menu);
// WM_SIM_CONTEXT_MENU: opens the request when this library queued it for the window, and frees it.
void child_context_menu_queued(ChildWindow* object, LPARAM lparam);
// Frees the requests still queued for a window that is going.
void child_context_menu_forget(HWND window);
int child_context_menus_queued();

}  // namespace shell
