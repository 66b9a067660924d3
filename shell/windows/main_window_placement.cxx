// Where the main window lies: parking off screen, restoring, the saved location
// and the delayed placement.
#include <cstdio>

#include "appframe/configuration.h"
#include "modules/viewwindow.h"
#include "shell/windows/display_hooks.hxx"
#include "shell/windows/main_window.hxx"
#include "shell/windows/main_window_hooks.hxx"

namespace shell {
namespace {

bool at_parked_position(HWND window) {
    RECT rect;
    ::GetWindowRect(window, &rect);
    return rect.left >= kParkedPosition || rect.top >= kParkedPosition;
}

int show_command_for_state() { return maximized_state() == kMaximizedMaximised ? SW_SHOWMAXIMIZED : SW_SHOWNOACTIVATE; }

struct PlacementRecord {
    HWND window;
    int x, y, width, height;
    BOOL maximise;
    BOOL full_screen;
    DWORD delay_ms;
};

DWORD WINAPI placement_thread(void* argument) {
    auto* record = static_cast<PlacementRecord*>(argument);
    Sleep(record->delay_ms);
    // Both steps run on the window's own thread: the move as a posted request, the
    // rest (modules, activation and focus) as a message of the main window.
    SetWindowPos(record->window, nullptr, record->x, record->y, record->width, record->height,
                 SWP_NOZORDER | SWP_FRAMECHANGED | SWP_ASYNCWINDOWPOS);
    if (record->full_screen || record->maximise)
        PostMessageA(record->window, kMessagePlacementFinish, record->full_screen, record->maximise);
    delete record;
    return 0;
}

// The splash window centres itself through the display layer's point, before any main window exists.
const bool g_centring_registered = [] {
    display_hooks().monitor_rect_center = center_rect_on_monitor;
    return true;
}();

}  // namespace

BOOL MainWindow::IsOffscreen() {
    if (IsIconic(window_)) return TRUE;
    if (!parked_ && at_parked_position(window_)) {
        // Dragged out of sight: back to the saved rectangle.
        SetWindowPos(window_, nullptr, window_rect_.left, window_rect_.top, window_rect_.right - window_rect_.left,
                     window_rect_.bottom - window_rect_.top, SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
        ShowWindow(window_, show_command_for_state());
    }
    return at_parked_position(window_);
}

void MainWindow::Park() {
    if (IsOffscreen()) return;
    const int state = GetFullScreen()     ? kMaximizedFullScreen
                      : IsZoomed(window_) ? kMaximizedMaximised
                                          : kMaximizedWindow;
    set_maximized_state(state);
    configuration_int_set("MAIN", "Maximized", static_cast<DWORD>(state));
    parked_ = true;
    SetWindowPos(window_, nullptr, kParkedPosition, kParkedPosition, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (main_window_hooks().dialog_hide_all) main_window_hooks().dialog_hide_all();
}

void MainWindow::RestorePlacement() {
    if (IsOffscreen() && (IsIconic(window_) || IsZoomed(window_))) ShowWindow(window_, SW_RESTORE);
    if (!IsOffscreen() && maximized_state() == kMaximizedMaximised) {
        parked_ = false;  // back on screen: a later drag out of sight is undone again
        ShowWindow(window_, SW_SHOWMAXIMIZED);
        return;
    }
    SetWindowPos(window_, nullptr, window_rect_.left, window_rect_.top, window_rect_.right - window_rect_.left,
                 window_rect_.bottom - window_rect_.top, SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    parked_ = false;
    ShowWindow(window_, show_command_for_state());
}

void MainWindow::save_location() {
    if (IsIconic(window_) || !tracking_placement_) return;
    RECT rect = window_rect_;
    HMONITOR monitor;
    if (IsOffscreen()) {
        WINDOWPLACEMENT placement{};
        placement.length = sizeof placement;
        GetWindowPlacement(window_, &placement);
        rect = placement.rcNormalPosition;
        monitor = MonitorFromRect(&rect, MONITOR_DEFAULTTONEAREST);
    } else {
        monitor = MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST);
    }
    char device[32] = "";
    monitor_rect_relative(monitor, device, sizeof device, &rect);
    char text[161];
    std::snprintf(text, sizeof text, "%d,%d,%d,%d,%s", static_cast<int>(rect.left), static_cast<int>(rect.top),
                  static_cast<int>(rect.right), static_cast<int>(rect.bottom), device);
    configuration_string_set("MAIN", GetFullScreen() ? "LocationFullScreen" : "Location", text);
}

HANDLE MainWindow::StartPlacementThread(int x, int y, int width, int height, BOOL maximise, BOOL full_screen,
                                        DWORD delay_ms) {
    auto* record = new PlacementRecord{window_, x, y, width, height, maximise, full_screen, delay_ms};
    HANDLE thread = CreateThread(nullptr, 0, placement_thread, record, 0, nullptr);
    if (!thread) delete record;
    return thread;
}

void center_rect_on_monitor(HMONITOR monitor, RECT* rect) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (!rect || !GetMonitorInfoA(monitor, &info)) return;
    const LONG width = rect->right - rect->left;
    const LONG height = rect->bottom - rect->top;
    rect->left = info.rcMonitor.left + (info.rcMonitor.right - info.rcMonitor.left - width) / 2;
    rect->top = info.rcMonitor.top + (info.rcMonitor.bottom - info.rcMonitor.top - height) / 2;
    rect->right = rect->left + width;
    rect->bottom = rect->top + height;
}

bool monitor_rect_relative(HMONITOR monitor, char* name, DWORD size, RECT* rect) {
    MONITORINFOEXA info{};
    info.cbSize = sizeof info;
    if (!monitor || !GetMonitorInfoA(monitor, &info)) return false;
    if (name && size) lstrcpynA(name, info.szDevice, static_cast<int>(size));
    if (rect) OffsetRect(rect, -info.rcWork.left, -info.rcWork.top);
    return true;
}

}  // namespace shell
