// Application windows: the window functions behind the AWIND record
// (appframe/awind.h) that a module fills and owns: z-order layers, display
// devices, unipix, drawing.
#pragma once

#include "appframe/awind.h"

typedef struct AWINDDATA AWINDDATA;

// Called for each window drawn by app_window_enumerate_layers.
typedef void(APPFRAME_CALL* AWIND_ENUM_PROC)(AWIND* window, void* pointer);

typedef struct XY {
    LONG x;
    LONG y;
} XY;

// Left, top, right, bottom in window pixels.
typedef struct PIXRECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
} PIXRECT;

// What app_window_open_ex takes beside the record: the window that serves as
// parent (open_flags bit 1) or frame (open_flags bit 0) instead of the main window.
typedef struct AWINDEX {
    HWND parent;
} AWINDEX;

// AWIND.flags (beside AWIND_FLAG_SHOWN and AWIND_FLAG_UNDOCKED)
#define AWIND_FLAG_FULL_DEVICE 0x20000000u
#define AWIND_FLAG_DEVICE_BACKED 0x10000000u
#define AWIND_FLAG_PIXEL_PLACED 0x08000000u
#define AWIND_FLAG_VANCHOR_MASK 0x06000000u
#define AWIND_FLAG_HANCHOR_MASK 0x01800000u
#define AWIND_FLAG_KEEP_INSIDE 0x00400000u
#define AWIND_FLAG_NO_CLOSE_ITEM 0x00200000u
#define AWIND_FLAG_SKIP_ANCHOR_ONCE 0x00100000u
#define AWIND_FLAG_VIEW_RELATIVE 0x00080000u
#define AWIND_FLAG_ASSIGN_HIDDEN 0x00040000u
#define AWIND_FLAG_NO_CONTEXT_MENU 0x00020000u
#define AWIND_FLAG_RENDERING_TO_BITMAP 0x00010000u
#define AWIND_FLAG_OWN_FRAME 0x00008000u
#define AWIND_FLAG_SEE_THROUGH 0x00004000u
#define AWIND_FLAG_LOCKED 0x00002000u
#define AWIND_FLAG_VIEW_HOST 0x00001000u
#define AWIND_FLAG_COLOUR_KEYED 0x00000800u
#define AWIND_FLAG_RESIZABLE 0x00000400u
#define AWIND_FLAG_RESIZING 0x00000200u
#define AWIND_FLAG_OVERLAY 0x00000100u
#define AWIND_FLAG_NO_LOCK 0x00000080u
#define AWIND_FLAG_NO_MOUSE 0x00000040u
#define AWIND_FLAG_PINNED 0x00000020u

// AWIND.open_flags
#define AWIND_OPEN_OWN_FRAME 0x1u
#define AWIND_OPEN_PLAIN_CHILD 0x2u
#define AWIND_OPEN_FRAMELESS_UNDOCK 0x8u

// The menu layer: menus are drawn over its windows.
#define AWIND_MENU_LAYER 0x6000u

APPFRAME_API int APPFRAME_CALL app_window_open(AWIND* window);
APPFRAME_API int APPFRAME_CALL app_window_open_ex(AWIND* window, AWINDEX* extra);
APPFRAME_API void APPFRAME_CALL app_window_close(AWIND* window);
APPFRAME_API int APPFRAME_CALL app_window_dialog_open(HWND dialog, AWIND* window);
APPFRAME_API void APPFRAME_CALL app_window_dialog_close(AWIND* window);

APPFRAME_API void APPFRAME_CALL app_window_dock(AWIND* window);
APPFRAME_API void APPFRAME_CALL app_window_undock(AWIND* window);
APPFRAME_API int APPFRAME_CALL app_window_is_docked(AWIND* window);
APPFRAME_API void APPFRAME_CALL app_window_set(AWIND* window);
APPFRAME_API void APPFRAME_CALL app_window_set_text(AWIND* window);
APPFRAME_API void APPFRAME_CALL app_window_update(AWIND* window);

APPFRAME_API HWND APPFRAME_CALL app_window_hwnd_get(AWIND* window);
APPFRAME_API HWND APPFRAME_CALL app_window_floathwnd_get(AWIND* window);
APPFRAME_API HWND APPFRAME_CALL app_window_composite_hwnd_get(AWIND* window);
APPFRAME_API AWIND* APPFRAME_CALL app_window_awind_get(HWND window);

APPFRAME_API int APPFRAME_CALL app_window_get_position(AWIND* window, int* x, int* y);
APPFRAME_API int APPFRAME_CALL app_window_get_size(AWIND* window, int* width, int* height);
APPFRAME_API BOOL APPFRAME_CALL app_window_set_position(AWIND* window, int x, int y);
APPFRAME_API BOOL APPFRAME_CALL app_window_set_size(AWIND* window, int width, int height);
APPFRAME_API BOOL APPFRAME_CALL app_window_get_placement(AWIND* window, WINDOWPLACEMENT* placement);
APPFRAME_API BOOL APPFRAME_CALL app_window_set_placement(AWIND* window, WINDOWPLACEMENT* placement);

APPFRAME_API int APPFRAME_CALL app_window_order_get(AWIND** window, DWORD layer, int n);
APPFRAME_API int APPFRAME_CALL app_window_order_get_all(AWIND** window, DWORD layer, int n);
APPFRAME_API int APPFRAME_CALL app_window_to_front(AWIND* window);

APPFRAME_API void APPFRAME_CALL app_window_enumerate_layers(AWIND_ENUM_PROC callback, void* pointer, WINDOW_TYPE type);
APPFRAME_API void APPFRAME_CALL app_window_flip(void);

APPFRAME_API int APPFRAME_CALL app_window_lock(AWIND* window);
APPFRAME_API int APPFRAME_CALL app_window_unlock(AWIND* window);
APPFRAME_API int APPFRAME_CALL app_window_getdc(AWIND* window, HDC* dc);
APPFRAME_API int APPFRAME_CALL app_window_releasedc(AWIND* window, HDC dc);
APPFRAME_API void APPFRAME_CALL app_window_rect_add(AWIND* window, const PIXRECT* rect);
APPFRAME_API int APPFRAME_CALL app_window_unipix_from_pixels(AWIND* window, const XY* pixels, XY* unipix);

APPFRAME_API int APPFRAME_CALL app_window_render_to_bitmap(AWIND* window, int width, int height, HBITMAP* bitmap,
                                                           void** bits);
APPFRAME_API int APPFRAME_CALL app_window_render_thumbnail(AWIND* window, HBITMAP* bitmap, void** bits);
APPFRAME_API HRESULT APPFRAME_CALL app_window_capture_screenshot(DWORD* word1, DWORD* word2, const char* file_name);
APPFRAME_API void APPFRAME_CALL app_window_draw_rubberband(AWIND* window);
APPFRAME_API int APPFRAME_CALL app_window_is_dlg3d_message(const MSG* message);

APPFRAME_API HWND APPFRAME_CALL child_window_parent_set(HWND window, HWND parent);
APPFRAME_API void APPFRAME_CALL AssignWindowsToDevices(void);
APPFRAME_API int APPFRAME_CALL GetAdapterNum(AWIND* window);

// Child windows and their back buffers.
// What the global mouse listener receives: child window, message, parameters, client point.
typedef struct MOUSEMSG {
    HWND window;
    UINT message;
    WPARAM wparam;
    LPARAM lparam;
    LONG x;
    LONG y;
} MOUSEMSG;
typedef void(APPFRAME_CALL* MOUSE_LISTENER)(MOUSEMSG message);

APPFRAME_API int APPFRAME_CALL register_for_all_window_mouse_events(MOUSE_LISTENER listener);
APPFRAME_API int APPFRAME_CALL unregister_for_all_window_mouse_events(MOUSE_LISTENER listener);
APPFRAME_API void APPFRAME_CALL app_window_compute_new_client(AWIND* window);
APPFRAME_API void APPFRAME_CALL app_window_render_offscreen_buffer_to_backbuffer(AWIND* window);
