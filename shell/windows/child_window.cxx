// The child window object and the class procedure of QVWXCHILD and
// VLXMENUCHILD: creation and destruction, the message filters, and the
// handler table of size, move, paint, keys, commands and private messages.
#include "shell/windows/child_window.hxx"

#include <initializer_list>
#include <new>

#include "appframe/application.h"
#include "appframe/chains.h"
#include "modules/graphics2d.h"
#include "modules/menurender.h"
#include "modules/utility.h"
#include "modules/viewwindow.h"
#include "shell/application/application_seams.hxx"
#include "shell/application/modal_idle.hxx"
#include "shell/input/mouse.hxx"
#include "shell/menus/menus.hxx"
#include "shell/windows/back_buffer.hxx"
#include "shell/windows/child_window_hooks.hxx"
#include "shell/windows/child_window_private.hxx"
#include "shell/windows/floating_windows.hxx"
#include "shell/windows/main_window_hooks.hxx"
#include "shell/windows/window_hooks.hxx"
#include "shell/windows/window_devices.hxx"
#include "shell/windows/window_layers.hxx"
#include "shell/windows/window_life.hxx"
#include "shell/windows/window_messages.hxx"
#include "shell/windows/window_property.hxx"

namespace shell {
namespace {

constexpr CHAINID kChainOverlay = 25;
int g_view_windows = 0;  // open windows of type 3
bool g_relayout_pending = false;

// A message filter object: its one operation sees the message, true when taken.
struct MessageFilter {
    virtual BOOL STDMETHODCALLTYPE Filter(HWND window, UINT message, WPARAM wparam, LPARAM lparam) = 0;
};

void APPFRAME_CALL overlay_chain(unsigned, void* pointer) {
    auto* host = static_cast<AWIND*>(pointer);
    if (host && (host->flags & AWIND_FLAG_VIEW_HOST)) child_overlays_composite(host);
}

// Non-client forms mapped to client forms for the filters.
UINT filter_message(HWND window, UINT message, LPARAM& lparam) {
    if (message == WM_NCPAINT) return WM_PAINT;
    if (message == WM_NCACTIVATE) return WM_ACTIVATE;
    if (message >= WM_NCMOUSEMOVE && message <= WM_NCXBUTTONDBLCLK) {
        POINT p{static_cast<SHORT>(LOWORD(lparam)), static_cast<SHORT>(HIWORD(lparam))};
        ScreenToClient(window, &p);
        lparam = MAKELPARAM(p.x, p.y);
        return message - WM_NCMOUSEMOVE + WM_MOUSEMOVE;
    }
    if (message == WM_NCHITTEST) {
        POINT p{static_cast<SHORT>(LOWORD(lparam)), static_cast<SHORT>(HIWORD(lparam))};
        ScreenToClient(window, &p);
        lparam = MAKELPARAM(p.x, p.y);
    }
    return message;
}

bool filters_take(AWIND* w, HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    const UINT mapped = filter_message(window, message, lparam);
    for (int i : {1, 0, 2})
        if (auto* filter = static_cast<MessageFilter*>(w->filters[i]))
            if (filter->Filter(window, mapped, wparam, lparam)) return true;
    return false;
}

bool pen_signature() { return (GetMessageExtraInfo() & 0xFF515700) == 0xFF515700; }

// The pen's double click goes once more to the window under the (multiplied) point.
void pen_double_click_resend(HWND window, WPARAM wparam, LPARAM lparam) {
    POINT p{static_cast<SHORT>(LOWORD(lparam)), static_cast<SHORT>(HIWORD(lparam))};
    ClientToScreen(window, &p);
    HWND target = window;
    if (mouse_multiplier_enabled()) {
        p.x *= mouse_multiplier_x();
        p.y *= mouse_multiplier_y();
        if (HWND under = WindowFromPoint(p)) target = under;
    }
    ScreenToClient(target, &p);
    SetMessageExtraInfo(0);
    SendMessageA(target, WM_LBUTTONDBLCLK, wparam, MAKELPARAM(p.x, p.y));
}

LRESULT on_nccreate(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* w = static_cast<AWIND*>(reinterpret_cast<CREATESTRUCTA*>(lparam)->lpCreateParams);
    AWINDDATA* data = w ? data_of(w) : nullptr;
    if (data) {
        data->child = window;
        window_property_set(window, w);
        if (w->type == WINDOW_TYPE_VIEW3D && g_view_windows++ == 0) chain_insert(kChainOverlay, overlay_chain);
        if (!data->object) data->object = new (std::nothrow) ChildWindow(window, w);
        if (data->object) data->device_to_restore = -1;
    }
    return DefWindowProcA(window, message, wparam, lparam);
}

LRESULT on_ncdestroy(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (AWIND* w = window_property_get(window)) {
        if (w->type == WINDOW_TYPE_VIEW3D && --g_view_windows == 0) chain_delete(kChainOverlay, overlay_chain);
        if (AWINDDATA* data = data_of(w); data && data->object) {
            buffer_release(w);
            ChildWindow* object = data->object;
            data->object = nullptr;
            window_object_release(data, object);  // now, or when the dispatch that closed it ends
        }
        window_property_remove(window);
    }
    child_context_menu_forget(window);
    return DefWindowProcA(window, message, wparam, lparam);
}

void on_move(ChildWindow* o) {
    AWIND* w = o->awind;
    if (!o->reparenting) {
        IDisplayDevice* device = window_cached_device(w);
        if (device && !(w->flags & (AWIND_FLAG_UNDOCKED | AWIND_FLAG_FULL_DEVICE))) {
            const POINT at = child_position_on_device(o);
            w->rect.x = w->docked_rect.x = at.x;
            w->rect.y = w->docked_rect.y = at.y;
            if (!(w->flags & AWIND_FLAG_PIXEL_PLACED) && !o->restyle_depth) child_unipix_from_pixels(w);
        }
        window_order_apply();
        if (device && (w->flags & AWIND_FLAG_UNDOCKED)) {
            if (!g_relayout_pending) device->AttachWindow(o->hwnd);
            child_relayout_pending_set();
        }
    }
    main_window_update_visibility();
}

void on_size(ChildWindow* o, LPARAM lparam) {
    AWIND* w = o->awind;
    const LONG width = LOWORD(lparam), height = HIWORD(lparam);
    if (window_cached_device(w)) {
        if (!(w->flags & AWIND_FLAG_FULL_DEVICE)) {
            w->rect.width = width;
            w->rect.height = height;
            if (w->flags & AWIND_FLAG_UNDOCKED) {
                RECT outer{0, 0, width, height};
                if (o->data->frame)
                    AdjustWindowRectEx(&outer, GetWindowLongA(o->data->frame, GWL_STYLE), FALSE,
                                       GetWindowLongA(o->data->frame, GWL_EXSTYLE));
                w->float_rect.width = outer.right - outer.left;
                w->float_rect.height = outer.bottom - outer.top;
            } else {
                w->docked_rect.width = width;
                w->docked_rect.height = height;
            }
        }
        if (!(w->flags & AWIND_FLAG_PIXEL_PLACED) && !o->restyle_depth) child_unipix_from_pixels(w);
        if (width && height) buffer_make(w);
        window_order_apply();
        if (w->callback) {
            RECT client{0, 0, width, height};
            w->callback(1, w, main_window_in_size_move() ? 0x10000 : 0x10001, reinterpret_cast<DWORD>(&client));
            if (window_gone(o->data)) return;  // the owner closed it
        }
        if (!GetFullScreen() && (w->flags & AWIND_FLAG_UNDOCKED)) child_relayout_pending_set();
    }
    main_window_update_visibility();
}

}  // namespace

LRESULT child_paint(ChildWindow* o) {
    main_window_update_visibility();
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(o->hwnd, &paint);
    if (main_window_in_size_move()) {
        o->skip_paint = 1;
    } else if (o->skip_paint) {
        o->skip_paint = 0;
    } else {
        buffer_paint(o->awind, dc, paint.rcPaint);
    }
    EndPaint(o->hwnd, &paint);
    return 0;
}

namespace {

void on_minmax(ChildWindow* o, MINMAXINFO* info) {
    AWIND* w = o->awind;
    child_limits_compute(w);
    if (w->flags & (AWIND_FLAG_RESIZABLE | AWIND_FLAG_VIEW_RELATIVE)) {
        info->ptMinTrackSize = {kMinimumSize, kMinimumSize};
        return;
    }
    if (o->limits.ptMinTrackSize.x || o->limits.ptMinTrackSize.y) info->ptMinTrackSize = o->limits.ptMinTrackSize;
    if (o->limits.ptMaxTrackSize.x || o->limits.ptMaxTrackSize.y) info->ptMaxTrackSize = o->limits.ptMaxTrackSize;
}

LRESULT on_syscommand(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    const WPARAM command = wparam & 0xFFF0;
    if (command != SC_SIZE && command != SC_MOVE) return DefWindowProcA(window, message, wparam, lparam);
    child_size_move_set(true);  // the idle step goes on during the loop
    const LRESULT result = DefWindowProcA(window, message, wparam, lparam);
    child_size_move_set(false);
    return result;
}

void place_resend(HWND window) {
    RECT r;
    GetWindowRect(window, &r);
    MapWindowPoints(nullptr, GetParent(window), reinterpret_cast<POINT*>(&r), 2);
    SendMessageA(window, WM_MOVE, 0, MAKELPARAM(r.left, r.top));
    GetClientRect(window, &r);
    SendMessageA(window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(r.right, r.bottom));
}

void on_dock_temporarily(ChildWindow* o) {
    AWIND* w = o->awind;
    if (w->flags & AWIND_FLAG_UNDOCKED) {
        o->menu_destroy();
        CloseFacadeContextMenu();
        w->reundock = 1;
        app_window_dock(w);
    } else {
        w->reundock = 0;
    }
}

void on_reundock(ChildWindow* o) {
    AWIND* w = o->awind;
    if (!(w->flags & AWIND_FLAG_UNDOCKED) && w->reundock) {
        w->reundock = 0;
        app_window_undock(w);
    }
}

LRESULT handle(ChildWindow* o, HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    AWIND* w = o->awind;
    switch (message) {
        case WM_CREATE:
            buffer_register(w);
            ImmAssociateContext(window, nullptr);
            break;
        case WM_MOVE: on_move(o); return 0;
        case WM_SIZE: on_size(o, lparam); return 0;
        case WM_PAINT: return child_paint(o);
        case WM_ERASEBKGND: return 1;
        case WM_NCPAINT:
        case WM_NCACTIVATE: return 0;
        case WM_SETCURSOR:
            if (child_cursor_set(o)) return TRUE;
            break;
        case WM_CHILDACTIVATE: window_order_apply(); break;
        case WM_GETMINMAXINFO: on_minmax(o, reinterpret_cast<MINMAXINFO*>(lparam)); return 0;
        case WM_NOTIFY:
            // A tooltip about to show stays above everything. The notification's record is not read: a posted
            // WM_NOTIFY carries whatever address its sender chose. The window's own tooltip is raised instead.
            if (o->data->tooltip)
                SetWindowPos(o->data->tooltip, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
            break;
        case WM_KEYDOWN:
        case WM_KEYUP:
        case WM_CHAR:
        case WM_SYSKEYDOWN:
        case WM_SYSKEYUP:
        case WM_SYSCHAR: return application_process_key_message(message, wparam, lparam);
        case WM_COMMAND:
            if (child_command(o, wparam)) return 0;
            break;
        case WM_SYSCOMMAND: return on_syscommand(window, message, wparam, lparam);
        case WM_INITMENU: child_view_menu_fill_sent(o, wparam); return 0;
        case WM_EXITSIZEMOVE: child_place_resend(o); break;
        case WM_TOUCH: child_touch(o, wparam, lparam); break;
        case WM_SIM_UPDATE:
            child_relayout_request();
            buffer_refresh(w);
            return 0;
        case WM_SIM_RESTYLE: child_restyle(o); return 0;
        case WM_SIM_RECOMPUTE_BUFFER:
            if (w->flags) buffer_make(w);
            return 0;
        case WM_SIM_DOCK_TEMPORARILY: on_dock_temporarily(o); return 0;
        case WM_SIM_CONTEXT_MENU: child_context_menu_queued(o, lparam); return 0;
        case WM_SIM_VIEW_RESIZED: child_overlay_resized(o); return 0;
        case WM_SIM_REUNDOCK: on_reundock(o); return 0;
        case WM_SIM_SKIP_PAINT: o->skip_paint = 1; return 0;
        default: {
            LRESULT result = 0;
            if (child_mouse_message(o, message, wparam, lparam, &result)) return result;
        }
    }
    return DefWindowProcA(window, message, wparam, lparam);
}

}  // namespace

ChildWindow::ChildWindow(HWND window, AWIND* record) : hwnd(window), awind(record), data(data_of(record)) {
    mouse_multipliers_read();
    if (main_window_hooks().touch_register) main_window_hooks().touch_register(window);
}

ChildWindow::~ChildWindow() { release(); }

void ChildWindow::release() {
    if (released_) return;
    released_ = true;
    if (main_window_hooks().touch_unregister) main_window_hooks().touch_unregister(hwnd);
    menu_destroy();
    context_menu_item_callbacks_forget(awind);
}

void child_place_resend(ChildWindow* o) {
    place_resend(o->hwnd);
    if (o->awind->flags & AWIND_FLAG_VIEW_HOST) child_overlays_each(o->awind, place_resend);
}

void child_relayout_pending_set() { g_relayout_pending = true; }

void child_relayout_request() {
    if (!g_relayout_pending) return;
    if (IDisplayDeviceManager* manager = GetDisplayDeviceManager()) manager->RequestLayout();
    g_relayout_pending = false;
}

LRESULT CALLBACK child_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) return on_nccreate(window, message, wparam, lparam);
    if (message == WM_NCDESTROY) return on_ncdestroy(window, message, wparam, lparam);
    AWIND* w = window_property_get(window);
    ChildWindow* o = object_of(w);
    if (!o || application_exiting()) return DefWindowProcA(window, message, wparam, lparam);
    // Filters, rectangles and the host may close the window: its block and object outlive this message.
    const WindowHold hold(o->data);
    if (message == WM_LBUTTONDBLCLK && pen_signature()) {
        pen_double_click_resend(window, wparam, lparam);
        return DefWindowProcA(window, message, wparam, lparam);
    }
    if (filters_take(w, window, message, wparam, lparam)) return message == WM_NCHITTEST ? 1 : 0;
    if (hold.gone()) return DefWindowProcA(window, message, wparam, lparam);
    return handle(o, window, message, wparam, lparam);
}

ChildWindowHooks& child_window_hooks() {
    static ChildWindowHooks hooks;
    return hooks;
}

void child_window_hooks_install() {
    child_window_hooks().shadow_drag_start = &shadow_drag_start;
    mouse_hooks_install();  // the rectangles
}

namespace {
const bool g_seam_filled = [] {
    window_hooks().child_window_proc = &child_window_proc;
    child_window_hooks_install();
    return true;
}();
}  // namespace

}  // namespace shell
