// The object behind every child window (QVWXCHILD, VLXMENUCHILD): made at
// WM_NCCREATE, destroyed at WM_NCDESTROY, kept in AWINDDATA.object.
#pragma once

#include <windows.h>

#include "appframe/windows.h"
#include "shell/windows/awind_data.hxx"

namespace shell {

class ChildWindow {
public:
    ChildWindow(HWND window, AWIND* record);
    virtual ~ChildWindow();  // the 3D dialog's object derives and overrides only this
    ChildWindow(const ChildWindow&) = delete;
    ChildWindow& operator=(const ChildWindow&) = delete;

    HWND hwnd;
    AWIND* awind;
    AWINDDATA* data;
    MINMAXINFO limits{};
    int restyle_depth = 0;
    int reparenting = 0;
    BYTE placing = 0;
    BYTE buffer_shown = 0;
    BYTE skip_paint = 0;
    BYTE dragged = 0;
    BYTE resizing = 0;
    HMENU menu = nullptr;
    RECT drag_rect{};
    POINT drag_point{};
    int drag_zone = 0;
    int hover_zone = 0;
    BYTE own_cursor = 0;
    // The monitor rectangles collected when a full-screen drag starts.
    RECT monitors[8]{};
    int monitor_count = 0;

    void menu_destroy();
    // What the window's end undoes (touch registration, the context menu); the destructor does it too.
    void release();

private:
    bool released_ = false;
};

inline ChildWindow* object_of(const AWIND* window) {
    const AWINDDATA* data = window ? data_of(window) : nullptr;
    return data ? data->object : nullptr;
}

// The limits of the window: max size the device's, min track min_size, max track the computed maximum.
void child_limits_compute(AWIND* window);
// A relayout becomes pending; requested from the device manager by child_relayout_request.
void child_relayout_pending_set();
void child_relayout_request();

// Offered to the float frame, 3D dialog and mouse rectangles.
LRESULT child_mouse_route(ChildWindow* object, UINT message, WPARAM wparam, LPARAM lparam, POINT client, int slot);
void child_overlay_place(ChildWindow* object);
void child_context_menu_open(ChildWindow* object, const MSG* mouse, int kind, void* target);
void child_pixels_from_unipix(AWIND* window);
void child_unipix_from_pixels(AWIND* window);

// The class procedure of QVWXCHILD and VLXMENUCHILD.
LRESULT CALLBACK child_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

}  // namespace shell
