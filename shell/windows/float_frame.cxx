// The float frame (QVWXFLOAT, VLXMENUFLOAT): the pop-up that carries an
// undocked window. It has no object of its own; the record comes from the
// window property. A frame is carrying while its record's child is its child.
#include "appframe/application.h"
#include "modules/menurender.h"
#include "shell/windows/awind_data.hxx"
#include "shell/windows/child_window_private.hxx"
#include "shell/windows/floating_windows.hxx"
#include "shell/windows/main_window.hxx"
#include "shell/windows/main_window_hooks.hxx"
#include "shell/windows/window_hooks.hxx"
#include "shell/windows/window_messages.hxx"
#include "shell/windows/window_property.hxx"

namespace shell {
namespace {

// The frame in its own move or size loop and what happened meanwhile.
HWND g_loop_frame = nullptr;
bool g_moved = false;
bool g_sized = false;

bool carrying(HWND frame, const AWIND* w) {
    const AWINDDATA* data = w ? data_of(w) : nullptr;
    return data && data->child && GetParent(data->child) == frame;
}

bool resizable(const AWIND* w) {
    return w->min_size.width != w->max_size.width || w->min_size.height != w->max_size.height ||
           (w->flags & (AWIND_FLAG_RESIZABLE | AWIND_FLAG_VIEW_RELATIVE));
}

void move_update(HWND frame, AWIND* w) {
    RECT outer;
    GetWindowRect(frame, &outer);
    w->float_rect.x = outer.left;
    w->float_rect.y = outer.top;
    SendMessageA(data_of(w)->child, WM_MOVE, 0, 0);
    POINT origin{0, 0}, main_origin{0, 0};
    ClientToScreen(frame, &origin);
    if (HWND main = main_window()) ClientToScreen(main, &main_origin);
    RECT client;
    GetClientRect(frame, &client);
    w->rect = {origin.x - main_origin.x, origin.y - main_origin.y, client.right, client.bottom};
}

void size_update(HWND frame, AWIND* w) {
    HWND child = data_of(w)->child;
    RECT client, outer;
    GetClientRect(frame, &client);
    MoveWindow(child, 0, 0, client.right, client.bottom, TRUE);
    GetWindowRect(frame, &outer);
    w->float_rect.width = outer.right - outer.left;
    w->float_rect.height = outer.bottom - outer.top;
    SendMessageA(child, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right, client.bottom));
    w->rect.width = client.right;
    w->rect.height = client.bottom;
}

// The client area right of the child and below it, in black.
void paint(HWND frame, HWND child) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(frame, &ps);
    RECT client, inner;
    GetClientRect(frame, &client);
    GetWindowRect(child, &inner);
    MapWindowPoints(nullptr, frame, reinterpret_cast<POINT*>(&inner), 2);
    auto* black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    const RECT right{inner.right, client.top, client.right, client.bottom};
    const RECT below{client.left, inner.bottom, inner.right, client.bottom};
    if (right.right > right.left) FillRect(dc, &right, black);
    if (below.bottom > below.top) FillRect(dc, &below, black);
    EndPaint(frame, &ps);
}

void restyle(HWND frame, AWIND* w) {
    const LONG style = GetWindowLongA(frame, GWL_STYLE), ex = GetWindowLongA(frame, GWL_EXSTYLE);
    const bool sizing = resizable(w);
    const LONG new_style = sizing ? style | WS_THICKFRAME : style & ~WS_THICKFRAME;
    const LONG new_ex = sizing ? ex & ~WS_EX_CLIENTEDGE : ex | WS_EX_CLIENTEDGE;
    if (new_style != style) SetWindowLongA(frame, GWL_STYLE, new_style);
    if (new_ex != ex) SetWindowLongA(frame, GWL_EXSTYLE, new_ex);
    // The modal mode, not the modal flag: the end of the last modal level restyles the frames
    // before the flag is cleared, and they must show again then.
    MainWindow* main = main_window_object();
    if (application_busy() || (main && main->GetMode() == kModeModal)) return;
    if (carrying(frame, w) && (w->flags & AWIND_FLAG_SHOWN))
        SetWindowPos(frame, nullptr, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED | SWP_SHOWWINDOW);
    else
        ShowWindow(frame, SW_HIDE);
    UpdateWindow(frame);
}

void minmax(HWND frame, HWND child, MINMAXINFO* info) {
    if (child) SendMessageA(child, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(info));
    RECT border{0, 0, 0, 0};
    AdjustWindowRectEx(&border, GetWindowLongA(frame, GWL_STYLE), FALSE, GetWindowLongA(frame, GWL_EXSTYLE));
    const LONG dx = border.right - border.left, dy = border.bottom - border.top;
    info->ptMaxTrackSize.x += dx, info->ptMaxTrackSize.y += dy;
    info->ptMinTrackSize.x += dx, info->ptMinTrackSize.y += dy;
}

}  // namespace

LRESULT CALLBACK float_frame_proc(HWND frame, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_CREATE) {
        window_property_set(frame, static_cast<AWIND*>(reinterpret_cast<CREATESTRUCTA*>(lparam)->lpCreateParams));
        return DefWindowProcA(frame, message, wparam, lparam);
    }
    if (message == WM_DESTROY) {
        window_property_remove(frame);
        if (g_loop_frame == frame) g_loop_frame = nullptr;
        return DefWindowProcA(frame, message, wparam, lparam);
    }
    AWIND* w = window_property_get(frame);
    AWINDDATA* data = w ? data_of(w) : nullptr;
    if (!data) return DefWindowProcA(frame, message, wparam, lparam);
    const bool carries = carrying(frame, w);
    switch (message) {
        case WM_MOVE:
        case WM_SIZE:
            if (g_loop_frame == frame) {
                (message == WM_MOVE ? g_moved : g_sized) = true;
            } else if (carries) {
                message == WM_MOVE ? move_update(frame, w) : size_update(frame, w);
            }
            return 0;
        case WM_ENTERSIZEMOVE:
            g_loop_frame = frame;
            g_moved = g_sized = false;
            break;
        case WM_EXITSIZEMOVE:
            if (carries && g_sized) size_update(frame, w);
            if (carries && g_moved) move_update(frame, w);
            g_loop_frame = nullptr;
            break;
        case WM_ACTIVATE:
            if (LOWORD(wparam) != WA_INACTIVE) notify_host(APP_EVENT_WINDOW_ACTIVATE, reinterpret_cast<DWORD>(w));
            break;
        case WM_SETFOCUS:
            if (carries && GetFocus() != data->child) {
                SetFocus(data->child);
                if (w->layer != AWIND_MENU_LAYER)
                    if (IMenuSystem* menus = GetMenuSystem()) menus->FocusChanged(w);
            }
            break;
        case WM_PAINT:
            if (carries) {
                paint(frame, data->child);
                return 0;
            }
            ValidateRect(frame, nullptr);  // else the paint would come back at once
            return 1;
        case WM_ERASEBKGND: return 1;
        case WM_CLOSE: notify_host(APP_EVENT_WINDOW_CLOSE, reinterpret_cast<DWORD>(w)); return 0;
        case WM_GETMINMAXINFO: minmax(frame, data->child, reinterpret_cast<MINMAXINFO*>(lparam)); return 0;
        case WM_NCHITTEST: {
            const LRESULT hit = DefWindowProcA(frame, message, wparam, lparam);
            if (hit == HTCLIENT) return HTCAPTION;
            if (hit >= HTLEFT && hit <= HTBOTTOMRIGHT && !resizable(w)) return HTCAPTION;
            return hit;
        }
        case WM_NCRBUTTONDOWN:
            if (wparam == HTCAPTION && data->child) return SendMessageA(data->child, message, wparam, lparam);
            break;
        case WM_SIM_RESTYLE: restyle(frame, w); return 0;
        case WM_SIM_DOCK_TEMPORARILY:
        case WM_SIM_REUNDOCK: return data->child ? SendMessageA(data->child, message, wparam, lparam) : 0;
    }
    return DefWindowProcA(frame, message, wparam, lparam);
}

namespace {
const bool g_seam_filled = [] {
    window_hooks().float_frame_proc = &float_frame_proc;
    return true;
}();
}  // namespace

}  // namespace shell
