// What the mouse-rectangle files share: the per-slot capture and held records,
// the tooltip context, and the operations other parts of the library call.
#pragma once

#include <windows.h>

#include "appframe/mouse.h"
#include "shell/windows/awind_data.hxx"

namespace shell {

constexpr int kMouseSlots = 33;  // 0 the mouse, 1 to 32 touch points
constexpr int kTouchSamples = 32;
constexpr UINT WM_SIM_MOUSE_POLL_MESSAGE = 0x465;
constexpr UINT WM_SIM_DIALOG_KEY_MESSAGE = 0x468;
constexpr UINT WM_SIM_TOUCH_DOWN_MESSAGE = 0x47D;
constexpr UINT WM_SIM_TOUCH_UP_MESSAGE = 0x47E;
constexpr UINT WM_SIM_TOUCH_MOVE_MESSAGE = 0x47F;

// The one entry of a window's mouse table per registered list.
struct MouseTableEntry {
    LONG left, top, right, bottom;  // covers every rectangle of the list
    MOUSERECT* list;                // the key
};
static_assert(sizeof(MouseTableEntry) == 20, "mouse table entry layout");

// A callback record kept past the routing call points at its keeper's own copy
// of the raw message (the router's copy lives on its stack).
inline void record_keep(MOUSECALLBACK& kept, MOUSE_RAW_MESSAGE& raw, const MOUSECALLBACK& from) {
    kept = from;
    if (from.message && from.message != &raw) raw = *from.message;
    kept.message = from.message ? &raw : nullptr;
}

// A working copy of a kept record for one callback, its raw message copied beside it,
// so that a callback which ends the capture or hold does not pull it away.
struct RecordCopy {
    MOUSECALLBACK record;
    MOUSE_RAW_MESSAGE raw{};
    explicit RecordCopy(const MOUSECALLBACK& kept) : record(kept) {
        if (kept.message) raw = *kept.message, record.message = &raw;
    }
    RecordCopy(const RecordCopy&) = delete;
    RecordCopy& operator=(const RecordCopy&) = delete;
};

struct CaptureRecord {
    MOUSERECT* rect = nullptr;
    AWIND* window = nullptr;
    DWORD parameter = 0;
    MOUSECALLBACK record{};
    MOUSE_RAW_MESSAGE raw{};  // what record.message points at
    int countdown = 1;
    int period = 1;
    DWORD action = 0;
    LONG start_x = 0, start_y = 0;      // relative to the rectangle at capture
    LONG origin_x = -1, origin_y = -1;  // window point at capture, or the replay origin
    BOOL override_position = FALSE;
    HWND capturing = nullptr;
    DWORD object_id = 0;
};

struct HeldRecord {
    MOUSERECT* rect = nullptr;
    AWIND* window = nullptr;
    DWORD action = 0;
    MOUSECALLBACK record{};
    MOUSE_RAW_MESSAGE raw{};  // what record.message points at
    int delay = 0;
    int period = 1;
    DWORD object_id = 0;
};

struct InputSlot {
    CaptureRecord capture;
    HeldRecord held;
    int repeat_countdown = 1;
};

struct MouseGlobals {
    AWIND* tooltip_window = nullptr;  // the tooltip context
    MOUSERECT* tooltip_rect = nullptr;
    int help = 1;
    DWORD default_parameter = 0;  // of a replay
    BOOL raw = FALSE;
    BOOL forced_hide = FALSE;
};

InputSlot& input_slot(int slot);
MouseGlobals& mouse_globals();

// The registered list entries of a window's block, searched by list pointer.
MouseTableEntry* mouse_table_find(AWINDDATA* data, MOUSERECT* list);
// The rectangle after this one in the same list (nested lists walked through), or null at the end.
MOUSERECT* mouse_rect_next(MOUSERECT* rect);

// Counts unregistered lists and closed windows: a call out that leaves it unchanged unregistered nothing.
DWORD mouse_unregistrations();
void mouse_unregistrations_count();
// Whether the rectangle belongs to a list still registered in the (held) block of an open window.
bool mouse_rect_registered(AWINDDATA* data, const MOUSERECT* rect);

// Whether an event id fires as an application event.
bool mouse_event_in_range(DWORD event_id);

// Firing: the rectangle for a message (the callback record already filled); true when taken.
bool mouse_rect_fire_message(MOUSERECT* rect, AWIND* window, MOUSECALLBACK* record, int slot, DWORD object_id);
void mouse_capture_start(int slot, MOUSERECT* rect, AWIND* window, DWORD action, const MOUSECALLBACK& record,
                         DWORD object_id);
void mouse_capture_end(int slot);
void mouse_held_drop(int slot);
// A held button's repeat, counted down at each poll.
void mouse_held_repeat(int slot);

// Tooltips.
void mouse_tooltip_window_make(AWIND* window);
void mouse_tooltip_window_destroy(AWIND* window);
void mouse_tooltip_context_update(AWIND* window, MOUSERECT* candidate);
void mouse_tooltip_refresh(AWIND* window, MOUSERECT* rect);
void mouse_tooltip_hide(AWIND* window, MOUSERECT* rect);

// For the child windows, the main window and the application.
BOOL mouse_rects_route(AWIND* window, AWIND* context, MOUSE_RAW_MESSAGE* message, MOUSERECT* forced, int slot,
                       DWORD object_id);
void mouse_slot_check(int slot, BOOL release);
void mouse_poll_post();
void mouse_poll(int slot);
void mouse_forget_window(AWIND* window);
void touch_register_window(HWND window);
void touch_unregister_window(HWND window);
// Reads a WM_TOUCH message into the buffer; the count of samples listed.
int touch_read(HWND window, WPARAM wparam, LPARAM lparam);
// The samples listed by the last touch_read.
int touch_listed(MultiTouch::TOUCH_DATA* samples, int max);
// The buffered sample of a slot (1 to 32), or null.
MultiTouch::TOUCH_DATA* touch_sample(int slot);
bool touch_any_contact();
// The cursor is hidden: main window mode 0, auto-hide counter -1 and the hide setting on.
bool mouse_cursor_hidden();
void touch_state_reset();

// One touch input as the system hands it over (TOUCHINPUT's fields).
struct TouchInput {
    LONG x, y;  // hundredths of a screen pixel
    DWORD id;
    DWORD flags;  // TOUCHEVENTF_*
};
// Where touch inputs and the mouse buttons are read from: the system, or a test's script.
struct InputSeam {
    DWORD (*buttons)() = nullptr;  // the raw button word (MK_* bits)
    // The inputs of a WM_TOUCH message; the count, or -1 when they cannot be read.
    int (*read)(LPARAM handle, UINT count, TouchInput* inputs) = nullptr;
    void (*close)(LPARAM handle) = nullptr;
    BOOL (*register_window)(HWND window) = nullptr;
    BOOL (*unregister_window)(HWND window) = nullptr;
};
InputSeam& input_seam();
// The raw button word: left 1, right 2, shift 4, control 8, middle 16, extra 32 and 64.
DWORD mouse_button_word();

// Fills the registration points of the child windows, main window and application.
void mouse_hooks_install();
// Back to the load state: every record cleared, touch buffer emptied.
void mouse_state_reset();

}  // namespace shell
