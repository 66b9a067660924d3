// Moving and resizing windows with the mouse in full screen, with snapping to
// panel windows, 3D views and monitor edges, and the cursor over the zones.
#include <algorithm>
#include <cstdlib>

#include "modules/controls.h"
#include "modules/viewwindow.h"
#include "shell/application/application_seams.hxx"
#include "shell/windows/child_window_hooks.hxx"
#include "shell/windows/child_window_private.hxx"
#include "shell/windows/main_window_hooks.hxx"
#include "shell/windows/window_hooks.hxx"

namespace shell {
namespace {

constexpr LONG kBorder = 4;
constexpr LONG kSnap = 15;

bool undocked(const AWIND* w) { return w->flags & AWIND_FLAG_UNDOCKED; }

// The window that moves: the main window for the view host, else the frame.
HWND moved_window(ChildWindow* o) {
    return (o->awind->flags & AWIND_FLAG_VIEW_HOST) ? main_window() : o->data->frame;
}

bool drag_applies(ChildWindow* o) {
    AWIND* w = o->awind;
    return GetFullScreen() && w->layer != AWIND_MENU_LAYER &&
           (undocked(w) || (w->flags & AWIND_FLAG_VIEW_HOST)) && !(w->flags & AWIND_FLAG_PINNED) &&
           !o->data->cursor && moved_window(o);
}

BOOL CALLBACK collect_monitor(HMONITOR, HDC, LPRECT rect, LPARAM data) {
    auto* o = reinterpret_cast<ChildWindow*>(data);
    if (o->monitor_count < 8) o->monitors[o->monitor_count++] = *rect;
    return TRUE;
}

bool snap_target(AWIND* candidate, AWIND* self) {
    if (candidate == self || !candidate->private_data || !(candidate->flags & AWIND_FLAG_SHOWN)) return false;
    auto** state = static_cast<void**>(candidate->view_state);
    auto* view_state = state ? static_cast<IViewState*>(state[1]) : nullptr;
    return !view_state || view_state->IsSnapTarget();
}

// Screen rectangles of the panel and 3D view windows that are snap targets, then the monitors.
int collect_targets(ChildWindow* o, RECT* out, int max) {
    int n = 0;
    auto add_list = [&](AWIND** list, DWORD count) {
        for (DWORD i = 0; i < count && n < max; ++i)
            if (snap_target(list[i], o->awind)) {
                AWINDDATA* d = data_of(list[i]);
                HWND shown = undocked(list[i]) && d->frame ? d->frame : d->child;
                if (GetWindowRect(shown, &out[n])) ++n;
            }
    };
    AWIND** list = nullptr;
    DWORD count = 0;
    if (panel_windows_get(&list, &count) == 0 && list) add_list(list, count), window_list_free(&list);
    list = nullptr;
    if (window_list_get(&list, &count, WINDOW_TYPE_VIEW3D) == 0 && list) add_list(list, count), window_list_free(&list);
    for (int i = 0; i < o->monitor_count && n < max; ++i) out[n++] = o->monitors[i];
    return n;
}

}  // namespace

int child_drag_zone(const RECT& r, POINT p) {
    const bool left = p.x < r.left + kBorder, right = p.x >= r.right - kBorder;
    const bool top = p.y < r.top + kBorder, bottom = p.y >= r.bottom - kBorder;
    if (left && top) return HTTOPLEFT;
    if (right && top) return HTTOPRIGHT;
    if (left && bottom) return HTBOTTOMLEFT;
    if (right && bottom) return HTBOTTOMRIGHT;
    if (top) return HTTOP;
    if (right) return HTRIGHT;
    if (bottom) return HTBOTTOM;
    if (left) return HTLEFT;
    return HTCAPTION - 1;  // 1: move
}

RECT child_drag_snap(const RECT& moved, int zone, const RECT* targets, int count) {
    RECT r = moved;
    const bool moves = zone == 1;
    const bool left = moves || zone == HTLEFT || zone == HTTOPLEFT || zone == HTBOTTOMLEFT;
    const bool right = moves || zone == HTRIGHT || zone == HTTOPRIGHT || zone == HTBOTTOMRIGHT;
    const bool top = moves || zone == HTTOP || zone == HTTOPLEFT || zone == HTTOPRIGHT;
    const bool bottom = moves || zone == HTBOTTOM || zone == HTBOTTOMLEFT || zone == HTBOTTOMRIGHT;
    // The nearest target edge within reach of a moving edge: horizontal ones for x, vertical for y.
    auto nearest = [&](LONG edge, bool vertical, LONG* best) {
        LONG distance = kSnap + 1;
        for (int i = 0; i < count; ++i) {
            const LONG edges[2] = {vertical ? targets[i].left : targets[i].top,
                                   vertical ? targets[i].right : targets[i].bottom};
            for (LONG t : edges)
                if (std::labs(t - edge) < distance) distance = std::labs(t - edge), *best = t;
        }
        return distance <= kSnap;
    };
    LONG to = 0;
    if (moves) {
        const LONG w = r.right - r.left, h = r.bottom - r.top;
        if (nearest(r.left, true, &to)) r.left = to, r.right = to + w;
        else if (nearest(r.right, true, &to)) r.right = to, r.left = to - w;
        if (nearest(r.top, false, &to)) r.top = to, r.bottom = to + h;
        else if (nearest(r.bottom, false, &to)) r.bottom = to, r.top = to - h;
        return r;
    }
    if (left && nearest(r.left, true, &to)) r.left = to;
    if (right && nearest(r.right, true, &to)) r.right = to;
    if (top && nearest(r.top, false, &to)) r.top = to;
    if (bottom && nearest(r.bottom, false, &to)) r.bottom = to;
    return r;
}

bool child_drag_apply(const RECT& start, int zone, LONG dx, LONG dy, RECT* out) {
    RECT r = start;
    if (zone == 1) {
        OffsetRect(&r, dx, dy);
        *out = r;
        return true;
    }
    const bool left = zone == HTLEFT || zone == HTTOPLEFT || zone == HTBOTTOMLEFT;
    const bool right = zone == HTRIGHT || zone == HTTOPRIGHT || zone == HTBOTTOMRIGHT;
    const bool top = zone == HTTOP || zone == HTTOPLEFT || zone == HTTOPRIGHT;
    const bool bottom = zone == HTBOTTOM || zone == HTBOTTOMLEFT || zone == HTBOTTOMRIGHT;
    if (left) r.left += dx;
    if (right) r.right += dx;
    if (top) r.top += dy;
    if (bottom) r.bottom += dy;
    const bool narrow = r.right - r.left < kMinimumSize, low = r.bottom - r.top < kMinimumSize;
    const bool corner = (left || right) && (top || bottom);
    if (corner && narrow && low) return false;  // ignored
    if (narrow) left ? r.left = r.right - kMinimumSize : r.right = r.left + kMinimumSize;
    if (low) top ? r.top = r.bottom - kMinimumSize : r.bottom = r.top + kMinimumSize;
    *out = r;
    return true;
}

void child_drag(ChildWindow* o, UINT m, POINT client) {
    if (!drag_applies(o)) return;
    HWND frame = moved_window(o);
    POINT screen = client;
    ClientToScreen(o->hwnd, &screen);
    if (m == WM_LBUTTONDOWN) {
        SetCapture(o->hwnd);
        GetWindowRect(frame, &o->drag_rect);
        o->drag_point = {screen.x - o->drag_rect.left, screen.y - o->drag_rect.top};
        o->drag_zone = child_drag_zone(o->drag_rect, screen);
        o->monitor_count = 0;
        EnumDisplayMonitors(nullptr, nullptr, collect_monitor, reinterpret_cast<LPARAM>(o));
    } else if (m == WM_LBUTTONUP) {
        o->drag_zone = 0;
        if (o->resizing) {
            o->awind->flags &= ~AWIND_FLAG_RESIZING;
            SetWindowLongA(frame, GWL_STYLE, GetWindowLongA(frame, GWL_STYLE) & ~WS_BORDER);
            child_relayout_pending_set();
            child_relayout_request();
        }
        o->dragged = o->resizing = 0;
        ReleaseCapture();
    } else if (o->drag_zone) {
        // drag_point is relative to the frame as it was at the start (drag_rect).
        const LONG dx = screen.x - (o->drag_rect.left + o->drag_point.x);
        const LONG dy = screen.y - (o->drag_rect.top + o->drag_point.y);
        RECT moved;
        if (!child_drag_apply(o->drag_rect, o->drag_zone, dx, dy, &moved)) return;
        RECT targets[64];
        const int count = collect_targets(o, targets, 64);
        RECT snapped = child_drag_snap(moved, o->drag_zone, targets, count);
        if (o->drag_zone != 1) {
            if (!o->resizing) {
                o->resizing = 1;
                o->awind->flags |= AWIND_FLAG_RESIZING;
                SetWindowLongA(frame, GWL_STYLE, GetWindowLongA(frame, GWL_STYLE) | WS_BORDER);
            }
            if (snapped.right - snapped.left < kMinimumSize || snapped.bottom - snapped.top < kMinimumSize)
                snapped = moved;
        }
        o->dragged = 1;
        MoveWindow(frame, snapped.left, snapped.top, snapped.right - snapped.left, snapped.bottom - snapped.top, TRUE);
    } else {
        RECT r;
        GetWindowRect(frame, &r);
        o->hover_zone = child_drag_zone(r, screen);
    }
}

bool child_cursor_set(ChildWindow* o) {
    AWIND* w = o->awind;
    const bool hidden = main_window_mode() == 0 && hide_countdown() == -1 &&
                        main_setting(MainSetting::CursorAutoHide, 0) != 0;
    if (hidden) {
        SetCursor(nullptr);
        return true;
    }
    if (mouse_mode_active()) {
        SetCursor(LoadCursorA(nullptr, IDC_CROSS));
        return true;
    }
    if (!wait_cursor_shown() && o->data->cursor && main_window_is_active() && !(o->resizing && o->dragged)) {
        o->own_cursor = 1;
        SetCursor(o->data->cursor);
        return true;
    }
    o->own_cursor = 0;
    if (!GetFullScreen() || (w->flags & AWIND_FLAG_PINNED)) return false;
    const int zone = o->drag_zone ? o->drag_zone : o->hover_zone;
    LPCSTR shape = nullptr;
    if (zone == HTLEFT || zone == HTRIGHT) shape = IDC_SIZEWE;
    if (zone == HTTOP || zone == HTBOTTOM) shape = IDC_SIZENS;
    if (zone == HTTOPLEFT || zone == HTBOTTOMRIGHT) shape = IDC_SIZENWSE;
    if (zone == HTTOPRIGHT || zone == HTBOTTOMLEFT) shape = IDC_SIZENESW;
    if (!shape) return false;
    SetCursor(LoadCursorA(nullptr, shape));
    return true;
}

}  // namespace shell
