// Mouse rectangles, tooltips, captures and touch input. Modules make parts of
// their windows clickable by registering caller-owned lists of MOUSERECT on an
// AWIND; the library fires them for the mouse (input slot 0) and for touch
// points (slots 1 to 32). Main thread only.
#pragma once

#include "appframe/awind.h"

typedef struct MOUSERECT MOUSERECT;

// A window message as a rectangle's callback sees it.
typedef struct MOUSE_RAW_MESSAGE {
    HWND window;
    UINT message;
    WPARAM wparam;
    LPARAM lparam;
} MOUSE_RAW_MESSAGE;

// What a rectangle's callback receives.
typedef struct MOUSECALLBACK {
    LONG x;  // relative to the rectangle's registered left and top
    LONG y;
    DWORD user_parameter;
    MOUSERECT* rect;
    LONG window_x;  // window client pixels
    LONG window_y;
    MOUSE_RAW_MESSAGE* message;
    DWORD slot;
} MOUSECALLBACK;

typedef void(__stdcall* MOUSERECT_CALLBACK)(MOUSECALLBACK* record, DWORD action);

// The library's record of one registered rectangle (window client pixels).
typedef struct MOUSEREG {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
    LONG origin_x;
    LONG origin_y;
    DWORD user_parameter;
    char* tooltip_text;  // at most 80 characters, or null
} MOUSEREG;

// MOUSERECT.kind
#define MOUSERECT_END 0
#define MOUSERECT_PARENT 1
#define MOUSERECT_PLAIN 2
#define MOUSERECT_END_CHILDREN 3
#define MOUSERECT_PLACEHOLDER 4

struct MOUSERECT {
    DWORD kind;
    LONG x;  // relative to the list's origin
    LONG y;
    LONG cx;  // width minus one
    LONG cy;  // height minus one
    DWORD cursor_kind;
    DWORD help_id;
    DWORD flags;
    DWORD event_id;
    MOUSERECT_CALLBACK callback;
    MOUSEREG* registration;
};

// MOUSERECT.flags: the actions a rectangle answers.
#define MOUSE_RIGHTSINGLE 0x80000000u
#define MOUSE_MIDDLESINGLE 0x40000000u
#define MOUSE_LEFTSINGLE 0x20000000u
#define MOUSE_RIGHTDOUBLE 0x10000000u
#define MOUSE_MIDDLEDOUBLE 0x08000000u
#define MOUSE_LEFTDOUBLE 0x04000000u
#define MOUSE_RIGHTDRAG 0x02000000u
#define MOUSE_MIDDLEDRAG 0x01000000u
#define MOUSE_LEFTDRAG 0x00800000u
#define MOUSE_MOVE 0x00400000u
#define MOUSE_DOWN_REPEAT 0x00200000u
#define MOUSE_DIALOG_KEY 0x00100000u
#define MOUSE_RIGHTRELEASE 0x00080000u
#define MOUSE_MIDDLERELEASE 0x00040000u
#define MOUSE_LEFTRELEASE 0x00020000u
#define MOUSE_WHEEL_FLIP 0x00010000u
#define MOUSE_WHEEL_NEXT 0x00008000u
#define MOUSE_WHEEL_UP 0x00004000u
#define MOUSE_WHEEL_DOWN 0x00002000u
#define MOUSE_POLL_WHILE_CAPTURED 0x00001000u
#define MOUSE_LEAVE 0x00000800u
#define MOUSE_RAW 0x00000400u

// The flags word of mouse_get_current_position.
#define MOUSE_STATE_SHIFT 0x200u
#define MOUSE_STATE_CONTROL 0x100u

// Results beside 0 and -1.
#define MOUSE_NOT_OVER_WINDOW 0x30001
#define MOUSE_CURSOR_HIDDEN 0x30002
#define MOUSE_NOT_TAKEN 0x20001
#define MOUSE_SLOT_CAPTURED 0x20002

typedef struct PIXPOINT {
    LONG x;
    LONG y;
} PIXPOINT;

#ifdef __cplusplus
namespace MultiTouch {
// One touch sample: bits 0-5 of flags the slot, bit 6 in contact, bit 7 moving.
struct TOUCH_DATA {
    HWND window;
    LONG x;  // screen pixels
    LONG y;
    BYTE flags;
    BYTE unused[3];
};
static_assert(sizeof(TOUCH_DATA) == 16, "TOUCH_DATA layout");
}  // namespace MultiTouch
typedef MultiTouch::TOUCH_DATA TOUCH_DATA;
static_assert(sizeof(MOUSERECT) == 44, "MOUSERECT layout");
static_assert(sizeof(MOUSEREG) == 32, "MOUSEREG layout");
static_assert(sizeof(MOUSECALLBACK) == 32, "MOUSECALLBACK layout");
#else
typedef struct TOUCH_DATA {
    HWND window;
    LONG x;
    LONG y;
    BYTE flags;
    BYTE unused[3];
} TOUCH_DATA;
#endif

#define TOUCH_FLAG_SLOT_MASK 0x3Fu
#define TOUCH_FLAG_CONTACT 0x40u
#define TOUCH_FLAG_MOVING 0x80u

APPFRAME_API int APPFRAME_CALL mouse_sense_register(AWIND* window, MOUSERECT* list, LONG origin_x, LONG origin_y);
APPFRAME_API int APPFRAME_CALL mouse_sense_register_param(AWIND* window, MOUSERECT* list, LONG origin_x,
                                                          LONG origin_y, DWORD user_parameter, BOOL kit);
APPFRAME_API int APPFRAME_CALL mouse_sense_update(AWIND* window, MOUSERECT* list);
APPFRAME_API int APPFRAME_CALL mouse_sense_update_param(AWIND* window, MOUSERECT* list, DWORD user_parameter);
APPFRAME_API int APPFRAME_CALL mouse_sense_unregister(AWIND* window, MOUSERECT* list);
APPFRAME_API int APPFRAME_CALL mouse_sense_set_tooltip_text(AWIND* window, MOUSERECT* rect, const char* text);
APPFRAME_API int APPFRAME_CALL mouse_sense_get_displayed_tooltip(AWIND* window, MOUSERECT** rect,
                                                                 DWORD* user_parameter);
APPFRAME_API int APPFRAME_CALL mouse_sense_help_set(int value);
APPFRAME_API HRESULT APPFRAME_CALL MouseRectFireClick(MOUSERECT* rect, DWORD action, MOUSECALLBACK* record);
APPFRAME_API MOUSERECT* APPFRAME_CALL mouse_get_captured_rectangle(void);
APPFRAME_API int APPFRAME_CALL mouse_get_current_position(AWIND* window, PIXPOINT* point, DWORD* flags);
APPFRAME_API int APPFRAME_CALL mouse_redispatch_message(MOUSE_RAW_MESSAGE* message, AWIND* window, AWIND* context,
                                                        const PIXPOINT* origin, const PIXPOINT* position,
                                                        BOOL override_position, MOUSERECT* forced,
                                                        MOUSERECT* tooltip, DWORD default_parameter, int slot,
                                                        DWORD object_id);
APPFRAME_API LONG APPFRAME_CALL mouse_reset_hide_counter(void);
APPFRAME_API int APPFRAME_CALL get_touch_position(int n, AWIND* window, PIXPOINT* point, BOOL* contact);
APPFRAME_API BOOL APPFRAME_CALL get_buffered_touch_data(int n, TOUCH_DATA* sample);
