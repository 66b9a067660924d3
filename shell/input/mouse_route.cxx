// Routing mouse and touch messages to the rectangles of a window: the hit
// search, the menu layer, captures forcing their rectangle, the cursor and the
// tooltip context; polling, replays and the reported mouse position.
#include <initializer_list>

#include "appframe/application.h"
#include "modules/globaldata.h"
#include "modules/menurender.h"
#include "modules/viewwindow.h"
#include "shell/application/application_seams.hxx"
#include "shell/input/mouse.hxx"
#include "shell/windows/child_window.hxx"
#include "shell/windows/main_window_hooks.hxx"
#include "shell/windows/window_hooks.hxx"
#include "shell/windows/window_life.hxx"

namespace shell {

namespace {

constexpr LONG kHideCounterReset = 100;
constexpr DWORD kMenuLayer = 0x6000;
constexpr int kMenuHitTest = 3, kMenuDown = 0, kMenuMove = 2;

// What a search of the window's lists found beside firing.
struct Search {
    MOUSERECT* cursor = nullptr;  // the first matched rectangle
    MOUSERECT* tooltip = nullptr;
    bool matched = false;
    bool gone = false;  // a callback closed the window: the search ends there
};

bool is_wheel(UINT m) { return m == WM_MOUSEWHEEL; }
bool is_left_down(UINT m) { return m == WM_LBUTTONDOWN || m == WM_NCLBUTTONDOWN || m == WM_SIM_TOUCH_DOWN_MESSAGE; }
bool is_move(UINT m) { return m == WM_MOUSEMOVE || m == WM_NCMOUSEMOVE || m == WM_SIM_TOUCH_MOVE_MESSAGE; }

bool inside(const MOUSEREG* reg, POINT p) {
    return reg && p.x >= reg->left && p.x < reg->right && p.y >= reg->top && p.y < reg->bottom;
}

bool ends_list(const MOUSERECT* r) { return r->kind == MOUSERECT_END; }

void record_fill(MOUSERECT* rect, MOUSE_RAW_MESSAGE* message, POINT point, int slot, DWORD parameter,
                 MOUSECALLBACK* record) {
    const MOUSEREG* reg = rect->registration;
    const CaptureRecord& c = input_slot(slot).capture;
    if (c.rect == rect && c.override_position) {
        record->x = c.start_x + point.x - c.origin_x;
        record->y = c.start_y + point.y - c.origin_y;
    } else {
        record->x = reg ? point.x - reg->left : point.x;
        record->y = reg ? point.y - reg->top : point.y;
    }
    const DWORD replay = mouse_globals().default_parameter;
    record->user_parameter = replay ? replay : parameter;
    record->rect = rect;
    record->window_x = point.x;
    record->window_y = point.y;
    record->message = message;
    record->slot = static_cast<DWORD>(slot);
}

bool arrow(const MOUSERECT* r, DWORD direction) {
    return r->kind == MOUSERECT_PLAIN && r->cursor_kind == direction;
}
bool arrow_kind(const MOUSERECT* r) {
    return r->kind == MOUSERECT_PLAIN && (r->cursor_kind == 1 || r->cursor_kind == 2) &&
           (r->flags & MOUSE_LEFTSINGLE) && !(r->flags & (MOUSE_WHEEL_UP | MOUSE_WHEEL_DOWN));
}

// The rectangle that takes a wheel over the match, or null.
MOUSERECT* wheel_target(MOUSERECT* list, MOUSERECT* match, int delta) {
    if (match->flags & MOUSE_WHEEL_NEXT) return ends_list(match + 1) ? nullptr : match + 1;
    if (match->flags & (MOUSE_WHEEL_UP | MOUSE_WHEEL_DOWN)) return match;
    if (match->kind != MOUSERECT_PLAIN) return (match->flags & MOUSE_LEFTSINGLE) ? match : nullptr;
    if (!arrow_kind(match)) return nullptr;
    const bool flip = match->flags & MOUSE_WHEEL_FLIP;
    const DWORD direction = (delta > 0 && flip) || (delta < 0 && !flip) ? 2 : 1;
    if (match->cursor_kind == direction) return match;
    MOUSERECT* prev = match > list ? match - 1 : nullptr;
    MOUSERECT* next = ends_list(match + 1) ? nullptr : match + 1;
    if (next && arrow(next, direction) && !(prev && arrow(prev, direction))) return next;
    // Back through a run of alternating arrow buttons to one of that direction.
    for (MOUSERECT* r = prev; r && r >= list && arrow_kind(r); --r)
        if (r->cursor_kind == direction) return r;
    return nullptr;
}

// One list of the window; true when a rectangle fired.
bool search_list(AWIND* window, MouseTableEntry* entry, MOUSE_RAW_MESSAGE* message, POINT p, int slot,
                 DWORD object_id, Search* found) {
    if (p.x < entry->left || p.x >= entry->right || p.y < entry->top || p.y >= entry->bottom) return false;
    MOUSERECT* match = nullptr;
    MOUSERECT* tooltip = nullptr;
    int depth = 0, skip_depth = -1;
    for (MOUSERECT* r = entry->list; !ends_list(r); ++r) {
        if (r->kind == MOUSERECT_END_CHILDREN) {
            if (depth == 0) break;
            --depth;
            if (skip_depth >= 0 && depth <= skip_depth) skip_depth = -1;
            continue;
        }
        if (r->kind == MOUSERECT_PLACEHOLDER) continue;
        if (skip_depth >= 0) {
            if (r->kind == MOUSERECT_PARENT) ++depth;
            continue;
        }
        const bool hit = inside(r->registration, p);
        if (r->kind == MOUSERECT_PARENT) {
            if (!hit) skip_depth = depth;
            ++depth;
        }
        if (!hit) continue;
        match = r;
        if (r->help_id || r->registration->tooltip_text) tooltip = r;
    }
    if (!match) return false;
    if (!found->matched) {
        found->matched = true;
        found->tooltip = tooltip;
        if (message->message != WM_NCHITTEST) found->cursor = match;
    }
    MOUSERECT* target = match;
    if (is_wheel(message->message) && !(match->flags & MOUSE_RAW)) {
        target = wheel_target(entry->list, match, static_cast<SHORT>(HIWORD(message->wparam)));
        if (!target || !target->registration) return false;
    }
    MOUSECALLBACK record{};
    record_fill(target, message, p, slot, target->registration->user_parameter, &record);
    return mouse_rect_fire_message(target, window, &record, slot, object_id);
}

struct ListSearch {
    AWIND* window;
    AWINDDATA* data;  // the window's block, held by the router
    MOUSE_RAW_MESSAGE* message;
    POINT point;
    int slot;
    DWORD object_id;
    Search* found;
};

void* APPFRAME_CALL search_entry(void* entry, void* context) {
    auto* s = static_cast<ListSearch*>(context);
    auto* list = static_cast<MouseTableEntry*>(entry);
    if (!list->list) return nullptr;  // unregistered while the search runs
    const bool fired = search_list(s->window, list, s->message, s->point, s->slot, s->object_id, s->found);
    s->found->gone = window_gone(s->data);
    return fired || s->found->gone ? entry : nullptr;
}

HCURSOR cursor_for(const MOUSERECT* rect, int slot) {
    if (!rect) return nullptr;
    int id = 0;
    switch (rect->cursor_kind) {
        case 1:
        case 4: id = 103; break;
        case 2:
        case 3: id = 104; break;
        case 5: id = input_slot(slot).capture.rect == rect ? 105 : 102; break;
        case 6: id = 102; break;
        case 7: id = 105; break;
        default: return nullptr;
    }
    return LoadCursorA(host_instance(), MAKEINTRESOURCEA(id));
}

IMenuSystem* menus() { return GetMenuSystem(); }

bool menu_layer_route(AWIND* window, MOUSE_RAW_MESSAGE* m, POINT p) {
    const UINT msg = m->message;
    int kind = -1;
    if (msg == WM_NCHITTEST) kind = kMenuHitTest;
    else if (is_left_down(msg)) kind = kMenuDown;
    else if (is_move(msg)) kind = kMenuMove;
    if (kind < 0) return false;
    if (!(window->flags & (AWIND_FLAG_UNDOCKED | AWIND_FLAG_VIEW_HOST)))
        p.x += window->docked_rect.x, p.y += window->docked_rect.y;
    AWINDDATA* data = data_of(window);
    return HandleMenuMouseInput(data ? data->child : m->window, p.x, p.y, kind, window) != FALSE;
}

void held_follow(int slot, POINT p) {
    HeldRecord& h = input_slot(slot).held;
    if (!h.rect) return;
    if (!inside(h.rect->registration, p)) {
        mouse_held_drop(slot);
        return;
    }
    h.record.x = p.x - h.rect->registration->left;
    h.record.y = p.y - h.rect->registration->top;
    h.record.window_x = p.x;
    h.record.window_y = p.y;
}

void unhandled_press(AWIND* window, MOUSE_RAW_MESSAGE* m, bool* taken) {
    AWIND* target = window;
    if (window->flags & AWIND_FLAG_OVERLAY)
        if (AWIND* view = get_default_3d_window()) target = view;
    if (m->message == WM_LBUTTONDOWN && (m->wparam == 1 || m->wparam == 2)) {
        AWINDDATA* data = data_of(target);
        if ((target->flags & AWIND_FLAG_UNDOCKED) && data && data->child)
            SetActiveWindow(data->child);
        else
            notify_host(APP_EVENT_WINDOW_ACTIVATE, reinterpret_cast<DWORD>(target));
    } else if (m->message == WM_RBUTTONDOWN) {
        if (ChildWindow* object = object_of(target)) {
            MSG mouse{m->window, m->message, m->wparam, m->lparam, static_cast<DWORD>(GetMessageTime()), {}};
            child_context_menu_open(object, &mouse, 0, nullptr);
        }
        *taken = true;
    }
}

POINT message_point(const MOUSE_RAW_MESSAGE* m) {
    POINT p{static_cast<SHORT>(LOWORD(m->lparam)), static_cast<SHORT>(HIWORD(m->lparam))};
    if ((m->message >= WM_NCMOUSEMOVE && m->message <= WM_NCXBUTTONDBLCLK) || m->message == WM_NCHITTEST ||
        m->message == WM_MOUSEWHEEL)
        ScreenToClient(m->window, &p);
    return p;
}

// The raw button word: left 1, right 2, shift 4, control 8, middle 16, extra 32 and 64.
DWORD system_buttons() {
    auto down = [](int key) { return GetAsyncKeyState(key) < 0; };
    const bool swapped = GetSystemMetrics(SM_SWAPBUTTON) != 0;
    DWORD word = 0;
    if (down(swapped ? VK_RBUTTON : VK_LBUTTON)) word |= MK_LBUTTON;
    if (down(swapped ? VK_LBUTTON : VK_RBUTTON)) word |= MK_RBUTTON;
    if (down(VK_SHIFT)) word |= MK_SHIFT;
    if (down(VK_CONTROL)) word |= MK_CONTROL;
    if (down(VK_MBUTTON)) word |= MK_MBUTTON;
    if (down(VK_XBUTTON1)) word |= MK_XBUTTON1;
    if (down(VK_XBUTTON2)) word |= MK_XBUTTON2;
    return word;
}

struct MessageFilter {
    virtual BOOL STDMETHODCALLTYPE Filter(HWND window, UINT message, WPARAM wparam, LPARAM lparam) = 0;
};

bool filters_take(AWIND* w, const MOUSE_RAW_MESSAGE& m) {
    for (int i : {1, 0, 2})
        if (auto* filter = static_cast<MessageFilter*>(w->filters[i]))
            if (filter->Filter(m.window, m.message, m.wparam, m.lparam)) return true;
    return false;
}

}  // namespace

bool mouse_cursor_hidden() {
    return main_window_mode() == 0 && hide_countdown() == -1 && main_setting(MainSetting::CursorAutoHide, 0) != 0;
}

DWORD mouse_button_word() {
    InputSeam& seam = input_seam();
    return seam.buttons ? seam.buttons() : system_buttons();
}

BOOL mouse_rects_route(AWIND* window, AWIND* context, MOUSE_RAW_MESSAGE* m, MOUSERECT* forced, int slot,
                       DWORD object_id) {
    if (!window || !m) return FALSE;
    if (slot < 0 || slot >= kMouseSlots) return FALSE;
    const UINT msg = m->message;
    POINT p = message_point(m);
    if (window->layer == kMenuLayer) return menu_layer_route(window, m, p);
    if (IMenuSystem* menu = menus(); menu && menu->IsMenuOpen()) {
        if (msg != WM_LBUTTONDOWN && msg != WM_RBUTTONDOWN && msg != WM_NCLBUTTONDOWN && msg != WM_NCRBUTTONDOWN)
            return FALSE;
        menu->CloseOpenMenus();
    }
    if (IGlobalVars* vars = GetGlobalVars(); vars && vars->GetUserInterfaceSubMode() == 1 && window->type != 4)
        return FALSE;
    CaptureRecord& capture = input_slot(slot).capture;
    if (!context) context = window;
    if (slot > 0 && capture.rect && capture.window) context = capture.window;
    AWINDDATA* data = data_of(context);
    if (!data) return FALSE;
    // A callback may close either window: their blocks outlive this call, and once one is gone nothing
    // of either is touched again.
    const WindowHold context_hold(data);
    const WindowHold window_hold(window != context ? data_of(window) : nullptr);
    auto gone = [&] { return context_hold.gone() || window_hold.gone(); };
    DWORD parameter = 0;
    if (capture.rect && capture.window == window) {
        forced = capture.rect;
        parameter = capture.parameter;
        object_id = capture.object_id;
    } else if (forced && forced->registration) {
        parameter = forced->registration->user_parameter;
    }
    MouseGlobals& g = mouse_globals();
    g.raw = FALSE;
    Search found;
    bool taken = false;
    if (forced) {
        MOUSECALLBACK record{};
        record_fill(forced, m, p, slot, parameter, &record);
        taken = mouse_rect_fire_message(forced, window, &record, slot, object_id);
        found.cursor = msg == WM_NCHITTEST ? nullptr : forced;
    } else {
        held_follow(slot, p);
        if (gone()) return FALSE;
        ListSearch search{context, data, m, p, slot, object_id, &found};
        taken = table_enumerate_entry_reverse(&data->mouse_table, &search, &search_entry) != nullptr;
        if (gone()) return taken ? TRUE : FALSE;
        HeldRecord& held = input_slot(slot).held;
        if (taken && !g.raw && held.rect && held.window != context) mouse_held_drop(slot);
    }
    if (gone()) return taken ? TRUE : FALSE;
    if (!taken && (msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN)) unhandled_press(window, m, &taken);
    if (gone()) return taken ? TRUE : FALSE;
    // A callback that unregistered the window's last list during the search: its tooltip window goes too.
    if (data->mouse_table.count == 0) mouse_tooltip_window_destroy(context);
    if (slot == 0 && !g.raw && msg != WM_NCHITTEST) {
        HCURSOR cursor = cursor_for(found.cursor, slot);
        if (cursor != data->cursor) {
            data->cursor = cursor;
            if (data->child) PostMessageA(data->child, WM_SETCURSOR, reinterpret_cast<WPARAM>(data->child),
                                          MAKELPARAM(HTCLIENT, msg));
        }
        if (!forced) mouse_tooltip_context_update(context, found.tooltip);
    }
    return taken ? TRUE : FALSE;
}

void mouse_slot_check(int slot, BOOL release) {
    if (slot < 0 || slot >= kMouseSlots) return;
    InputSlot& s = input_slot(slot);
    if (!s.capture.rect && !s.held.rect) return;
    if (slot > 0) {
        const MultiTouch::TOUCH_DATA* sample = touch_sample(slot);
        const bool contact = sample && (sample->flags & TOUCH_FLAG_CONTACT);
        if (contact) return;
        if (!sample || release) {
            mouse_capture_end(slot);
            if (s.held.action == MOUSE_LEFTSINGLE) mouse_held_drop(slot);
        }
        return;
    }
    const DWORD buttons = mouse_button_word();
    if (s.capture.rect) {
        const HWND holder = GetCapture();
        if ((holder && holder != s.capture.capturing) ||
            (release && !(buttons & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON))))
            mouse_capture_end(slot);
    }
    if (s.held.rect) {
        const DWORD needed = s.held.action == MOUSE_LEFTSINGLE     ? MK_LBUTTON
                             : s.held.action == MOUSE_MIDDLESINGLE ? MK_MBUTTON
                                                                   : MK_RBUTTON;
        if (!(buttons & needed)) mouse_held_drop(slot);
    }
}

void mouse_poll_post() {
    HWND main = main_window();
    if (!main) return;
    for (int slot = 0; slot < kMouseSlots; ++slot)
        if (input_slot(slot).capture.rect || input_slot(slot).held.rect)
            PostMessageA(main, WM_SIM_MOUSE_POLL_MESSAGE, slot, 0);
}

void mouse_poll(int slot) {
    if (slot < 0 || slot >= kMouseSlots) return;
    mouse_slot_check(slot, FALSE);
    mouse_held_repeat(slot);
    CaptureRecord& c = input_slot(slot).capture;
    if (c.rect && (c.rect->flags & MOUSE_POLL_WHILE_CAPTURED) && --c.countdown <= 0) {
        c.countdown = c.period;
        RecordCopy copy(c.record);
        MOUSERECT* rect = c.rect;
        const DWORD action = c.action, object_id = c.object_id;
        if (rect->callback) {
            if (object_id) window_set_override_objid(object_id);
            rect->callback(&copy.record, action);
            if (object_id) window_set_override_objid(0);
        }
    }
    set_hide_countdown(kHideCounterReset);
}

void mouse_forget_window(AWIND* window) {
    mouse_unregistrations_count();
    MouseGlobals& g = mouse_globals();
    if (g.tooltip_window == window) g.tooltip_window = nullptr, g.tooltip_rect = nullptr;
    // A capture or held repeat of a closing window ends with it: the poll must not reach its record again.
    for (int slot = 0; slot < kMouseSlots; ++slot) {
        if (input_slot(slot).capture.window == window) mouse_capture_end(slot);
        if (input_slot(slot).held.window == window) mouse_held_drop(slot);
    }
    mouse_tooltip_window_destroy(window);
}

}  // namespace shell

using namespace shell;

APPFRAME_API int APPFRAME_CALL mouse_get_current_position(AWIND* window, PIXPOINT* point, DWORD* flags) {
    if (IMenuSystem* menu = menus(); menu && menu->MenuOwnsMouse()) return -1;
    AWINDDATA* data = window ? data_of(window) : nullptr;
    if (window && !data) return -1;
    POINT p{};
    GetCursorPos(&p);
    const POINT screen = p;
    if (data && data->child) ScreenToClient(data->child, &p);
    if (point) *point = PIXPOINT{p.x, p.y};
    if (flags) {
        const DWORD word = mouse_button_word();
        DWORD f = 0;
        if (word & MK_LBUTTON) f |= MOUSE_LEFTSINGLE;
        if (word & MK_MBUTTON) f |= MOUSE_MIDDLESINGLE;
        if (word & MK_RBUTTON) f |= MOUSE_RIGHTSINGLE;
        if (word & MK_SHIFT) f |= MOUSE_STATE_SHIFT;
        if (word & MK_CONTROL) f |= MOUSE_STATE_CONTROL;
        *flags = f;
    }
    if (mouse_cursor_hidden()) return MOUSE_CURSOR_HIDDEN;
    if (data && data->child && WindowFromPoint(screen) != data->child) return MOUSE_NOT_OVER_WINDOW;
    return 0;
}

APPFRAME_API int APPFRAME_CALL mouse_redispatch_message(MOUSE_RAW_MESSAGE* message, AWIND* window, AWIND* context,
                                                        const PIXPOINT* origin, const PIXPOINT* position,
                                                        BOOL override_position, MOUSERECT* forced,
                                                        MOUSERECT* tooltip, DWORD default_parameter, int slot,
                                                        DWORD object_id) {
    AWINDDATA* data = window ? data_of(window) : nullptr;
    if (!data || slot < 0 || slot >= kMouseSlots) return MOUSE_NOT_TAKEN;
    if (window->flags & AWIND_FLAG_NO_MOUSE) return 0;
    CaptureRecord& capture = input_slot(slot).capture;
    if (override_position && origin) {
        capture.origin_x = origin->x;
        capture.origin_y = origin->y;
        capture.override_position = TRUE;
    }
    MOUSE_RAW_MESSAGE made{};
    if (message) {
        made = *message;
    } else if (slot > 0) {
        const MultiTouch::TOUCH_DATA* sample = touch_sample(slot);
        if (!sample) return MOUSE_NOT_TAKEN;
        POINT p{sample->x, sample->y};
        made.window = sample->window ? sample->window : data->child;
        ScreenToClient(made.window, &p);
        made.message = WM_SIM_TOUCH_MOVE_MESSAGE;
        made.wparam = static_cast<WPARAM>(slot);
        made.lparam = MAKELPARAM(p.x, p.y);
    } else {
        POINT p{};
        GetCursorPos(&p);
        made.window = data->child;
        ScreenToClient(made.window, &p);
        made.message = WM_MOUSEMOVE;
        made.wparam = mouse_button_word();
        made.lparam = MAKELPARAM(p.x, p.y);
    }
    if (position) made.lparam = MAKELPARAM(position->x, position->y);
    if (!made.window) made.window = data->child;
    MouseGlobals& g = mouse_globals();
    g.default_parameter = default_parameter;
    AWIND* where = context ? context : window;
    const WindowHold hold(data_of(where));  // the filters and the rectangles may close it
    int result = 0;
    if (!filters_take(where, made) && !hold.gone()) {
        const bool taken = mouse_rects_route(window, where, &made, forced, slot, object_id);
        if (forced && slot == 0 && !hold.gone()) mouse_tooltip_context_update(where, tooltip);
        result = taken ? 0 : capture.rect ? MOUSE_SLOT_CAPTURED : MOUSE_NOT_TAKEN;
    }
    g.default_parameter = 0;
    return result;
}

APPFRAME_API LONG APPFRAME_CALL mouse_reset_hide_counter(void) {
    const LONG old = hide_countdown();
    set_hide_countdown(100);
    return old;
}
