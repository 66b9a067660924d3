// Firing mouse rectangles: the action of each message, application events or
// callbacks, captures and held-button repeats per input slot.
#include <cstdlib>

#include "appframe/application.h"
#include "modules/viewwindow.h"
#include "shell/input/mouse.hxx"
#include "shell/windows/child_window.hxx"
#include "shell/windows/main_window_hooks.hxx"

namespace shell {
namespace {

constexpr int kHeldDelay = 10;  // polls before a held button repeats
constexpr int kWheelNotch = 120;

// Event sources handed to the host.
constexpr DWORD kSourceEnd = 0, kSourceKey = 1, kSourceButton = 2, kSourceHoverWheel = 3;

InputSlot g_slots[kMouseSlots];
MouseGlobals g_globals;

void callback_call(MOUSERECT* rect, MOUSECALLBACK* record, DWORD action, DWORD object_id) {
    if (!rect->callback) return;
    if (object_id) window_set_override_objid(object_id);
    rect->callback(record, action);
    if (object_id) window_set_override_objid(0);
}

// The rectangle's event or callback for the action.
void notify(MOUSERECT* rect, MOUSECALLBACK* record, DWORD action, DWORD source, DWORD object_id) {
    if (rect->event_id) {
        if (mouse_event_in_range(rect->event_id))
            notify_host(rect->event_id, 0, source, reinterpret_cast<void*>(object_id));
        return;
    }
    callback_call(rect, record, action, object_id);
}

void held_start(int slot, MOUSERECT* rect, AWIND* window, DWORD action, const MOUSECALLBACK& record,
                DWORD object_id) {
    HeldRecord& held = input_slot(slot).held;
    held.rect = rect;
    held.window = window;
    held.action = action;
    record_keep(held.record, held.raw, record);
    held.delay = kHeldDelay;
    held.period = 1;
    held.object_id = object_id;
    input_slot(slot).repeat_countdown = 1;
}

bool fire(MOUSERECT* rect, AWIND* window, MOUSECALLBACK* record, int slot, DWORD action, DWORD capture, bool repeat,
          DWORD source, DWORD object_id) {
    AWINDDATA* data = data_of(window);  // held by the router for as long as this runs
    if (capture && (rect->flags & capture)) mouse_capture_start(slot, rect, window, capture, *record, object_id);
    if (!(rect->flags & action)) return false;
    const DWORD unregistrations = mouse_unregistrations();
    notify(rect, record, action, source, object_id);
    // A callback that unregistered its list or closed its window: nothing of the rectangle is called again,
    // nor held for repeats (the list, and the rectangle with it, may be freed already).
    if (mouse_unregistrations() != unregistrations && !mouse_rect_registered(data, rect)) return true;
    if (repeat && (rect->flags & MOUSE_DOWN_REPEAT)) held_start(slot, rect, window, action, *record, object_id);
    WindowVDK_MouseRectClick(rect, action);
    return true;
}

bool is_raw_message(UINT m) {
    return (m >= WM_MOUSEMOVE && m <= WM_MOUSEHWHEEL) || m == WM_SIM_TOUCH_DOWN_MESSAGE ||
           m == WM_SIM_TOUCH_UP_MESSAGE || m == WM_SIM_TOUCH_MOVE_MESSAGE;
}

void context_menu_open(AWIND* window, MOUSECALLBACK* record, DWORD help_id) {
    AWIND* owner = window;
    if (window->flags & AWIND_FLAG_OVERLAY)
        if (AWIND* view = get_default_3d_window()) owner = view;
    ChildWindow* object = object_of(owner);
    if (!object || !record->message) return;
    const MOUSE_RAW_MESSAGE& m = *record->message;
    MSG mouse{m.window, m.message, m.wparam, m.lparam, static_cast<DWORD>(GetMessageTime()), {}};
    child_context_menu_open(object, &mouse, 0, reinterpret_cast<void*>(help_id));
}

bool wheel(MOUSERECT* rect, AWIND* window, MOUSECALLBACK* record, int slot, DWORD object_id) {
    const int delta = static_cast<SHORT>(HIWORD(record->message->wparam));
    const int notches = std::abs(delta) / kWheelNotch > 0 ? std::abs(delta) / kWheelNotch : 1;
    DWORD action = 0;
    if (rect->flags & (MOUSE_WHEEL_UP | MOUSE_WHEEL_DOWN)) {
        action = delta > 0 ? MOUSE_WHEEL_UP : MOUSE_WHEEL_DOWN;
        if (!(rect->flags & action)) return false;
    } else if (rect->flags & MOUSE_LEFTSINGLE) {
        if (g_ApplicationGlobals.swallow_rect_wheel) return true;
        action = MOUSE_LEFTSINGLE;
    } else {
        return false;
    }
    for (int i = 0; i < notches; ++i) fire(rect, window, record, slot, action, 0, false, kSourceHoverWheel, object_id);
    return true;
}

}  // namespace

InputSlot& input_slot(int slot) { return g_slots[slot >= 0 && slot < kMouseSlots ? slot : 0]; }
MouseGlobals& mouse_globals() { return g_globals; }

bool mouse_event_in_range(DWORD id) {
    return (id >= 0x10000 && id <= 0x107F2) || (id >= 0x11000 && id <= 0x1FFFF) || (id >= 0x40000 && id <= 0x4FFFF) ||
           (id >= 4096 && id <= 5888);
}

bool mouse_rect_fire_message(MOUSERECT* rect, AWIND* window, MOUSECALLBACK* record, int slot, DWORD object_id) {
    const UINT m = record->message->message;
    if (rect->flags & MOUSE_RAW) {
        if (!is_raw_message(m)) return false;
        callback_call(rect, record, MOUSE_RAW, object_id);
        g_globals.raw = TRUE;
        return true;
    }
    if (m == WM_NCHITTEST) return rect->flags != 0;
    CaptureRecord& capture = input_slot(slot).capture;
    switch (m) {
        case WM_MOUSEMOVE:
        case WM_NCMOUSEMOVE:
        case WM_SIM_TOUCH_MOVE_MESSAGE:
            if (capture.rect == rect) {
                callback_call(rect, record, capture.action, object_id);
                if (capture.rect == rect) record_keep(capture.record, capture.raw, *record);  // unless it ended
                return true;
            }
            capture.override_position = FALSE;
            return fire(rect, window, record, slot, MOUSE_MOVE, 0, false, kSourceHoverWheel, object_id);
        case WM_LBUTTONDOWN:
        case WM_NCLBUTTONDOWN:
        case WM_SIM_TOUCH_DOWN_MESSAGE:
            return fire(rect, window, record, slot, MOUSE_LEFTSINGLE, MOUSE_LEFTDRAG, true, kSourceButton, object_id);
        case WM_LBUTTONUP:
        case WM_NCLBUTTONUP:
        case WM_SIM_TOUCH_UP_MESSAGE:
            return fire(rect, window, record, slot, MOUSE_LEFTRELEASE, 0, false, kSourceButton, object_id);
        case WM_LBUTTONDBLCLK:
        case WM_NCLBUTTONDBLCLK:
            return fire(rect, window, record, slot, MOUSE_LEFTDOUBLE, 0, false, kSourceButton, object_id);
        case WM_RBUTTONDOWN:
        case WM_NCRBUTTONDOWN: {
            // A non-client press fires first and then always opens the menu of a rectangle with a help id.
            const bool client = m == WM_RBUTTONDOWN;
            const bool fired =
                fire(rect, window, record, slot, MOUSE_RIGHTSINGLE, MOUSE_RIGHTDRAG, false, kSourceButton, object_id);
            if (client && fired) return true;
            if ((!client || !(rect->flags & (MOUSE_RIGHTDOUBLE | MOUSE_RIGHTDRAG))) && rect->help_id) {
                context_menu_open(window, record, rect->help_id);
                return true;
            }
            return fired;
        }
        case WM_RBUTTONUP:
        case WM_NCRBUTTONUP:
            return fire(rect, window, record, slot, MOUSE_RIGHTRELEASE, 0, false, kSourceButton, object_id);
        case WM_RBUTTONDBLCLK:
        case WM_NCRBUTTONDBLCLK:
            return fire(rect, window, record, slot, MOUSE_RIGHTDOUBLE, 0, false, kSourceButton, object_id);
        case WM_MBUTTONDOWN:
        case WM_NCMBUTTONDOWN:
            return fire(rect, window, record, slot, MOUSE_MIDDLESINGLE, MOUSE_MIDDLEDRAG, true, kSourceButton,
                        object_id);
        case WM_MBUTTONUP:
        case WM_NCMBUTTONUP:
            return fire(rect, window, record, slot, MOUSE_MIDDLERELEASE, 0, false, kSourceButton, object_id);
        case WM_MBUTTONDBLCLK:
        case WM_NCMBUTTONDBLCLK:
            return fire(rect, window, record, slot, MOUSE_MIDDLEDOUBLE, 0, false, kSourceButton, object_id);
        case WM_SIM_DIALOG_KEY_MESSAGE:
            return fire(rect, window, record, slot, MOUSE_DIALOG_KEY, 0, false, kSourceKey, object_id);
        case WM_MOUSEWHEEL: return wheel(rect, window, record, slot, object_id);
        default: return false;
    }
}

void mouse_capture_start(int slot, MOUSERECT* rect, AWIND* window, DWORD action, const MOUSECALLBACK& record,
                         DWORD object_id) {
    CaptureRecord& c = input_slot(slot).capture;
    if (c.rect == rect && c.window == window) return;
    c.rect = rect;
    c.action = action;
    c.window = window;
    record_keep(c.record, c.raw, record);
    c.countdown = c.period = 1;
    c.parameter = record.user_parameter;
    c.start_x = record.x;
    c.start_y = record.y;
    c.object_id = object_id;
    if (c.origin_x == -1 && c.origin_y == -1) c.origin_x = record.window_x, c.origin_y = record.window_y;
    AWINDDATA* data = data_of(window);
    c.capturing = data ? data->child : nullptr;
    if (slot == 0) {
        if (c.capturing) SetCapture(c.capturing);
    } else if (GetCapture() && c.capturing) {
        SetCapture(c.capturing);
    }
    mouse_held_drop(slot);  // with its end notice
}

void mouse_capture_end(int slot) {
    CaptureRecord& c = input_slot(slot).capture;
    if (!c.rect) return;
    const CaptureRecord ended = c;
    c = CaptureRecord{};
    if (ended.rect->flags & MOUSE_LEAVE) {
        if (ended.rect->event_id) {
            if (mouse_event_in_range(ended.rect->event_id))
                notify_host(ended.rect->event_id, 0, kSourceEnd, reinterpret_cast<void*>(ended.object_id));
        } else {
            RecordCopy copy(ended.record);
            if (ended.record.message) copy.raw = ended.raw;  // c's copy is cleared already
            callback_call(ended.rect, &copy.record, MOUSE_LEAVE, ended.object_id);
        }
        WindowVDK_MouseRectClick(ended.rect, MOUSE_LEAVE);
    }
    if ((slot == 0 || !touch_any_contact()) && ended.capturing && GetCapture() == ended.capturing) ReleaseCapture();
}

void mouse_held_drop(int slot) {
    HeldRecord& h = input_slot(slot).held;
    if (!h.rect) return;
    const HeldRecord dropped = h;
    h = HeldRecord{};
    if (dropped.rect->flags & MOUSE_LEAVE) {
        MOUSECALLBACK record{};
        record.user_parameter = dropped.record.user_parameter;
        notify(dropped.rect, &record, MOUSE_LEAVE, kSourceEnd, dropped.object_id);
        WindowVDK_MouseRectClick(dropped.rect, MOUSE_LEAVE);
    }
}

void mouse_held_repeat(int slot) {
    HeldRecord& h = input_slot(slot).held;
    if (!h.rect) return;
    if (h.delay > 0) {
        --h.delay;
        return;
    }
    if (--input_slot(slot).repeat_countdown > 0) return;
    input_slot(slot).repeat_countdown = h.period;
    RecordCopy copy(h.record);
    MOUSERECT* rect = h.rect;
    const DWORD action = h.action;
    notify(rect, &copy.record, action, kSourceButton, h.object_id);
    if (h.rect == rect) WindowVDK_MouseRectClick(rect, action);  // not for a list the callback let go
}

void mouse_state_reset() {
    for (InputSlot& s : g_slots) s = InputSlot{};
    g_globals = MouseGlobals{};
    touch_state_reset();
}

}  // namespace shell

APPFRAME_API HRESULT APPFRAME_CALL MouseRectFireClick(MOUSERECT* rect, DWORD action, MOUSECALLBACK* record) {
    if (!rect || !record) return E_FAIL;
    if (rect->registration && rect->registration->user_parameter)
        record->user_parameter = rect->registration->user_parameter;
    if (!(rect->flags & action)) return E_FAIL;
    if (rect->event_id) {
        if (shell::mouse_event_in_range(rect->event_id)) shell::notify_host(rect->event_id, 0, 0, nullptr);
    } else if (rect->callback) {
        rect->callback(record, action);
    }
    WindowVDK_MouseRectClick(rect, action);
    return S_OK;
}

APPFRAME_API MOUSERECT* APPFRAME_CALL mouse_get_captured_rectangle(void) { return shell::input_slot(0).capture.rect; }
