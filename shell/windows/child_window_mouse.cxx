// Mouse and touch input of child windows: the client and non-client paths,
// the mouse router, the hit-test rule and the cursor.
#include <cmath>
#include <cstdlib>

#include <windows.h>

#include <commctrl.h>

#include "appframe/application.h"
#include "appframe/chains.h"
#include "modules/controls.h"
#include "modules/globaldata.h"
#include "modules/graphics2d.h"
#include "modules/menurender.h"
#include "modules/panels.h"
#include "modules/viewwindow.h"
#include "shell/application/application_seams.hxx"
#include "shell/input/mouse.hxx"
#include "shell/windows/back_buffer.hxx"
#include "shell/windows/child_window_hooks.hxx"
#include "shell/windows/child_window_private.hxx"
#include "shell/windows/main_window_hooks.hxx"
#include "shell/windows/window_hooks.hxx"
#include "shell/windows/window_life.hxx"

namespace shell {
namespace {

constexpr CHAINID kChainEvents = 16;
constexpr CHAINID kChainType2Mouse = 45;
constexpr CHAINID kChainWheel = 9;
constexpr unsigned kWheelForward = 0x107BC;
constexpr unsigned kWheelBackward = 0x107BD;
constexpr int kHitClose = 20;
constexpr LONG kHideCounterReset = 100;

MOUSE_LISTENER g_listener = nullptr;
bool g_press_kept = false;  // the press being routed is kept from the default procedure
struct {
    void* record = nullptr;
    POINT point{};
} g_menu_target;

ChildWindowHooks& hooks() { return child_window_hooks(); }

bool mouse_disabled(const AWIND* w) { return w->flags & AWIND_FLAG_NO_MOUSE; }
bool undocked(const AWIND* w) { return w->flags & AWIND_FLAG_UNDOCKED; }
bool menu_open() {
    IMenuSystem* menus = GetMenuSystem();
    return menus && menus->IsMenuOpen();
}
bool mouse_mode() { return mouse_mode_active() && !menu_open(); }
int mouse_captured() {
    IGlobalVars* vars = GetGlobalVars();
    return vars ? vars->GetMouseCaptured() : 0;
}
bool hits_pass_through() {
    IGlobalVars* vars = GetGlobalVars();
    return vars && vars->GetHitsPassThrough();
}

bool is_button(UINT m) {
    return (m >= WM_LBUTTONDOWN && m <= WM_MBUTTONDBLCLK) || (m >= WM_XBUTTONDOWN && m <= WM_XBUTTONDBLCLK);
}
bool is_nc_button(UINT m) {
    return (m >= WM_NCLBUTTONDOWN && m <= WM_NCMBUTTONDBLCLK) || (m >= WM_NCXBUTTONDOWN && m <= WM_NCXBUTTONDBLCLK);
}
bool is_move(UINT m) { return m == WM_MOUSEMOVE || m == WM_NCMOUSEMOVE || m == WM_SIM_TOUCH_MOVE; }
// The hit codes a press may drag by: the client area, the caption, a border or corner.
bool frame_zone(WPARAM hit) { return hit == HTCLIENT || hit == HTCAPTION || (hit >= HTLEFT && hit <= HTBOTTOMRIGHT); }

POINT lparam_point(LPARAM lparam) { return {static_cast<SHORT>(LOWORD(lparam)), static_cast<SHORT>(HIWORD(lparam))}; }

// Cursor and buttons to the controls module; the message goes on to the default procedure.
void controller_feed(UINT message, WPARAM wparam) {
    POINT cursor;
    GetCursorPos(&cursor);
    RECT main{};
    if (HWND window = main_window()) {
        GetClientRect(window, &main);
        ScreenToClient(window, &cursor);
    }
    const float width = static_cast<float>(main.right), height = static_cast<float>(main.bottom);
    if (width > 0 && height > 0) mouse_controller_move((2 * cursor.x - width) / width, (2 * cursor.y - height) / height);
    int button = -1;
    bool down = true;
    switch (message) {
        case WM_LBUTTONUP: down = false; [[fallthrough]];
        case WM_LBUTTONDOWN: button = 0; break;
        case WM_MBUTTONUP: down = false; [[fallthrough]];
        case WM_MBUTTONDOWN: button = 2; break;
        case WM_XBUTTONUP: down = false; [[fallthrough]];
        case WM_XBUTTONDOWN: button = HIWORD(wparam) == XBUTTON1 ? 3 : 4; break;
    }
    if (button < 0) return;
    if (down)
        mouse_controller_btn_down(button, 0);
    else
        mouse_controller_btn_up(button, 0);
}

bool excluded_from_mouse_mode(UINT m) {
    return m == WM_NCHITTEST || m == WM_NCRBUTTONDOWN || m == WM_NCRBUTTONUP || m == WM_RBUTTONDOWN ||
           m == WM_RBUTTONUP;
}

LRESULT default_proc(ChildWindow* o, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcA(o->hwnd, m, wp, lp); }

LRESULT client_path(ChildWindow* o, UINT m, WPARAM wp, LPARAM lp, POINT client, int slot) {
    if (m != WM_LBUTTONDBLCLK && pen_signature_now()) return 0;
    if (mouse_disabled(o->awind)) return -1;
    if (mouse_mode() && !excluded_from_mouse_mode(m)) {
        controller_feed(m, wp);
        return default_proc(o, m, wp, lp);
    }
    return child_mouse_route(o, m, wp, lp, client, slot);
}

LRESULT nonclient_path(ChildWindow* o, UINT m, WPARAM wp, LPARAM lp) {
    AWIND* w = o->awind;
    if (mouse_disabled(w)) return -1;
    POINT client = lparam_point(lp);
    ScreenToClient(o->hwnd, &client);
    if (mouse_mode() && !excluded_from_mouse_mode(m)) {
        controller_feed(m, wp);
        if (mouse_controller_process_button_message(m, wp, lp)) return 0;
        return default_proc(o, m, wp, lp);
    }
    if (m == WM_NCLBUTTONDOWN) {
        if (wp == kHitClose) {
            notify_host(APP_EVENT_WINDOW_CLOSE, reinterpret_cast<DWORD>(w));
            return 0;
        }
        if (w->flags & AWIND_FLAG_PINNED) {
            if (IMenuSystem* menus = GetMenuSystem()) menus->FocusChanged(w);
            if (!mouse_captured()) return -1;
        } else if (!frame_zone(wp) ||
                   (hooks().shadow_drag_start && hooks().shadow_drag_start(o->hwnd, client.x, client.y, static_cast<int>(wp)))) {
            // The shadow window drags now: the default procedure must not start its own loop too. A code the
            // window's hit test never gives (a posted press on a scroll bar or a system menu it does not have)
            // starts no drag and no loop of the default procedure either.
            g_press_kept = true;
            const LRESULT result = child_mouse_route(o, m, wp, lp, client, 0);
            g_press_kept = false;
            return result;
        }
    }
    if (m == WM_MOUSEWHEEL) {
        auto* camera = static_cast<IViewCamera*>(w->view);
        if (camera && camera->TakesWheel(wp)) {
            const SHORT delta = static_cast<SHORT>(HIWORD(wp));
            // {3, 0, ceil(notches / 5), 0}; a notch is 120 units of wheel delta.
            struct {
                DWORD kind, zero;
                float amount;
                DWORD zero2;
            } wheel{3, 0, std::ceil(std::abs(delta) / 120.0f / 5.0f), 0};
            chain_execute(kChainWheel, delta >= 0 ? kWheelForward : kWheelBackward, &wheel);
            return 0;
        }
    }
    return child_mouse_route(o, m, wp, lp, client, 0);
}

// Hit-test rule; answers in hit codes (-1 transparent).
LRESULT hit_test(ChildWindow* o, WPARAM wp, LPARAM lp, POINT client, bool rectangles_took) {
    AWIND* w = o->awind;
    if (BlockUserInputGet()) {
        if (HWND main = main_window()) SetFocus(main);
        return 0;
    }
    struct {
        LONG x, y, answer;
    } ask{client.x, client.y, 0};
    if (w->callback) w->callback(5, w, 0, reinterpret_cast<DWORD>(&ask));
    if (ask.answer == 1 || window_gone(o->data)) return HTTRANSPARENT;
    if (ask.answer == 0 && (w->flags & AWIND_FLAG_COLOUR_KEYED) && !w->surface_id) {
        const PANEL_WINDOW* panel = get_panel_wnd(w);
        int x = client.x, y = client.y;
        if (panel) {
            x = static_cast<int>(client.x / std::fmin(std::fmax(panel->scale_x, 1.0f), 9999.0f));
            y = static_cast<int>(client.y / std::fmin(std::fmax(panel->scale_y, 1.0f), 9999.0f));
        }
        bool opaque = buffer_pixel_opaque(w->buffer, x, y);
        if (!opaque && hits_pass_through()) {
            AWIND* view = get_default_3d_window();
            auto* camera = view ? static_cast<IViewCamera*>(view->view) : nullptr;
            opaque = undocked(w) || (camera && camera->AcceptsSeeThroughHits());
        }
        if (panel && panel->hit_object) opaque = panel->hit_object->HitTest(x, y) != FALSE;
        if (!opaque) return HTTRANSPARENT;
    }
    if ((w->flags & AWIND_FLAG_OVERLAY) || rectangles_took) return HTCLIENT;
    const LRESULT answer = default_proc(o, WM_NCHITTEST, wp, lp);
    if (answer != HTCLIENT) return answer;
    if (!undocked(w) && w->layer == AWIND_MENU_LAYER) return HTTRANSPARENT;
    const bool fixed = w->min_size.width == w->max_size.width && w->min_size.height == w->max_size.height &&
                       !(w->flags & (AWIND_FLAG_RESIZABLE | AWIND_FLAG_VIEW_RELATIVE));
    const bool own_frame = w->flags & AWIND_FLAG_OWN_FRAME;
    if ((own_frame || (!(w->flags & AWIND_FLAG_FULL_DEVICE) && !fixed)) && !(w->flags & AWIND_FLAG_PINNED)) {
        RECT frame;
        GetWindowRect(o->hwnd, &frame);
        POINT screen = lparam_point(lp);
        const int zone = child_drag_zone(frame, screen);
        if (zone != 1) return zone;
        if (own_frame && w != get_default_3d_window()) {
            RECT main{};
            if (HWND window = main_window()) GetClientRect(window, &main);
            const LONG m = main.right >= 1024 ? 20 : 10;
            if (screen.y < frame.top + m) return screen.x >= frame.right - m ? kHitClose : HTCAPTION;
        }
    }
    if (w->flags & AWIND_FLAG_SEE_THROUGH) return HTTRANSPARENT;
    if (w == get_default_3d_window()) return HTCLIENT;
    return data_of(w)->cursor ? HTCLIENT : HTCAPTION;
}

}  // namespace

bool pen_signature_now() { return (GetMessageExtraInfo() & 0xFF515700) == 0xFF515700; }

void child_menu_target_set(void* record, POINT point) {
    g_menu_target.record = record;
    g_menu_target.point = point;
}

LRESULT child_mouse_route(ChildWindow* o, UINT m, WPARAM wp, LPARAM lp, POINT client, int slot) {
    AWIND* w = o->awind;
    // Every call out (captures ending, modules, the listener, the rectangles) may close the window; once it
    // has, nothing of it is touched again (its block and object are kept alive by the dispatch's hold).
    auto gone = [o] { return window_gone(o->data); };
    mouse_slot_check(slot, FALSE);
    if (gone()) return 0;
    if (m == WM_LBUTTONDOWN || m == WM_RBUTTONDOWN || m == WM_NCLBUTTONDOWN || m == WM_NCRBUTTONDOWN ||
        m == WM_SIM_TOUCH_DOWN) {
        o->menu_destroy();
        if (menu_open())
            if (IFacadeSystem* facade = GetFacadeSystem()) facade->Menus(FACADE_MENUS_DISMISS);
        view_window_select(w);
        g_ApplicationGlobals.view_select_state = 2;
        if (gone()) return 0;
    }
    if (m == WM_SIM_MENU_CLOSED && main_window_is_active()) {
        if (g_menu_target.record) {
            chain_execute(kChainEvents, 400, nullptr);
            g_menu_target.record = nullptr;
        }
        return 0;
    }
    if (w->type == 2 && (m == WM_MOUSEMOVE || m == WM_LBUTTONDOWN || m == WM_LBUTTONUP || m == WM_NCMOUSEMOVE ||
                         m == WM_NCLBUTTONDOWN || m == WM_NCLBUTTONUP)) {
        struct {
            POINT* point;
            AWIND* window;
            UINT message;
        } record{&client, w, m};
        chain_execute(kChainType2Mouse, 0, &record);
        if (gone()) return 0;
    }
    bool took = false;
    if (main_window_is_active() && (m != WM_NCHITTEST || slot == 0) && !BlockUserInputGet()) {
        if (g_listener) g_listener(MOUSEMSG{o->hwnd, m, wp, lp, client.x, client.y});
        if (gone() || (mouse_captured() == 1 && m != WM_NCHITTEST)) return 0;
        took = hooks().rectangles_route && hooks().rectangles_route(w, m, wp, lp, client, slot);
        if (gone()) return 0;
        const bool help = mouse_globals().help != 0;
        if (slot == 0 && o->data->tooltip && help) {
            MSG relay{o->hwnd, m, wp, lp, static_cast<DWORD>(GetMessageTime()), {}};
            const DWORD at = GetMessagePos();
            relay.pt = {static_cast<SHORT>(LOWORD(at)), static_cast<SHORT>(HIWORD(at))};
            SendMessageA(o->data->tooltip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&relay));
        }
    }
    if (!is_move(m) && m != WM_NCHITTEST) mouse_slot_check(slot, TRUE);
    if (gone()) return 0;
    if (m == WM_NCHITTEST) return hit_test(o, wp, lp, client, took);
    if (is_move(m) || m == WM_LBUTTONDOWN || m == WM_LBUTTONUP) child_drag(o, m, client);
    if (took || g_press_kept) return 0;
    return default_proc(o, m, wp, lp);
}

bool child_mouse_message(ChildWindow* o, UINT m, WPARAM wp, LPARAM lp, LRESULT* result) {
    AWIND* w = o->awind;
    if (m == WM_NCHITTEST || m == WM_NCMOUSEMOVE) {
        *result = nonclient_path(o, m, wp, lp);
        return true;
    }
    if (is_nc_button(m)) {
        if (mouse_disabled(w)) {
            *result = -1;
            return true;
        }
        set_hide_countdown(kHideCounterReset);
        if (m == WM_NCLBUTTONDOWN || m == WM_NCRBUTTONDOWN || m == WM_NCXBUTTONDOWN) app_window_to_front(w);
        *result = nonclient_path(o, m, wp, lp);
        return true;
    }
    if (m == WM_MOUSEMOVE || m == WM_SIM_MENU_CLOSED) {
        *result = client_path(o, m, wp, lp, lparam_point(lp), 0);
        return true;
    }
    if (is_button(m)) {
        if (m != WM_LBUTTONDBLCLK && pen_signature_now()) {
            *result = 0;
            return true;
        }
        if (mouse_disabled(w)) {
            *result = -1;
            return true;
        }
        set_hide_countdown(kHideCounterReset);
        *result = client_path(o, m, wp, lp, lparam_point(lp), 0);
        return true;
    }
    if (m == WM_MOUSEWHEEL) {
        if (mouse_disabled(w)) {
            *result = -1;
            return true;
        }
        set_hide_countdown(kHideCounterReset);
        *result = nonclient_path(o, m, wp, lp);
        return true;
    }
    if (m == WM_SIM_TOUCH_DOWN || m == WM_SIM_TOUCH_UP || m == WM_SIM_TOUCH_MOVE) {
        POINT client = lparam_point(lp);
        ScreenToClient(o->hwnd, &client);
        *result = client_path(o, m, wp, MAKELPARAM(client.x, client.y), client, static_cast<int>(wp));
        return true;
    }
    return false;
}

void child_touch(ChildWindow* o, WPARAM wp, LPARAM lp) {
    touch_read(o->hwnd, wp, lp);
    MultiTouch::TOUCH_DATA samples[kTouchSamples];
    const int count = touch_listed(samples, kTouchSamples);
    for (int i = 0; i < count; ++i) {
        POINT p{samples[i].x, samples[i].y};
        if (mouse_multiplier_enabled()) p.x *= mouse_multiplier_x(), p.y *= mouse_multiplier_y();
        HWND target = WindowFromPoint(p);
        if (!target) continue;
        const BYTE flags = samples[i].flags;
        const UINT message = (flags & TOUCH_FLAG_MOVING)    ? WM_SIM_TOUCH_MOVE
                             : (flags & TOUCH_FLAG_CONTACT) ? WM_SIM_TOUCH_DOWN
                                                            : WM_SIM_TOUCH_UP;
        SendMessageA(target, message, flags & TOUCH_FLAG_SLOT_MASK, MAKELPARAM(p.x, p.y));
    }
}

void child_listener_set(MOUSE_LISTENER listener) { g_listener = listener; }

}  // namespace shell

APPFRAME_API int APPFRAME_CALL register_for_all_window_mouse_events(MOUSE_LISTENER listener) {
    shell::child_listener_set(listener);
    return 1;
}

APPFRAME_API int APPFRAME_CALL unregister_for_all_window_mouse_events(MOUSE_LISTENER) {
    shell::child_listener_set(nullptr);
    return 1;
}
