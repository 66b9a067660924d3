// Application windows: the AWIND record that a module fills and owns, and the
// window functions behind it (z-order layers, display devices, unipix, drawing).
//
// The record's layout is shared with the simulator's other modules: the offsets
// below are fixed. Fields named unused_* belong to the owner of the record.
#pragma once

#include <stddef.h>

#include "appframe/base.h"
#include "appframe/image.h"

typedef int WINDOW_TYPE;

typedef struct AWIND AWIND;
typedef struct AWINDDATA AWINDDATA;

// The owner's notification and render callback (codes 0 render, 1 size, 3 about
// to show, 4 about to hide, 5 hit test, 6 back buffer released or replaced).
typedef void(APPFRAME_CALL* AWIND_CALLBACK)(DWORD code, AWIND* window, DWORD a, void* b);
// Called for each window drawn by app_window_enumerate_layers.
typedef void(APPFRAME_CALL* AWIND_ENUM_PROC)(AWIND* window, void* pointer);

typedef struct XY {
    LONG x;
    LONG y;
} XY;

typedef struct AWINDRECT {
    LONG x;
    LONG y;
    LONG width;
    LONG height;
} AWINDRECT;

typedef struct AWINDSIZE {
    LONG width;
    LONG height;
} AWINDSIZE;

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

#ifdef __cplusplus
// The view-window module's answer object behind AWIND.view_state.
struct IWindowViewState {
    virtual BOOL IsHiddenFromLists() = 0;
    virtual BOOL IsSnapTarget() = 0;
};
#else
typedef struct IWindowViewState IWindowViewState;
#endif

typedef struct AWINDVIEWSTATE {
    DWORD reserved;
    IWindowViewState* state;
} AWINDVIEWSTATE;

// AWIND.flags
#define AWIND_SHOWN 0x80000000u
#define AWIND_UNDOCKED 0x40000000u
#define AWIND_FULL_DEVICE 0x20000000u
#define AWIND_DEVICE_BACKED 0x10000000u
#define AWIND_PIXEL_PLACED 0x08000000u
#define AWIND_VANCHOR_MASK 0x06000000u
#define AWIND_HANCHOR_MASK 0x01800000u
#define AWIND_KEEP_INSIDE 0x00400000u
#define AWIND_NO_CLOSE_ITEM 0x00200000u
#define AWIND_SKIP_ANCHOR_ONCE 0x00100000u
#define AWIND_VIEW_RELATIVE 0x00080000u
#define AWIND_ASSIGN_HIDDEN 0x00040000u
#define AWIND_NO_CONTEXT_MENU 0x00020000u
#define AWIND_RENDERING_TO_BITMAP 0x00010000u
#define AWIND_OWN_FRAME 0x00008000u
#define AWIND_SEE_THROUGH 0x00004000u
#define AWIND_LOCKED 0x00002000u
#define AWIND_VIEW_HOST 0x00001000u
#define AWIND_COLOUR_KEYED 0x00000800u
#define AWIND_RESIZABLE 0x00000400u
#define AWIND_RESIZING 0x00000200u
#define AWIND_OVERLAY 0x00000100u
#define AWIND_NO_LOCK 0x00000080u
#define AWIND_NO_MOUSE 0x00000040u
#define AWIND_PINNED 0x00000020u

// AWIND.open_flags
#define AWIND_OPEN_OWN_FRAME 0x1u
#define AWIND_OPEN_PLAIN_CHILD 0x2u
#define AWIND_OPEN_FRAMELESS_UNDOCK 0x8u

// The menu layer: menus are drawn over its windows.
#define AWIND_MENU_LAYER 0x6000u

struct AWIND {
    const char* title;
    WINDOW_TYPE type;
    DWORD flags;
    DWORD open_flags;
    DWORD unused_16[2];
    AWIND_CALLBACK callback;
    DWORD unused_28;
    AWINDRECT unipix;
    AWINDRECT rect;
    AWINDRECT docked_rect;
    AWINDRECT float_rect;
    AWINDSIZE min_size;
    AWINDSIZE max_size;
    DWORD layer;
    DWORD surface_id;
    IMAGE buffer;
    AWINDDATA* private_data;
    DWORD unused_148[5];
    void* device;  // display device of the 2D graphics module
    AWINDSIZE view_size;
    DWORD unused_180[6];
    AWINDSIZE content_size;
    DWORD unused_212;
    void* view;  // object of the view-window module
    DWORD owner_220[8];
    BYTE reundock;
    BYTE unused_253[3];
    AWINDVIEWSTATE* view_state;
    void* filters[3];
};

#ifdef __cplusplus
static_assert(offsetof(AWIND, callback) == 24 && offsetof(AWIND, unipix) == 32, "AWIND layout");
static_assert(offsetof(AWIND, rect) == 48 && offsetof(AWIND, docked_rect) == 64, "AWIND layout");
static_assert(offsetof(AWIND, float_rect) == 80 && offsetof(AWIND, min_size) == 96, "AWIND layout");
static_assert(offsetof(AWIND, max_size) == 104 && offsetof(AWIND, layer) == 112, "AWIND layout");
static_assert(offsetof(AWIND, surface_id) == 116 && offsetof(AWIND, buffer) == 120, "AWIND layout");
static_assert(offsetof(AWIND, private_data) == 144 && offsetof(AWIND, device) == 168, "AWIND layout");
static_assert(offsetof(AWIND, view_size) == 172 && offsetof(AWIND, content_size) == 204, "AWIND layout");
static_assert(offsetof(AWIND, view) == 216 && offsetof(AWIND, reundock) == 252, "AWIND layout");
static_assert(offsetof(AWIND, view_state) == 256 && offsetof(AWIND, filters) == 260, "AWIND layout");
static_assert(sizeof(AWIND) == 272, "AWIND layout");
#endif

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
