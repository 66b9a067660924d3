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
#include "shell/windows/window_property.hxx"

namespace shell {
namespace {

constexpr LONG kCascadeStep = 32;
constexpr LONG kCascadeCount = 32;

bool has_size(const AWIND_RECT& r) { return r.width > 0 && r.height > 0; }
bool has_size(const RECT& r) { return r.right > r.left && r.bottom > r.top; }
RECT to_rect(const AWIND_RECT& r) { return {r.x, r.y, r.x + r.width, r.y + r.height}; }
AWIND_RECT to_awind(const RECT& r) { return {r.left, r.top, r.right - r.left, r.bottom - r.top}; }

bool on_screen(POINT p) { return MonitorFromPoint(p, MONITOR_DEFAULTTONULL) != nullptr; }

// The frame's outer rectangle around a client rectangle.
RECT frame_around(HWND frame, RECT client) {
    if (frame)
        AdjustWindowRectEx(&client, GetWindowLongA(frame, GWL_STYLE), FALSE, GetWindowLongA(frame, GWL_EXSTYLE));
    return client;
}

void reparent_one(ChildWindow* o, HWND parent) {
    ++o->reparenting;
    const LONG style = GetWindowLongA(o->hwnd, GWL_STYLE);
    SetWindowLongA(o->hwnd, GWL_STYLE, (style | WS_CHILD) & ~WS_POPUP);
    SetParent(o->hwnd, parent);
    --o->reparenting;
}

// The window goes into the parent; the view host takes its shown overlays along.
void reparent(ChildWindow* o, HWND parent) {
    if (o->awind->flags & AWIND_FLAG_VIEW_HOST) {
        HWND overlays[64];
        int count = 0;
        HWND self = o->hwnd;
        for (HWND s = GetWindow(self, GW_HWNDLAST); s && count < 64; s = GetWindow(s, GW_HWNDPREV)) {
            const AWIND* w = s == self ? nullptr : window_property_get(s);
            if (w && (w->flags & AWIND_FLAG_OVERLAY) && (w->flags & AWIND_FLAG_SHOWN)) overlays[count++] = s;
        }
        for (int i = 0; i < count; ++i)
            if (ChildWindow* overlay = object_of(window_property_get(overlays[i]))) reparent_one(overlay, parent);
    }
    reparent_one(o, parent);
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
    if (!has_size(w->float_rect) && has_size(w->docked_rect)) {
        const RECT outer = frame_around(frame, RECT{0, 0, w->docked_rect.width, w->docked_rect.height});
        w->float_rect.width = outer.right - outer.left;
        w->float_rect.height = outer.bottom - outer.top;
    }
    if (has_size(w->float_rect)) {
        const RECT r = to_rect(w->float_rect);
        if (!MonitorFromRect(&r, MONITOR_DEFAULTTONULL)) w->float_rect = {};
    }
    if (!has_size(w->float_rect)) {
        RECT r;
        GetWindowRect(o->hwnd, &r);
        if (!has_size(r)) r = to_rect(w->rect);
        r = frame_around(frame, r);
        const POINT caption{(r.left + r.right) / 2,
                            r.top + GetSystemMetrics(SM_CYSIZEFRAME) + GetSystemMetrics(SM_CYCAPTION) / 2};
        if (!on_screen(POINT{r.left, r.top}) && !on_screen(caption)) OffsetRect(&r, -r.left, -r.top);
        w->float_rect = to_awind(r);
    }
    o->menu_destroy();
    if (!frame) return;
    reparent(o, frame);
    if (!(w->open_flags & AWIND_OPEN_OWN_FRAME) && w->float_rect.x == 0 && w->float_rect.y == 0) {
        const LONG n = static_cast<LONG>(get_num_undocked_windows(WINDOW_TYPE_VIEW3D));
        const LONG step = ((n > 0 ? n - 1 : 0) % kCascadeCount) * kCascadeStep;
        w->float_rect.x = w->float_rect.y = step;
    }
    MoveWindow(frame, w->float_rect.x, w->float_rect.y, w->float_rect.width, w->float_rect.height, TRUE);
}

void dock(ChildWindow* o, IDisplayDevice* device) {
    AWIND* w = o->awind;
    HWND frame = o->data->frame;
    HWND captured = GetCapture();
    if (GetFullScreen() && !(w->flags & AWIND_FLAG_PINNED) && captured && (captured == o->hwnd || captured == frame))
        ReleaseCapture();
    if (frame) ShowWindow(frame, SW_HIDE);
    const bool pixel_placed = w->flags & AWIND_FLAG_PIXEL_PLACED;
    if (pixel_placed) {
        if (has_size(w->docked_rect)) w->rect = w->docked_rect;
    } else {
        child_pixels_from_unipix(w);
    }
    RECT d;
    device->GetRect(&d);
    const LONG dw = d.right - d.left, dh = d.bottom - d.top;
    HWND device_window = device->GetWindow();
    RECT now;
    GetWindowRect(o->hwnd, &now);
    MapWindowPoints(nullptr, device_window, reinterpret_cast<POINT*>(&now), 2);
    const bool on_device = now.left >= 0 && now.top >= 0 && now.right <= dw && now.bottom <= dh;
    const bool docked_size =
        now.right - now.left == w->docked_rect.width && now.bottom - now.top == w->docked_rect.height;
    if (has_size(now) && on_device && docked_size && !(w->flags & AWIND_FLAG_VIEW_HOST)) {
        w->rect = to_awind(now);
    } else if (!pixel_placed) {
        if (!has_size(now)) {
            w->rect = w->docked_rect;
        } else {
            w->rect.width = std::min(w->rect.width, dw), w->rect.height = std::min(w->rect.height, dh);
            w->rect.x = std::max(0L, std::min(w->rect.x, dw - w->rect.width));
            w->rect.y = std::max(0L, std::min(w->rect.y, dh - w->rect.height));
        }
    }
    if (!pixel_placed) child_unipix_from_pixels(w);
    o->menu_destroy();
    reparent(o, device_window);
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
    HWND parent_before = GetParent(o->hwnd);
    RECT place_before;
    GetWindowRect(o->hwnd, &place_before);
    if (undocked && parent_before == device_window && !overlay) undock(o);
    if (!undocked && parent_before != device_window && !overlay) dock(o, device);

    const bool shown = w->flags & AWIND_FLAG_SHOWN;
    if (shown != (IsWindowVisible(o->hwnd) != FALSE)) child_relayout_pending_set();
    SetWindowPos(o->hwnd, nullptr, 0, 0, 0, 0,
                 SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | (shown ? SWP_SHOWWINDOW : SWP_HIDEWINDOW) |
                     ((w->flags & AWIND_FLAG_SEE_THROUGH) ? SWP_NOREDRAW : 0));
    HWND parent = GetParent(o->hwnd);
    if (parent != parent_before && parent_before)
        RedrawWindow(parent_before, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    if (!(w->flags & AWIND_FLAG_PIXEL_PLACED)) child_pixels_from_unipix(w);
    RECT d;
    device->GetRect(&d);
    anchor(w, d);

    const LONG dw = d.right - d.left, dh = d.bottom - d.top;
    if (undocked && o->data->frame && parent == o->data->frame) {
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
    RECT place_after;
    GetWindowRect(o->hwnd, &place_after);
    if (!EqualRect(&place_before, &place_after) || parent != parent_before) child_place_resend(o);
    // The float frame shows or hides itself by its record.
    if (parent && parent != device_window) SendMessageA(parent, WM_SIM_RESTYLE, 0, 0);
    window_order_apply();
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
