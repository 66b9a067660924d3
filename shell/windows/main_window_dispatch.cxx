// The main window's message table.
#include "modules/controls.h"
#include "shell/windows/main_window.hxx"
#include "shell/windows/main_window_hooks.hxx"

namespace shell {

LRESULT MainWindow::dispatch(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_CREATE: return on_create(message, wparam, lparam);
    case WM_DESTROY: return on_destroy();
    case WM_MOVE: return on_move(message, wparam, lparam);
    case WM_SIZE: return on_size(message, wparam, lparam);
    case WM_ACTIVATE: return on_activate(message, wparam, lparam);
    case WM_SETFOCUS: return 1;
    case WM_PAINT: return on_paint(message, wparam, lparam);
    case WM_CLOSE: return on_close(message, wparam, lparam);
    case WM_ERASEBKGND: return on_erase_background(reinterpret_cast<HDC>(wparam));
    case WM_ACTIVATEAPP: return on_activate_app(message, wparam, lparam);
    case WM_SETCURSOR: return on_set_cursor(message, wparam, lparam);
    case WM_MOUSEACTIVATE: return on_mouse_activate(message, wparam, lparam);
    case WM_WINDOWPOSCHANGED: return on_window_pos_changed(message, wparam, lparam);
    case WM_POWER: return on_power(message, wparam, lparam);
    case WM_COPYDATA: return on_copy_data(message, wparam, lparam);
    case WM_DISPLAYCHANGE: return on_display_change(message, wparam, lparam);
    case WM_NCPAINT:
        UpdateVisibility();
        return call_default(message, wparam, lparam);
    case WM_INPUT:
        ProcessInput(reinterpret_cast<HRAWINPUT>(lparam));
        return call_default(message, wparam, lparam);
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: return on_key_down(message, wparam, lparam);
    case WM_KEYUP:
    case WM_SYSKEYUP: return on_key_up(message, wparam, lparam);
    case WM_COMMAND: return on_command(message, wparam, lparam);
    case WM_SYSCOMMAND: return on_sys_command(message, wparam, lparam);
    case WM_MOUSEWHEEL: return on_mouse_wheel(message, wparam, lparam);
    case WM_DEVICECHANGE: return on_device_change(message, wparam, lparam);
    case WM_ENTERSIZEMOVE: return on_enter_size_move(message, wparam, lparam);
    case WM_EXITSIZEMOVE: return on_exit_size_move(message, wparam, lparam);
    case WM_WTSSESSION_CHANGE: return on_session_change(message, wparam, lparam);
    case WM_SIM_MOUSE_POLL:
        if (main_window_hooks().mouse_poll) main_window_hooks().mouse_poll(LOWORD(wparam));
        return call_default(message, wparam, lparam);
    case WM_SIM_STARTED:
        float_windows_restyle();
        return call_default(message, wparam, lparam);
    case WM_SIM_DEVICE_RESTORE: return on_device_restore(message, wparam, lparam);
    case WM_SIM_FATAL_EXCEPTION: return 0;
    case WM_SIM_DEVICE_CHANGE:
        notify_host(APP_EVENT_DEVICE_CHANGE, 0);
        return 0;
    case WM_SIM_EVENT: return on_event(message, wparam, lparam);
    case kMessagePlacementFinish:
        if (wparam) {
            EnterFullScreen();
        } else if (lparam) {
            ShowWindow(window_, SW_SHOWMAXIMIZED);
        }
        return 0;
    default:
        // AutoPlay is refused while the simulator runs.
        if (autoplay_message_ && message == autoplay_message_) return 1;
        return call_default(message, wparam, lparam);
    }
}

}  // namespace shell
