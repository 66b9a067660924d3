// Entering and leaving full screen.
#include "modules/graphics2d.h"
#include "modules/viewwindow.h"
#include "shell/windows/main_window.hxx"
#include "shell/windows/main_window_hooks.hxx"

namespace shell {
namespace {

void menu_bar_show(bool show) {
    if (main_window_hooks().menu_bar_show) main_window_hooks().menu_bar_show(show ? TRUE : FALSE);
}

}  // namespace

void MainWindow::EnterFullScreen() {
    if (GetFullScreen()) return;
    menus_close();
    if (!IsOffscreen() && !IsZoomed(window_)) {
        refresh_window_rect();
        save_location();
    }
    tracking_placement_ = false;
    SetFullScreen(TRUE);
    view_window_activate_full_screen_mode();
    // Activation messages queued by the switch would undo it.
    if (GetWindowThreadProcessId(GetForegroundWindow(), nullptr) == GetWindowThreadProcessId(window_, nullptr)) {
        MSG message;
        while (PeekMessageA(&message, window_, WM_ACTIVATEAPP, WM_ACTIVATEAPP, PM_REMOVE)) {
        }
    }
    menu_bar_show(main_setting(MainSetting::HideMenuFullscreen, 1) == 0 &&
                  main_setting(MainSetting::AlwaysHideMenuFullscreen, 0) == 0);
    HWND popup = GetLastActivePopup(window_);
    HWND focus = popup && popup != window_ && IsWindowVisible(popup) ? popup : window_;
    SetActiveWindow(focus);
    ::SetFocus(focus);
    tracking_placement_ = true;
    refresh_window_rect();
    save_location();
}

void MainWindow::LeaveFullScreen() {
    if (!GetFullScreen()) return;
    refresh_window_rect();
    save_location();
    tracking_placement_ = false;
    SetFullScreen(FALSE);
    view_window_deactivate_full_screen_mode();
    if (IDisplayDeviceManager* manager = GetDisplayDeviceManager()) manager->RequestLayout();
    menu_bar_show(main_setting(MainSetting::HideMenuNormal, 0) == 0);
    ::SetFocus(window_);
    tracking_placement_ = true;
    if (!IsOffscreen() && !IsZoomed(window_)) {
        refresh_window_rect();
        save_location();
    }
}

}  // namespace shell
