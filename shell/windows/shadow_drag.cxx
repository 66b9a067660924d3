// The shadow window (QVWXSHADOW): a transparent pop-up that follows the mouse
// while the user drags or resizes a docked window by its frame zones and, on
// release, puts the window where it was dropped, snapped to its neighbours.
#include <algorithm>
#include <cstdlib>
#include <new>

#include "modules/graphics2d.h"
#include "shell/application/application_seams.hxx"
#include "shell/application/application_state.hxx"
#include "shell/windows/awind_data.hxx"
#include "shell/windows/child_window_hooks.hxx"
#include "shell/windows/floating_windows.hxx"
#include "shell/windows/main_window_hooks.hxx"
#include "shell/windows/window_frame.hxx"
#include "shell/windows/window_hooks.hxx"
#include "shell/windows/window_messages.hxx"
#include "shell/windows/window_property.hxx"

namespace shell {
namespace {

constexpr LONG kBorder = 4;
constexpr LONG kSnap = 15;
constexpr LONG kHideCounterReset = 100;

// One drag, from the press to the release; the shadow window's user data.
struct SHADOWDRAG {
    MINMAXINFO limits;  // the child's; non-zero minimum tracking sizes raised by 1
    LONG uses;          // 1 for the window, 1 more for each message being handled
    HWND shadow;
    HWND child;
    HWND target;   // where the child is dropped; none before the first move
    RECT dropped;  // in the target's client coordinates
    POINT grab;    // in the child's client coordinates
    RECT start;    // the child's client rectangle on screen at the press
    int zone;      // 1 or 2 move, 10 to 17 a border or corner
    bool ending;   // the shadow window is being destroyed
};

bool g_attached = false;  // the window being made took its record

bool moves(int zone) { return zone == HTCLIENT || zone == HTCAPTION; }
bool border(int zone) { return zone >= HTLEFT && zone <= HTBOTTOMRIGHT; }
bool left_edge(int zone) { return zone == HTLEFT || zone == HTTOPLEFT || zone == HTBOTTOMLEFT; }
bool right_edge(int zone) { return zone == HTRIGHT || zone == HTTOPRIGHT || zone == HTBOTTOMRIGHT; }
bool top_edge(int zone) { return zone == HTTOP || zone == HTTOPLEFT || zone == HTTOPRIGHT; }
bool bottom_edge(int zone) { return zone == HTBOTTOM || zone == HTBOTTOMLEFT || zone == HTBOTTOMRIGHT; }

RECT screen_client_rect(HWND window) {
    RECT r{};
    GetClientRect(window, &r);
    MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// The display device whose window is the target or holds it.
IDisplayDevice* device_of(HWND target) {
    IDisplayDeviceManager* manager = GetDisplayDeviceManager();
    for (int i = 0, n = manager ? manager->GetDeviceCount() : 0; i < n; ++i) {
        IDisplayDevice* device = manager->GetDevice(i);
        HWND window = device ? device->GetWindow() : nullptr;
        if (window && (window == target || IsChild(window, target))) return device;
    }
    return nullptr;
}

// Client rectangles (screen) of the other shown child windows in the target that snap.
int neighbours_collect(HWND target, HWND self, RECT* out, int max) {
    char name[16];
    int n = 0;
    for (HWND w = GetWindow(target, GW_CHILD); w && n < max; w = GetWindow(w, GW_HWNDNEXT)) {
        if (w == self || !IsWindowVisible(w) || !GetClassNameA(w, name, sizeof name) ||
            lstrcmpiA(name, "QVWXCHILD") != 0)
            continue;
        const AWIND* record = window_property_get(w);
        if (!record || (record->flags & AWIND_FLAG_FULL_DEVICE)) continue;
        if (record->type == 2 || record->type == 3 || record->type == 5) out[n++] = screen_client_rect(w);
    }
    return n;
}

// Width or height (last - first + 1) kept within the limits by moving the dragged edge.
void limit(LONG& first, LONG& last, bool first_dragged, LONG minimum, LONG maximum) {
    const LONG size = last - first + 1;
    LONG wanted = size;
    if (size < minimum) wanted = minimum;
    if (maximum && size > maximum) wanted = maximum;
    if (wanted == size) return;
    if (first_dragged)
        first = last + 1 - wanted;
    else
        last = first + wanted - 1;
}

void drag(SHADOWDRAG* d, POINT cursor) {
    HWND target = GetParent(d->child);
    if (!target) return;
    const RECT client = screen_client_rect(target);
    RECT r;
    if (moves(d->zone)) {
        RECT shadow;
        GetWindowRect(d->shadow, &shadow);
        r = {cursor.x - d->grab.x, cursor.y - d->grab.y, 0, 0};
        r.right = r.left + shadow.right - shadow.left;
        r.bottom = r.top + shadow.bottom - shadow.top;
    } else if (border(d->zone)) {
        cursor.x = std::clamp(cursor.x, client.left, std::max(client.left, client.right - 1));
        cursor.y = std::clamp(cursor.y, client.top, std::max(client.top, client.bottom - 1));
        const POINT grab{d->start.left + d->grab.x, d->start.top + d->grab.y};
        r = d->start;
        if (left_edge(d->zone)) r.left = cursor.x - d->grab.x;
        if (right_edge(d->zone)) r.right = cursor.x + (d->start.right - grab.x);
        if (top_edge(d->zone)) r.top = cursor.y - d->grab.y;
        if (bottom_edge(d->zone)) r.bottom = cursor.y + (d->start.bottom - grab.y);
        limit(r.left, r.right, left_edge(d->zone), d->limits.ptMinTrackSize.x, d->limits.ptMaxTrackSize.x);
        limit(r.top, r.bottom, top_edge(d->zone), d->limits.ptMinTrackSize.y, d->limits.ptMaxTrackSize.y);
    } else {
        return;
    }
    RECT neighbours[64];
    const int count = neighbours_collect(target, d->child, neighbours, 64);
    const AWIND* record = window_property_get(d->child);
    const bool keep_inside = record && (record->surface_id || (record->flags & AWIND_FLAG_KEEP_INSIDE));
    r = shadow_snap(r, d->zone, neighbours, count, client, keep_inside, d->start);

    d->target = target;
    d->dropped = r;
    MapWindowPoints(nullptr, target, reinterpret_cast<POINT*>(&d->dropped), 2);
    if (IDisplayDevice* device = device_of(target)) {
        RECT band = r;
        MapWindowPoints(nullptr, device->GetWindow(), reinterpret_cast<POINT*>(&band), 2);
        rubberband_set(device->GetId(), band);
    }
    SetWindowPos(d->shadow, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 SWP_NOZORDER | SWP_NOREDRAW | SWP_NOACTIVATE | (moves(d->zone) ? SWP_NOSIZE : 0));
    set_hide_countdown(kHideCounterReset);
    idle_step();  // the views keep drawing during the drag
}

void drop(SHADOWDRAG* d) {
    rubberband_clear();
    HWND child = d->child;
    if (d->target && IsWindow(child) && IsWindow(d->target)) {
        if (d->target != GetParent(child)) {
            const bool focused = GetFocus() == child;
            SetParent(child, d->target);
            if (focused) SetFocus(child);
        }
        if (device_of(d->target)) {
            const RECT& r = d->dropped;
            MoveWindow(child, r.left, r.top, r.right - r.left, r.bottom - r.top, FALSE);
            SendMessageA(child, WM_SIM_RESTYLE, 0, 0);
        }
    }
    set_hide_countdown(kHideCounterReset);
    d->ending = true;
    DestroyWindow(d->shadow);
}

LRESULT handle(SHADOWDRAG* d, HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_CREATE: SetCapture(window); return 0;
        case WM_MOUSEMOVE:
            if (wparam & MK_LBUTTON) {
                POINT cursor{static_cast<SHORT>(LOWORD(lparam)), static_cast<SHORT>(HIWORD(lparam))};
                ClientToScreen(window, &cursor);
                drag(d, cursor);
            }
            return 0;
        case WM_LBUTTONUP: drop(d); return 0;
        case WM_CAPTURECHANGED:
            // Without the capture the release never comes: the drag ends where it started.
            if (!d->ending && reinterpret_cast<HWND>(lparam) != window) {
                d->ending = true;
                rubberband_clear();
                DestroyWindow(window);
            }
            return 0;
        case WM_DESTROY:
            d->ending = true;
            if (GetCapture() == window) ReleaseCapture();
            if (AWIND* record = IsWindow(d->child) ? window_property_get(d->child) : nullptr)
                app_window_to_front(record);
            --d->uses;
            return 0;
        case WM_PAINT: ValidateRect(window, nullptr); return 0;
        case WM_NCPAINT: return 0;
        case WM_ERASEBKGND: return 1;
    }
    return DefWindowProcA(window, message, wparam, lparam);
}

}  // namespace

int shadow_zone(const RECT& client, POINT p, int hit_code) {
    const bool left = p.x < client.left + kBorder, right = p.x >= client.right - kBorder;
    const bool top = p.y < client.top + kBorder, bottom = p.y >= client.bottom - kBorder;
    if (left && top) return HTTOPLEFT;
    if (left && bottom) return HTBOTTOMLEFT;
    if (right && top) return HTTOPRIGHT;
    if (right && bottom) return HTBOTTOMRIGHT;
    if (left) return HTLEFT;
    if (right) return HTRIGHT;
    if (top) return HTTOP;
    if (bottom) return HTBOTTOM;
    return hit_code;
}

RECT shadow_snap(RECT r, int zone, const RECT* neighbours, int count, const RECT& client, bool keep_inside,
                 const RECT& start) {
    const bool move = moves(zone);
    auto close_to = [](LONG a, LONG b) { return std::labs(a - b) <= kSnap; };
    // An edge jumps onto its mark; a move takes the whole rectangle along, keeping its size.
    auto snap_x = [&](LONG& edge, LONG to) {
        if (move) OffsetRect(&r, to - edge, 0);
        else edge = to;
    };
    auto snap_y = [&](LONG& edge, LONG to) {
        if (move) OffsetRect(&r, 0, to - edge);
        else edge = to;
    };
    for (int i = 0; i < count; ++i) {
        RECT reach = neighbours[i], overlap;
        InflateRect(&reach, kSnap, kSnap);
        if (!IntersectRect(&overlap, &reach, &r)) continue;
        const RECT& n = neighbours[i];
        if (close_to(r.left, n.right)) snap_x(r.left, n.right);
        else if (close_to(r.right, n.left)) snap_x(r.right, n.left);
        if (close_to(r.top, n.bottom)) snap_y(r.top, n.bottom);
        else if (close_to(r.bottom, n.top)) snap_y(r.bottom, n.top);
    }
    if (close_to(r.left, client.left)) snap_x(r.left, client.left);
    else if (close_to(r.right, client.right)) snap_x(r.right, client.right);
    if (close_to(r.top, client.top)) snap_y(r.top, client.top);
    else if (close_to(r.bottom, client.bottom)) snap_y(r.bottom, client.bottom);

    if (keep_inside) {
        OffsetRect(&r, std::max(0L, client.left - r.left), std::max(0L, client.top - r.top));
        OffsetRect(&r, std::min(0L, client.right - r.right), std::min(0L, client.bottom - r.bottom));
        OffsetRect(&r, std::max(0L, client.left - r.left), std::max(0L, client.top - r.top));
        if (border(zone)) {
            if (!left_edge(zone)) r.left = start.left;
            if (!right_edge(zone)) r.right = start.right;
            if (!top_edge(zone)) r.top = start.top;
            if (!bottom_edge(zone)) r.bottom = start.bottom;
        }
        IntersectRect(&r, &r, &client);
        return r;
    }
    // At least kSnap pixels stay inside on every side.
    if (r.right < client.left + kSnap) OffsetRect(&r, client.left + kSnap - r.right, 0);
    if (r.left > client.right - kSnap) OffsetRect(&r, client.right - kSnap - r.left, 0);
    if (r.bottom < client.top + kSnap) OffsetRect(&r, 0, client.top + kSnap - r.bottom);
    if (r.top > client.bottom - kSnap) OffsetRect(&r, 0, client.bottom - kSnap - r.top);
    return r;
}

BOOL shadow_drag_start(HWND child, int x, int y, int hit_code) {
    // Only a press on the client area, the caption or a border or corner drags; other codes (a posted
    // press on the system menu, a scroll bar, the help button) start nothing.
    if (!moves(hit_code) && !border(hit_code)) return 0;
    if (!IsWindow(child)) return 0;
    auto* d = new (std::nothrow) SHADOWDRAG{};
    if (!d) return 0;
    d->uses = 1;
    d->child = child;
    d->grab = {x, y};
    SendMessageA(child, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&d->limits));
    if (d->limits.ptMinTrackSize.x) ++d->limits.ptMinTrackSize.x;
    if (d->limits.ptMinTrackSize.y) ++d->limits.ptMinTrackSize.y;
    d->start = screen_client_rect(child);
    d->zone = shadow_zone(d->start, POINT{d->start.left + x, d->start.top + y}, hit_code);
    g_attached = false;
    const RECT& s = d->start;
    HWND shadow = CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT, "QVWXSHADOW", "Child Shadow", WS_POPUP, s.left,
                                  s.top, s.right - s.left, s.bottom - s.top, nullptr, nullptr, host_instance(), d);
    if (!shadow) {
        if (!g_attached) delete d;  // else its window's destruction freed it
        return 0;
    }
    ShowWindow(shadow, SW_SHOWNA);
    UpdateWindow(shadow);
    return 1;
}

LRESULT CALLBACK shadow_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        auto* d = static_cast<SHADOWDRAG*>(reinterpret_cast<CREATESTRUCTA*>(lparam)->lpCreateParams);
        const LRESULT made = DefWindowProcA(window, message, wparam, lparam);
        if (made && d) {
            d->shadow = window;
            SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(d));
            g_attached = true;
        }
        return made;
    }
    auto* d = reinterpret_cast<SHADOWDRAG*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (!d) return DefWindowProcA(window, message, wparam, lparam);
    ++d->uses;
    const LRESULT result = handle(d, window, message, wparam, lparam);
    if (--d->uses == 0) {
        SetWindowLongPtrA(window, GWLP_USERDATA, 0);
        delete d;
    }
    return result;
}

namespace {
const bool g_seam_filled = [] {
    application_seams().shadow_window_proc = &shadow_proc;
    return true;
}();
}  // namespace

}  // namespace shell
