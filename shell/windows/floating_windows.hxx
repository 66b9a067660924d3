// The float frame that carries an undocked window (QVWXFLOAT, VLXMENUFLOAT),
// the shadow window that follows a drag of a docked window (QVWXSHADOW), and
// the window of a dialog drawn by the 3D view (QVWXDLG3D).
#pragma once

#include <windows.h>

#include "shell/windows/child_window.hxx"

namespace shell {

constexpr UINT WM_SIM_DIALOG_KEY = 0x468;  // a 3D dialog's key, routed like a mouse message

LRESULT CALLBACK float_frame_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT CALLBACK shadow_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT CALLBACK dialog3d_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
// Sends the dialog the WM_SIM_RESTYLE that ties it to the record: the only one it takes a record from.
LRESULT dialog3d_attach(HWND dialog, AWIND* window);

// A non-client left press at (x, y) of the child's client area with the hit
// code: 1 when the shadow window was made and follows the mouse, else 0.
BOOL shadow_drag_start(HWND child, int x, int y, int hit_code);

// The zone of a drag: the grab point (screen) against the child's client
// rectangle shrunk by 4 pixels gives a border or corner, else the hit code stays.
int shadow_zone(const RECT& client, POINT grab, int hit_code);

// The dragged rectangle (screen) snapped to the neighbours' client rectangles and
// to the target's client area, then kept inside it: wholly when `keep_inside`
// (the edges not dragged come back from `start`), else by at least 15 pixels.
RECT shadow_snap(RECT dragged, int zone, const RECT* neighbours, int count, const RECT& client, bool keep_inside,
                 const RECT& start);

// The object behind a 3D dialog's window; it adds nothing to the child window's.
class Dialog3DWindow final : public ChildWindow {
public:
    using ChildWindow::ChildWindow;
    ~Dialog3DWindow() override;
};

}  // namespace shell
