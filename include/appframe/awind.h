// The application window record, shared by the library's window layer and the
// modules that open windows (the view-window module among them). The owner
// allocates and fills it; the window layer reads and writes the fields below.
#pragma once

#include "appframe/base.h"
#include "appframe/image.h"

// The window's kind; the view-window module keeps its window lists by it.
typedef DWORD WINDOW_TYPE;
#define WINDOW_TYPE_VIEW3D 3

// AWIND.flags bits used outside the window layer.
#define AWIND_FLAG_SHOWN 0x80000000u
#define AWIND_FLAG_UNDOCKED 0x40000000u

typedef struct AWIND AWIND;
typedef void(__stdcall* AWIND_CALLBACK)(DWORD code, AWIND* window, DWORD a, DWORD b);

typedef struct AWIND_RECT {
    LONG x;
    LONG y;
    LONG width;
    LONG height;
} AWIND_RECT;

typedef struct AWIND_SIZE {
    LONG width;
    LONG height;
} AWIND_SIZE;

struct AWIND {
    const char* title;
    WINDOW_TYPE type;
    DWORD flags;
    DWORD open_flags;
    DWORD unused_16[2];
    AWIND_CALLBACK callback;
    DWORD unused_28;
    AWIND_RECT unipix;
    AWIND_RECT rect;
    AWIND_RECT docked_rect;
    AWIND_RECT float_rect;
    AWIND_SIZE min_size;
    AWIND_SIZE max_size;
    DWORD layer;
    DWORD surface_id;
    IMAGE buffer;  // the back buffer
    void* private_data;
    DWORD unused_148[5];
    void* device;
    AWIND_SIZE view_size;
    DWORD unused_180[6];
    AWIND_SIZE content_size;
    DWORD unused_212;
    void* view;  // a 3D view window's camera (modules/viewwindow.h: IViewCamera)
    BYTE reundock;
    BYTE unused_221[3];
    void* view_state;  // record whose second word answers IViewState
    void* filters[3];
};

#ifdef __cplusplus
static_assert(sizeof(AWIND_RECT) == 16, "AWIND_RECT layout");
static_assert(__builtin_offsetof(AWIND, callback) == 24, "AWIND layout");
static_assert(__builtin_offsetof(AWIND, unipix) == 32, "AWIND layout");
static_assert(__builtin_offsetof(AWIND, layer) == 112, "AWIND layout");
static_assert(__builtin_offsetof(AWIND, buffer) == 120, "AWIND layout");
static_assert(__builtin_offsetof(AWIND, private_data) == 144, "AWIND layout");
static_assert(__builtin_offsetof(AWIND, device) == 168, "AWIND layout");
static_assert(__builtin_offsetof(AWIND, content_size) == 204, "AWIND layout");
static_assert(__builtin_offsetof(AWIND, view) == 216, "AWIND layout");
static_assert(__builtin_offsetof(AWIND, reundock) == 220, "AWIND layout");
static_assert(__builtin_offsetof(AWIND, view_state) == 224, "AWIND layout");
static_assert(__builtin_offsetof(AWIND, filters) == 228, "AWIND layout");
static_assert(sizeof(AWIND) == 240, "AWIND layout");
#endif
