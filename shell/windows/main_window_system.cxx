// What the system tells the main window: devices, display settings, the session and power.
#include <windows.h>

#include <dbt.h>

#include "modules/graphics2d.h"
#include "shell/windows/main_window.hxx"
#include "shell/windows/main_window_hooks.hxx"
#include "shell/windows/window_hooks.hxx"

namespace shell {
namespace {

// Device types of DEV_BROADCAST_HDR that count as a device change.
bool is_device_change_type(DWORD type) {
    return type == DBT_DEVTYP_OEM || type == DBT_DEVTYP_DEVNODE || type == DBT_DEVTYP_PORT ||
           type == DBT_DEVTYP_DEVICEINTERFACE;
}

struct ToolWindowWalk {
    HWND main;
};

// A tool window left outside every monitor by the new display settings comes back to 0, 0.
BOOL CALLBACK bring_back_tool_window(HWND window, LPARAM lparam) {
    const auto* walk = reinterpret_cast<const ToolWindowWalk*>(lparam);
    if (window == walk->main || !IsWindowVisible(window)) return TRUE;
    if (!(GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_TOOLWINDOW)) return TRUE;
    RECT rect;
    if (GetWindowRect(window, &rect) && !MonitorFromRect(&rect, MONITOR_DEFAULTTONULL))
        SetWindowPos(window, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return TRUE;
}

}  // namespace

LRESULT MainWindow::on_device_change(UINT message, WPARAM wparam, LPARAM lparam) {
    const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(lparam);
    if ((wparam == DBT_DEVICEARRIVAL || wparam == DBT_DEVICEREMOVECOMPLETE) && header) {
        if (header->dbch_devicetype == DBT_DEVTYP_VOLUME) {
            const auto* volume = reinterpret_cast<const DEV_BROADCAST_VOLUME*>(header);
            if (header->dbch_size >= sizeof *volume && (volume->dbcv_flags & DBTF_MEDIA))
                notify_host(wparam == DBT_DEVICEARRIVAL ? APP_EVENT_MEDIA_ARRIVAL : APP_EVENT_MEDIA_REMOVAL,
                            volume->dbcv_unitmask);
        } else if (is_device_change_type(header->dbch_devicetype)) {
            PostMessageA(window_, WM_SIM_DEVICE_CHANGE, 0, 0);
        }
    }
    return call_default(message, wparam, lparam);
}

LRESULT MainWindow::on_display_change(UINT message, WPARAM wparam, LPARAM lparam) {
    ToolWindowWalk walk{window_};
    EnumThreadWindows(GetWindowThreadProcessId(window_, nullptr), bring_back_tool_window,
                      reinterpret_cast<LPARAM>(&walk));
    if (!active_) {
        if (wparam || lparam) {
            // Handled again, as the zero message, when it comes round.
            PostMessageA(window_, WM_DISPLAYCHANGE, 0, 0);
        } else if (allow_remote_session_ || !GetSystemMetrics(SM_REMOTESESSION)) {
            if (IDisplayDeviceManager* manager = GetDisplayDeviceManager()) manager->RequestLayout();
        }
    }
    return call_default(message, wparam, lparam);
}

LRESULT MainWindow::on_session_change(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (wparam) {
    case WTS_CONSOLE_CONNECT:
    case WTS_REMOTE_CONNECT:
        SendMessageA(window_, WM_SYSCOMMAND, SC_MINIMIZE, 0);
        error_message(21);
        end_process_now();
    case WTS_SESSION_UNLOCK:
        desktop_available_ = true;
        active_ = true;
        children_send(window_, WM_SIM_RESTYLE);
        UpdateVisibility();
        if (IDisplayDeviceManager* manager = GetDisplayDeviceManager()) manager->RequestLayout();
        break;
    default: break;
    }
    return call_default(message, wparam, lparam);
}

LRESULT MainWindow::on_power(UINT message, WPARAM wparam, LPARAM lparam) {
    if (wparam == PWR_SUSPENDREQUEST && active_) return PWR_FAIL;
    return call_default(message, wparam, lparam);
}

}  // namespace shell
