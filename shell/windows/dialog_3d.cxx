// The 3D dialog's window (QVWXDLG3D): made by the view-window module, tied to
// an AWIND by app_window_dialog_open and released by app_window_dialog_close.
// It reuses the child window's paint, cursor and mouse handling.
#include <new>

#include "shell/windows/back_buffer.hxx"
#include "shell/windows/child_window_private.hxx"
#include "shell/windows/floating_windows.hxx"
#include "shell/windows/main_window_hooks.hxx"
#include "shell/windows/window_devices.hxx"
#include "shell/windows/window_hooks.hxx"
#include "shell/windows/window_life.hxx"
#include "shell/windows/window_messages.hxx"
#include "shell/windows/window_property.hxx"

namespace shell {
namespace {

constexpr LONG kHideCounterReset = 100;
constexpr LRESULT kAllKeysAndArrows = 129;
constexpr LONG kKeyPointY = 32766;  // the y of a key routed as a mouse message
constexpr DWORD kDialogFlags = AWIND_FLAG_SHOWN | AWIND_FLAG_UNDOCKED | AWIND_FLAG_PIXEL_PLACED;

// The one record a dialog may take from WM_SIM_RESTYLE: app_window_dialog_open's, while it sends it.
struct Attaching {
    HWND dialog;
    AWIND* record;
} g_attaching{};

POINT screen_to_client(HWND window, LPARAM lparam) {
    POINT p{static_cast<SHORT>(LOWORD(lparam)), static_cast<SHORT>(HIWORD(lparam))};
    ScreenToClient(window, &p);
    return p;
}

bool is_nc_button(UINT m) {
    return (m >= WM_NCLBUTTONDOWN && m <= WM_NCMBUTTONDBLCLK) || (m >= WM_NCXBUTTONDOWN && m <= WM_NCXBUTTONDBLCLK);
}

void relayout_now() {
    child_relayout_pending_set();
    child_relayout_request();
}

LRESULT attach(HWND window, AWIND* w) {
    AWINDDATA* data = data_of(w);
    if (!data) return 0;
    if (!data->object) data->object = new (std::nothrow) Dialog3DWindow(window, w);
    if (!data->object) return 0;
    window_property_set(window, w);
    w->reundock = 1;
    w->min_size = {0, 0};
    w->max_size = {0, 0};
    w->flags |= kDialogFlags;
    w->surface_id = w->callback ? 1 : 0;
    buffer_register(w);
    buffer_make(w);
    return 1;
}

LRESULT detach(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    AWIND* w = window_property_get(window);
    AWINDDATA* data = w ? data_of(w) : nullptr;
    if (data && data->object) {
        ChildWindow* object = data->object;
        buffer_release(w);
        data->object = nullptr;
        window_property_remove(window);
        window_object_release(data, object);  // now, or when the dispatch that closed it ends
    }
    return DefWindowProcA(window, message, wparam, lparam);
}

void update(ChildWindow* o) {
    AWIND* w = o->awind;
    IDisplayDevice* device = window_cached_device(w);
    if (device && device->IsLost()) relayout_now();
    buffer_refresh(w);
    if (GetFocus() != o->hwnd) return;
    HDC dc = GetDC(o->hwnd);
    const RECT frame{0, 0, static_cast<LONG>(w->buffer.width), static_cast<LONG>(w->buffer.height)};
    FrameRect(dc, &frame, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    ReleaseDC(o->hwnd, dc);
}

LRESULT handle(ChildWindow* o, HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    AWIND* w = o->awind;
    switch (message) {
        case WM_MOVE:
            if (w->flags & AWIND_FLAG_UNDOCKED) relayout_now();
            return 0;
        case WM_SETFOCUS: ImmAssociateContext(window, nullptr); break;
        case WM_PAINT: return child_paint(o);
        case WM_SETCURSOR:
            if (child_cursor_set(o)) return TRUE;
            break;
        case WM_NCHITTEST:
        case WM_NCMOUSEMOVE: return child_mouse_route(o, message, wparam, lparam, screen_to_client(window, lparam), 0);
        case WM_MOUSEWHEEL:
            set_hide_countdown(kHideCounterReset);
            app_window_to_front(w);
            return child_mouse_route(o, message, wparam, lparam, screen_to_client(window, lparam), 0);
        case WM_GETDLGCODE: return kAllKeysAndArrows;
        case WM_KEYDOWN:
            child_mouse_route(o, WM_SIM_DIALOG_KEY, wparam, lparam, POINT{static_cast<LONG>(wparam), kKeyPointY}, 0);
            return 0;
        case WM_CHAR: return 0;
        case WM_SIM_UPDATE: update(o); return 0;
        case WM_SIM_RECOMPUTE_BUFFER:
            if (w->flags) buffer_make(w);
            return 0;
        case WM_SIM_CONTEXT_MENU: child_context_menu_queued(o, lparam); return 0;
        default: {
            if (is_nc_button(message)) {
                set_hide_countdown(kHideCounterReset);
                app_window_to_front(w);
                return child_mouse_route(o, message, wparam, lparam, screen_to_client(window, lparam), 0);
            }
            // Client mouse and touch messages and WM_SIM_MENU_CLOSED: the child window's client path.
            LRESULT result = 0;
            if (child_mouse_message(o, message, wparam, lparam, &result)) return result;
        }
    }
    return DefWindowProcA(window, message, wparam, lparam);
}

}  // namespace

Dialog3DWindow::~Dialog3DWindow() = default;

LRESULT dialog3d_attach(HWND dialog, AWIND* window) {
    const Attaching outer = g_attaching;
    g_attaching = {dialog, window};
    const LRESULT made = SendMessageA(dialog, WM_SIM_RESTYLE, 0, reinterpret_cast<LPARAM>(window));
    g_attaching = outer;
    return made;
}

LRESULT CALLBACK dialog3d_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_SIM_RESTYLE && lparam) {
        // Anything else (a posted restyle, another record) is no record of ours.
        if (window != g_attaching.dialog || lparam != reinterpret_cast<LPARAM>(g_attaching.record)) return 0;
        AWIND* record = g_attaching.record;
        g_attaching = {};
        return attach(window, record);
    }
    // A dialog window destroyed before its close lets go of its object and shared buffer all the same.
    if (message == WM_SIM_DIALOG_CLOSE || message == WM_NCDESTROY) {
        if (message == WM_NCDESTROY) child_context_menu_forget(window);
        return detach(window, message, wparam, lparam);
    }
    AWIND* w = window_property_get(window);
    ChildWindow* o = object_of(w);
    if (!o) return DefWindowProcA(window, message, wparam, lparam);
    const WindowHold hold(o->data);  // a rectangle's callback may close the dialog
    return handle(o, window, message, wparam, lparam);
}

namespace {
const bool g_seam_filled = [] {
    window_hooks().dialog3d_proc = &dialog3d_proc;
    return true;
}();
}  // namespace

}  // namespace shell
