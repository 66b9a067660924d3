// Placement of child windows: restyling (dock state, visibility, anchors),
// unipix, size limits, overlays on the main 3D view and their compositor.
#include <algorithm>
#include <cstdlib>

#include "modules/graphics2d.h"
#include "modules/utility.h"
#include "modules/viewwindow.h"
#include "shell/application/application_seams.hxx"
#include "shell/windows/back_buffer.hxx"
#include "shell/windows/child_window_private.hxx"
#include "shell/windows/unipix.hxx"
#include "shell/windows/window_devices.hxx"
#include "shell/windows/window_hooks.hxx"
#include "shell/windows/window_layers.hxx"
#include "shell/windows/window_property.hxx"

namespace shell {
namespace {

DWORD g_multiplier_x = 1, g_multiplier_y = 1, g_multiplier_on = 0;

bool undocked(const AWIND* w) { return w->flags & AWIND_FLAG_UNDOCKED; }
bool has_size(const AWIND_RECT& r) { return r.width > 0 && r.height > 0; }

RECT device_rect_of(const AWIND* w) {
    RECT r{};
    if (IDisplayDevice* device = window_cached_device(w)) device->GetRect(&r);
    return r;
}

void fixed_sizes_restore(AWIND* w, const RECT& device, LONG old_bottom) {
    const AWIND_SIZE& mn = w->min_size;
    const AWIND_SIZE& mx = w->max_size;
    if (mn.width && mn.width == mx.width) w->rect.width = mn.width;
    if (mn.height && mn.height == mx.height) {
        const LONG difference = w->rect.height - mn.height;
        w->rect.height = mn.height;
        const LONG device_bottom = device.bottom - device.top;
        const bool bottom_anchored = (w->flags & AWIND_FLAG_VANCHOR_MASK) == 0x04000000u;
        if (bottom_anchored || std::labs(old_bottom - device_bottom) <= 16)
            w->rect.y = device_bottom - w->rect.height;
        else if (old_bottom > device_bottom + 16)
            w->rect.y += difference;
    }
}

HWND host_of_overlays(AWIND* host) { return data_of(host)->child; }

}  // namespace

void mouse_multipliers_read() {
    const CONFIG_ITEM items[3] = {{"MOUSE", "MouseMultiplierX", CONFIG_ITEM_INT, &g_multiplier_x},
                                  {"MOUSE", "MouseMultiplierY", CONFIG_ITEM_INT, &g_multiplier_y},
                                  {"MOUSE", "EnableMouseMultiplier", CONFIG_ITEM_FLAG, &g_multiplier_on}};
    config_items_read(items, 3);
}
bool mouse_multiplier_enabled() { return g_multiplier_on != 0; }
LONG mouse_multiplier_x() { return static_cast<LONG>(g_multiplier_x); }
LONG mouse_multiplier_y() { return static_cast<LONG>(g_multiplier_y); }

void child_limits_compute(AWIND* w) {
    ChildWindow* o = object_of(w);
    if (!o) return;
    const RECT device = device_rect_of(w);
    o->limits.ptMaxSize = {device.right - device.left, device.bottom - device.top};
    o->limits.ptMinTrackSize = {w->min_size.width, w->min_size.height};
    LONG mx = w->max_size.width, my = w->max_size.height;
    if (!mx) mx = o->limits.ptMaxSize.x;
    if (!my) my = o->limits.ptMaxSize.y;
    o->limits.ptMaxTrackSize = {mx, my};
}

POINT child_position_on_device(ChildWindow* o) {
    RECT r;
    GetWindowRect(o->hwnd, &r);
    HWND parent = GetParent(o->hwnd);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    return {r.left, r.top};
}

void child_pixels_from_unipix(AWIND* w) {
    if ((w->flags & AWIND_FLAG_OVERLAY) && has_size(w->rect)) return;
    const RECT device = device_rect_of(w);
    const UnipixScale s = unipix_scale(device);
    const LONG old_bottom = w->rect.y + w->rect.height;
    if (!undocked(w)) {
        w->rect.x = pixel_from_unipix(w->unipix.x, s.x);
        w->rect.y = pixel_from_unipix(w->unipix.y, s.y);
    }
    w->rect.width = pixel_from_unipix(w->unipix.width, s.x);
    w->rect.height = pixel_from_unipix(w->unipix.height, s.y);
    if (w->flags & AWIND_FLAG_VIEW_RELATIVE) {
        if (!main_window_in_size_move() && std::labs(w->rect.width - w->min_size.width) <= 16 &&
            std::labs(w->rect.height - w->min_size.height) <= 32)
            fixed_sizes_restore(w, device, old_bottom);
        return;
    }
    fixed_sizes_restore(w, device, old_bottom);
    if (w->rect.x < 0 || w->rect.x > device.right - device.left) w->rect.x = 0;
    if (w->rect.y < 0 || w->rect.y > device.bottom - device.top) w->rect.y = 0;
}

void child_unipix_from_pixels(AWIND* w) {
    if (w->rect.width <= 1 || w->rect.height <= 1 || (w->flags & AWIND_FLAG_OVERLAY)) return;
    const UnipixScale s = unipix_scale(device_rect_of(w));
    if (!s.x || !s.y) return;
    if (!undocked(w)) {
        w->unipix.x = unipix_from_pixel(w->rect.x, s.x);
        w->unipix.y = unipix_from_pixel(w->rect.y, s.y);
    }
    w->unipix.width = unipix_from_pixel(w->rect.width, s.x);
    w->unipix.height = unipix_from_pixel(w->rect.height, s.y);
}

void child_overlay_place(ChildWindow* o) {
    AWIND* w = o->awind;
    AWIND* view = get_default_3d_window();
    if (o->placing || !view) return;
    o->placing = 1;
    const LONG V = static_cast<LONG>(view->buffer.width), H = static_cast<LONG>(view->buffer.height);
    const AWIND_RECT& u = w->unipix;
    if (w->flags & (AWIND_FLAG_RESIZABLE | AWIND_FLAG_VIEW_RELATIVE)) {
        w->rect = {V * u.x / kUnipixWidth, H * u.y / kUnipixHeight, V * u.width / kUnipixWidth,
                   H * u.height / kUnipixHeight};
        MoveWindow(o->hwnd, w->rect.x, w->rect.y, w->rect.width, w->rect.height, TRUE);
    } else {
        const LONG bw = static_cast<LONG>(w->buffer.width), bh = static_cast<LONG>(w->buffer.height);
        w->rect.x = u.x == 0 ? 0 : u.x + u.width < kUnipixWidth ? (V - bw) / 2 : V - bw - 1;
        w->rect.y = u.y == 0 ? 0 : u.y + u.height < kUnipixHeight ? (H - bh) / 2 : H - bh - 1;
        SetWindowPos(o->hwnd, nullptr, w->rect.x, w->rect.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    w->view_size = {V, H};
    o->placing = 0;
}

void child_overlay_resized(ChildWindow* o) {
    AWIND* w = o->awind;
    AWIND* view = get_default_3d_window();
    if (!(w->flags & AWIND_FLAG_OVERLAY) || !view) return;
    const bool close = std::labs(w->view_size.width - static_cast<LONG>(view->buffer.width)) <= 2 &&
                       std::labs(w->view_size.height - static_cast<LONG>(view->buffer.height)) <= 2;
    if (!(has_size(w->rect) && close)) child_overlay_place(o);
}

void child_overlays_each(AWIND* host, void (*visit)(HWND overlay)) {
    HWND self = host_of_overlays(host);
    for (HWND sibling = GetWindow(self, GW_HWNDLAST); sibling; sibling = GetWindow(sibling, GW_HWNDPREV)) {
        AWIND* w = sibling == self ? nullptr : window_property_get(sibling);
        if (w && (w->flags & AWIND_FLAG_OVERLAY) && (w->flags & AWIND_FLAG_SHOWN)) visit(sibling);
    }
}

void child_overlays_composite(AWIND* host) {
    HWND self = host_of_overlays(host);
    const bool host_offset = !(host->flags & (AWIND_FLAG_UNDOCKED | AWIND_FLAG_FULL_DEVICE));
    for (HWND sibling = GetWindow(self, GW_HWNDLAST); sibling; sibling = GetWindow(sibling, GW_HWNDPREV)) {
        AWIND* w = sibling == self ? nullptr : window_property_get(sibling);
        if (!w || !(w->flags & AWIND_FLAG_OVERLAY) || !(w->flags & AWIND_FLAG_SHOWN)) continue;
        if (std::labs(w->view_size.width - static_cast<LONG>(host->buffer.width)) > 2 ||
            std::labs(w->view_size.height - static_cast<LONG>(host->buffer.height)) > 2) {
            PostMessageA(sibling, WM_SIM_VIEW_RESIZED, 0, 0);
            continue;
        }
        IMAGE2 surface{};
        if (LockSurface(w, 0, &surface) != 0) return;
        RECT d{w->rect.x, w->rect.y, static_cast<LONG>(w->buffer.width), static_cast<LONG>(w->buffer.height)};
        if (host_offset) d.left += host->rect.x, d.top += host->rect.y;
        const RECT s{0, 0, d.right, d.bottom};
        rect_convert(surface, d, w->buffer, s, false, data_of(w)->bitmap);
        UnlockSurface(w, 0);
    }
}

}  // namespace shell
