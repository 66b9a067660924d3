// WM_SIM_RESTYLE: dock state, visibility and placement of a child window.
#include <algorithm>

#include "modules/graphics2d.h"
#include "modules/viewwindow.h"
#include "shell/application/application_seams.hxx"
#include "shell/windows/back_buffer.hxx"
#include "shell/windows/child_window_private.hxx"
#include "shell/windows/main_window.hxx"
#include "shell/windows/window_devices.hxx"
#include "shell/windows/window_hooks.hxx"
#include "shell/windows/window_layers.hxx"

namespace shell {
namespace {

bool has_size(const AWIND_RECT& r) { return r.width > 0 && r.height > 0; }

void reparent(ChildWindow* o, HWND parent, bool child_style) {
    ++o->reparenting;
    LONG style = GetWindowLongA(o->hwnd, GWL_STYLE);
    style = child_style ? (style | WS_CHILD) & ~WS_POPUP : style;
    SetWindowLongA(o->hwnd, GWL_STYLE, style);
    SetParent(o->hwnd, parent);
    --o->reparenting;
}

void hide(ChildWindow* o) {
    AWIND* w = o->awind;
    w->device = nullptr;
    ShowWindow(o->hwnd, SW_HIDE);
    if ((w->flags & AWIND_FLAG_UNDOCKED) && o->data->frame) ShowWindow(o->data->frame, SW_HIDE);
    child_relayout_pending_set();
}

void undock(ChildWindow* o) {
    AWIND* w = o->awind;
    HWND frame = o->data->frame;
    w->docked_rect = w->rect;
    if (!has_size(w->float_rect)) {
        RECT r;
        GetWindowRect(o->hwnd, &r);
        if (r.right <= r.left) r = {w->rect.x, w->rect.y, w->rect.x + w->rect.width, w->rect.y + w->rect.height};
        if (frame)
            AdjustWindowRectEx(&r, GetWindowLongA(frame, GWL_STYLE), FALSE, GetWindowLongA(frame, GWL_EXSTYLE));
        w->float_rect = {r.left, r.top, r.right - r.left, r.bottom - r.top};
        if (!(w->open_flags & AWIND_OPEN_OWN_FRAME)) {
            const LONG n = static_cast<LONG>(get_num_undocked_windows(WINDOW_TYPE_VIEW3D));
            const LONG step = ((n > 0 ? n - 1 : 0) % 32) * 32;
            w->float_rect.x = step, w->float_rect.y = step;
        }
    }
    o->menu_destroy();
    if (!frame) return;
    reparent(o, frame, true);
    MoveWindow(frame, w->float_rect.x, w->float_rect.y, w->float_rect.width, w->float_rect.height, TRUE);
}

void dock(ChildWindow* o, IDisplayDevice* device) {
    AWIND* w = o->awind;
    if (GetFullScreen() && !(w->flags & AWIND_FLAG_PINNED) && GetCapture() == o->hwnd) ReleaseCapture();
    if (o->data->frame) ShowWindow(o->data->frame, SW_HIDE);
    if (w->flags & AWIND_FLAG_PIXEL_PLACED) {
        if (has_size(w->docked_rect)) w->rect = w->docked_rect;
    } else {
        child_pixels_from_unipix(w);
        RECT d;
        device->GetRect(&d);
        const LONG dw = d.right - d.left, dh = d.bottom - d.top;
        if (!has_size(w->rect)) w->rect = w->docked_rect;
        w->rect.width = std::min(w->rect.width, dw), w->rect.height = std::min(w->rect.height, dh);
        w->rect.x = std::max(0L, std::min(w->rect.x, dw - w->rect.width));
        w->rect.y = std::max(0L, std::min(w->rect.y, dh - w->rect.height));
        child_unipix_from_pixels(w);
    }
    o->menu_destroy();
    reparent(o, device->GetWindow(), true);
    MoveWindow(o->hwnd, w->rect.x, w->rect.y, w->rect.width, w->rect.height, TRUE);
}

void anchor(AWIND* w, const RECT& d) {
    if (w->flags & AWIND_FLAG_SKIP_ANCHOR_ONCE) {
        w->flags &= ~AWIND_FLAG_SKIP_ANCHOR_ONCE;
        return;
    }
    const DWORD h = (w->flags & AWIND_FLAG_HANCHOR_MASK) >> 23, v = (w->flags & AWIND_FLAG_VANCHOR_MASK) >> 25;
    const LONG dw = d.right - d.left, dh = d.bottom - d.top;
    if (h == 1) w->rect.x = 0;
    if (h == 2) w->rect.x = dw - w->rect.width - d.left;
    if (h == 3) w->rect.x = (dw - w->rect.width) / 2;
    if (v == 1) w->rect.y = 0;
    if (v == 2) w->rect.y = dh - w->rect.height - d.top;
    if (v == 3) w->rect.y = (dh - w->rect.height) / 2;
    if (v != 1) w->rect.y = std::max(w->rect.y, 20L);
    if (h != 1) w->rect.x = std::max(w->rect.x, 0L);
}

// Steps from finding the device; false when the restyle must repeat.
bool restyle_pass(ChildWindow* o) {
    AWIND* w = o->awind;
    const bool undocked = w->flags & AWIND_FLAG_UNDOCKED;
    const bool overlay = w->flags & AWIND_FLAG_OVERLAY;
    IDisplayDeviceManager* manager = GetDisplayDeviceManager();
    IDisplayDevice* device = nullptr;
    if ((undocked || overlay) && window_cached_device(w))
        device = manager ? manager->GetDeviceForWindow(o->hwnd) : nullptr;
    else if (manager)
        device = manager->GetDeviceForWindow(main_window());
    if (!device) {
        hide(o);
        return true;
    }
    if (device != window_cached_device(w)) {
        device->AttachWindow(o->hwnd);
        w->device = device;
        child_relayout_pending_set();
    }
    HWND device_window = device->GetWindow();
    HWND parent = GetParent(o->hwnd);
    if (undocked && parent == device_window && !overlay) undock(o);
    if (!undocked && parent != device_window && !overlay) dock(o, device);
    const bool shown = w->flags & AWIND_FLAG_SHOWN;
    if (shown != (IsWindowVisible(o->hwnd) != FALSE)) child_relayout_pending_set();
    ShowWindow(o->hwnd, shown ? SW_SHOWNA : SW_HIDE);
    if (undocked && o->data->frame) ShowWindow(o->data->frame, shown ? SW_SHOWNA : SW_HIDE);
    if (!(w->flags & AWIND_FLAG_PIXEL_PLACED)) child_pixels_from_unipix(w);
    RECT d;
    device->GetRect(&d);
    anchor(w, d);
    const LONG dw = d.right - d.left, dh = d.bottom - d.top;
    RECT before;
    GetWindowRect(o->hwnd, &before);
    if (undocked && o->data->frame) {
        RECT client;
        GetClientRect(o->data->frame, &client);
        MoveWindow(o->hwnd, 0, 0, client.right, client.bottom, TRUE);
    } else if (w->flags & AWIND_FLAG_FULL_DEVICE) {
        MoveWindow(o->hwnd, 0, 0, dw, dh, TRUE);
    } else if (overlay && !has_size(w->rect)) {
        child_overlay_place(o);
    } else if (w->surface_id || (w->flags & AWIND_FLAG_KEEP_INSIDE)) {
        if ((w->flags & AWIND_FLAG_KEEP_INSIDE) && !undocked && (w->rect.width > dw || w->rect.height > dh)) {
            w->flags |= AWIND_FLAG_UNDOCKED;
            w->reundock = 1;
            return false;
        }
        w->rect.x = std::max(0L, std::min(w->rect.x, dw - w->rect.width));
        w->rect.y = std::max(0L, std::min(w->rect.y, dh - w->rect.height));
        MoveWindow(o->hwnd, w->rect.x, w->rect.y, w->rect.width, w->rect.height, TRUE);
    } else {
        MoveWindow(o->hwnd, w->rect.x, w->rect.y, w->rect.width, w->rect.height, TRUE);
    }
    buffer_make(w);
    window_order_apply();
    (void)before;
    return true;
}

}  // namespace

void child_restyle(ChildWindow* o) {
    AWIND* w = o->awind;
    MainWindow* main = main_window_object();
    if (main && !main->IsDesktopAvailable()) return;
    ++o->restyle_depth;
    if (!has_size(w->rect)) w->rect = w->docked_rect;
    const bool shown = w->flags & AWIND_FLAG_SHOWN, visible = IsWindowVisible(o->hwnd);
    RECT client{0, 0, w->rect.width, w->rect.height};
    if (shown && !visible && w->callback) w->callback(3, w, 0, reinterpret_cast<DWORD>(&client));
    if (!shown && visible) {
        if (w->callback) w->callback(4, w, 0, reinterpret_cast<DWORD>(&client));
        hide(o);
    } else {
        for (int pass = 0; pass < 2 && !restyle_pass(o); ++pass) {
        }
    }
    if (!application_exiting()) child_relayout_request();
    --o->restyle_depth;
}

}  // namespace shell
