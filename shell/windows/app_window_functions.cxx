// The window functions on an open record: docking, text, handles, placement,
// and the re-parenting and wheel helpers.
#include "appframe/windows.h"
#include "modules/graphics2d.h"
#include "shell/windows/awind_data.hxx"
#include "shell/windows/window_classes.hxx"
#include "shell/windows/window_hooks.hxx"
#include "shell/windows/window_messages.hxx"

namespace shell {
namespace {

HWND child_of(const AWIND* window) {
    const AWINDDATA* data = window ? data_of(window) : nullptr;
    return data ? data->child : nullptr;
}

void restyle(AWIND* window) { SendMessageA(child_of(window), WM_SIM_RESTYLE, 0, 0); }

// The window the user sees: the frame while undocked, else the child.
HWND placed_window(const AWIND* window) {
    const AWINDDATA* data = data_of(window);
    if (!data) return nullptr;
    return (window->flags & AWIND_FLAG_UNDOCKED) ? data->frame : data->child;
}

}  // namespace
}  // namespace shell

using namespace shell;

APPFRAME_API void APPFRAME_CALL app_window_dock(AWIND* window) {
    if (!window || !(window->flags & AWIND_FLAG_UNDOCKED)) return;
    window->flags &= ~AWIND_FLAG_UNDOCKED;
    restyle(window);
}

APPFRAME_API void APPFRAME_CALL app_window_undock(AWIND* window) {
    if (!window || (window->flags & AWIND_FLAG_UNDOCKED)) return;
    window->flags |= AWIND_FLAG_UNDOCKED;
    restyle(window);
}

APPFRAME_API int APPFRAME_CALL app_window_is_docked(AWIND* window) {
    return window && !(window->flags & AWIND_FLAG_UNDOCKED) ? 1 : 0;
}

APPFRAME_API void APPFRAME_CALL app_window_set(AWIND* window) {
    if (!window || application_exiting() || !GetDisplayDeviceManager()) return;
    restyle(window);
    SetWindowTextA(child_of(window), window->title);
}

APPFRAME_API void APPFRAME_CALL app_window_set_text(AWIND* window) {
    AWINDDATA* data = window ? data_of(window) : nullptr;
    if (!data || scenario_merge_saving()) return;
    SetWindowTextA(data->child, window->title);
    if (data->frame) SetWindowTextA(data->frame, window->title);
}

APPFRAME_API void APPFRAME_CALL app_window_update(AWIND* window) {
    if (window && (window->flags & AWIND_FLAG_SHOWN)) SendMessageA(child_of(window), WM_SIM_UPDATE, 0, 0);
}

APPFRAME_API HWND APPFRAME_CALL app_window_hwnd_get(AWIND* window) { return child_of(window); }

APPFRAME_API HWND APPFRAME_CALL app_window_floathwnd_get(AWIND* window) {
    const AWINDDATA* data = window ? data_of(window) : nullptr;
    return data ? data->frame : nullptr;
}

APPFRAME_API HWND APPFRAME_CALL app_window_composite_hwnd_get(AWIND* window) {
    HWND child = child_of(window);
    if (!child) return nullptr;  // no record or a closed one
    const bool frameless = (window->flags & AWIND_FLAG_UNDOCKED) && (window->open_flags & AWIND_OPEN_FRAMELESS_UNDOCK);
    return frameless ? child : GetAncestor(child, GA_ROOT);
}

APPFRAME_API int APPFRAME_CALL app_window_get_position(AWIND* window, int* x, int* y) {
    RECT r;
    if (!window || !GetWindowRect(placed_window(window), &r)) return 0;
    if (x) *x = r.left;
    if (y) *y = r.top;
    return 1;
}

APPFRAME_API int APPFRAME_CALL app_window_get_size(AWIND* window, int* width, int* height) {
    RECT r;
    if (!window || !GetWindowRect(placed_window(window), &r)) return 0;
    if (width) *width = r.right - r.left;
    if (height) *height = r.bottom - r.top;
    return 1;
}

APPFRAME_API BOOL APPFRAME_CALL app_window_set_position(AWIND* window, int x, int y) {
    if (!window) return FALSE;
    return SetWindowPos(placed_window(window), nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
}

APPFRAME_API BOOL APPFRAME_CALL app_window_set_size(AWIND* window, int width, int height) {
    if (!window) return FALSE;
    return SetWindowPos(placed_window(window), nullptr, 0, 0, width, height,
                        SWP_NOMOVE | SWP_NOZORDER | SWP_FRAMECHANGED);
}

APPFRAME_API BOOL APPFRAME_CALL app_window_get_placement(AWIND* window, WINDOWPLACEMENT* placement) {
    if (!window || !placement) return FALSE;
    placement->length = sizeof(WINDOWPLACEMENT);
    return GetWindowPlacement(placed_window(window), placement);
}

APPFRAME_API BOOL APPFRAME_CALL app_window_set_placement(AWIND* window, WINDOWPLACEMENT* placement) {
    if (!window || !placement) return FALSE;
    placement->length = sizeof(WINDOWPLACEMENT);
    return SetWindowPlacement(placed_window(window), placement);
}

APPFRAME_API int APPFRAME_CALL app_window_is_dlg3d_message(const MSG* message) {
    if (!message || message->message != WM_MOUSEWHEEL) return 0;
    const POINT point{static_cast<SHORT>(LOWORD(message->lParam)), static_cast<SHORT>(HIWORD(message->lParam))};
    HWND target = WindowFromPoint(point);
    const ATOM dialog_class = window_class_atom(WindowClass::Dialog3D);
    if (!target || !dialog_class || GetClassLongA(target, GCW_ATOM) != dialog_class) return 0;
    SendMessageA(target, message->message, message->wParam, message->lParam);
    return 1;
}

APPFRAME_API HWND APPFRAME_CALL child_window_parent_set(HWND window, HWND parent) {
    if (!IsWindow(window)) return nullptr;
    if (!parent || parent == GetDesktopWindow()) return GetAncestor(window, GA_PARENT);
    return SetParent(window, parent);
}
