// The private block the library keeps for an open AWIND (AWIND.private_data).
#pragma once

#include <windows.h>

#include "appframe/tables.h"
#include "appframe/windows.h"

namespace shell {
class ChildWindow;
}

struct AWINDDATA {
    HWND child;    // QVWXCHILD, or QVWXDLG3D for 3D dialogs
    HWND frame;    // the float frame, the caller's frame, or null
    HWND tooltip;  // of the mouse rectangles
    shell::ChildWindow* object;
    int device_to_restore;  // -1 when no return to a device window is pending
    void* tooltip_rect;     // the MOUSERECT whose tooltip is shown
    HBITMAP bitmap;         // the private back buffer
    int bitmap_device;
    HCURSOR cursor;
    HRGN dirty_region;  // window pixels changed since the last refresh
    HRGN cover_region;  // device-window pixels covered by windows stacked above
    TABLE mouse_table;  // registered rectangle lists
};
static_assert(sizeof(AWINDDATA) == 18 * 4, "AWINDDATA layout");

namespace shell {

inline AWINDDATA* data_of(const AWIND* window) { return static_cast<AWINDDATA*>(window->private_data); }

// A zero-filled block with its two empty regions and an empty mouse table, or null.
AWINDDATA* awind_data_create();
// Clears the record's pointer and frees the block (its regions and mouse table), or
// leaves that to the end of the dispatch that holds it (window_life.hxx).
void awind_data_destroy(AWIND* window);
void awind_data_free(AWINDDATA* data);

}  // namespace shell
