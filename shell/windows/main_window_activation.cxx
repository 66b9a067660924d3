// Activation of the main window and the application, and restoring the display devices.
#include "modules/graphics2d.h"
#include "modules/managedui.h"
#include "modules/menurender.h"
#include "modules/viewwindow.h"
#include "shell/windows/main_window.hxx"
#include "shell/windows/main_window_hooks.hxx"

namespace shell {
namespace {

// The last minimise or restore from the task bar, as a system time in 100 ns units.
ULONGLONG g_last_minimise_or_restore = 0;
bool g_activate_app_running = false;

ULONGLONG system_time_now() {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    return (static_cast<ULONGLONG>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
}

constexpr ULONGLONG kRestoreDebounce = 10000000;  // one second

// An activation within a second of the last minimise or restore does not restore.
bool minimise_or_restore_recent() {
    const ULONGLONG now = system_time_now();
    const ULONGLONG last = g_last_minimise_or_restore;
    return (now >= last ? now - last : last - now) <= kRestoreDebounce;
}

void menus_leave() {
    if (IMenuSystem* menus = GetMenuSystem()) {
        menus->CloseOpenMenus();
        menus->SetMenuBarFocus(FALSE);
    }
}

bool full_screen_with_background() { return GetFullScreen() && GetFullScreenBackground(); }

}  // namespace

void minimise_or_restore_renew() { g_last_minimise_or_restore = system_time_now(); }

void menus_close() {
    if (IMenuSystem* menus = GetMenuSystem()) menus->CloseOpenMenus();
}

LRESULT MainWindow::on_activate(UINT message, WPARAM wparam, LPARAM lparam) {
    const WORD state = LOWORD(wparam);
    if (state == WA_ACTIVE || state == WA_CLICKACTIVE) {
        if (restore_pending_) SendMessageA(window_, WM_SIM_DEVICE_RESTORE, 0, 0);
        if (IsIconic(window_) && HIWORD(wparam) && !minimise_or_restore_recent()) {
            ShowWindow(window_, SW_RESTORE);
            minimise_or_restore_renew();
        }
        if (HWND managed = GetVLXActiveWindow(TRUE)) {
            SetActiveWindow(managed);
            ::SetFocus(managed);
        }
    } else {
        UpdateVisibility();
        menus_leave();
    }
    return call_default(message, wparam, lparam);
}

LRESULT MainWindow::on_activate_app(UINT message, WPARAM wparam, LPARAM lparam) {
    if (in_size_move_) return call_default(message, wparam, lparam);
    if (g_activate_app_running) return 0;
    g_activate_app_running = true;
    const bool desktop = CheckDesktopAvailable() != FALSE;
    const bool activating = wparam && desktop;
    IDisplayDeviceManager* manager = GetDisplayDeviceManager();
    bool host_told = false;
    if (activating && !active_) {
        active_ = true;
        if (full_screen_with_background()) {
            float_windows_restyle();
            view_window_refresh_full_screen_background_windows();
        }
        if (manager) {
            if (manager->GetStatus() == 0) manager->ResetDevices();
            manager->RequestLayout();
        }
        device_windows_attach();
    } else if (!activating && active_) {
        IMenuSystem* menus = GetMenuSystem();
        IFacadeSystem* facade = GetFacadeSystem();
        if (menus && menus->MenuBarHasFocus() && facade) {
            facade->Menus(FACADE_MENUS_DISMISS);
            menus->SetMenuBarFocus(FALSE);
        }
        active_ = false;
        if (full_screen_with_background()) {
            float_windows_hide();
            view_window_hide_full_screen_background_windows();
        }
        if (!desktop_available_) {
            device_windows_detach();
            if (!application_busy()) {
                notify_host(APP_EVENT_APP_ACTIVATE, FALSE);
                host_told = true;
            }
            if (manager) {
                manager->ReleaseDevices();
                if (manager->IsDeviceLost()) LeaveFullScreen();
            }
        }
    }
    if (!application_busy() && !host_told) notify_host(APP_EVENT_APP_ACTIVATE, activating ? TRUE : FALSE);
    UpdateVisibility();
    g_activate_app_running = false;
    return 0;
}

LRESULT MainWindow::on_mouse_activate(UINT message, WPARAM wparam, LPARAM lparam) {
    const WORD hit = LOWORD(lparam);
    if (!active_ && (hit == HTCLIENT || hit == HTCAPTION)) return MA_ACTIVATEANDEAT;
    return call_default(message, wparam, lparam);
}

LRESULT MainWindow::on_device_restore(UINT message, WPARAM wparam, LPARAM lparam) {
    IDisplayDeviceManager* manager = GetDisplayDeviceManager();
    if (!desktop_available_) {
        if (manager) manager->ReleaseDevices();
        restore_pending_ = true;
    } else if (active_) {
        if (manager) {
            if (manager->GetStatus() != 0) BadHardwareDialog();
            manager->RequestLayout();
        }
        children_send(window_, WM_SIM_RECOMPUTE_BUFFER);
        restore_pending_ = false;
        UpdateVisibility();
    } else {
        restore_pending_ = true;
    }
    return call_default(message, wparam, lparam);
}

}  // namespace shell
