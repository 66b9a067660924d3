// Keys, commands, the system menu, the cursor and the mouse wheel of the main window.
#include "appframe/resources.h"
#include "modules/controls.h"
#include "modules/globaldata.h"
#include "modules/graphics2d.h"
#include "modules/viewwindow.h"
#include "shell/application/app_messages.hxx"
#include "shell/windows/main_window.hxx"
#include "shell/windows/main_window_hooks.hxx"

namespace shell {
namespace {

bool g_force_full_screen = false;
POINT g_last_cursor = {};
int g_wheel_forwarding = 0;

constexpr LPARAM kContextCode = 1 << 29;               // Alt held
constexpr LPARAM kRepeatOrRelease = LPARAM(3) << 30;   // previous state, transition state
constexpr DWORD kOwnCommandsFirst = 0x1000;
constexpr DWORD kOwnCommandsLast = 0x1700;

bool alt_enter_allowed() {
    if (g_force_full_screen && GetFullScreen()) return false;
    IGlobalVars* globals = GetGlobalVars();
    return !globals || globals->GetUserInterfaceMode() != GLOBALDATA_UI_MODE_BLOCKING;
}

bool facade_consumes(UINT key, BOOL down) {
    IFacadeSystem* facade = GetFacadeSystem();
    return facade && facade->HandleKey(key, down);
}

}  // namespace

LRESULT MainWindow::on_key_down(UINT message, WPARAM wparam, LPARAM lparam) {
    if (wparam == VK_RETURN && (lparam & kContextCode) && !(lparam & kRepeatOrRelease) && alt_enter_allowed())
        PostMessageA(window_, WM_COMMAND, MAIN_COMMAND_FULL_SCREEN, 0);
    if (facade_consumes(static_cast<UINT>(wparam), TRUE)) return 0;
    if (ControlsProcessKey(message, wparam, lparam)) return 0;
    return call_default(message, wparam, lparam);
}

LRESULT MainWindow::on_key_up(UINT message, WPARAM wparam, LPARAM lparam) {
    if (facade_consumes(static_cast<UINT>(wparam), FALSE)) return 0;
    if (ControlsProcessKey(message, wparam, lparam)) return 0;
    return call_default(message, wparam, lparam);
}

LRESULT MainWindow::on_command(UINT message, WPARAM wparam, LPARAM lparam) {
    const DWORD code = static_cast<DWORD>(wparam) & 0xFFFFFF;
    const DWORD source = static_cast<DWORD>(wparam) >> 24;
    // An item given a callback answers its command here; the message's lParam is never called.
    if (main_window_hooks().menu_command && main_window_hooks().menu_command(code)) return 0;
    bool handled = false;
    if (code >= kOwnCommandsFirst && code <= kOwnCommandsLast) {
        switch (code) {
        case MAIN_COMMAND_DEFAULT_SIZE:
            // Resizes, and still goes to the host.
            if (GetKeyState(VK_SHIFT) < 0 && main_window_hooks().default_size) main_window_hooks().default_size();
            break;
        case MAIN_COMMAND_CLOSE_REQUEST:
            notify_host(APP_EVENT_CLOSE_REQUEST, static_cast<DWORD>(lparam));
            handled = true;
            break;
        case MAIN_COMMAND_OPEN_HELP_LINK: {
            char link[261];
            if (resource_string_get(62985, link, sizeof link))
                ShellExecute(window_, nullptr, link, nullptr, nullptr, SW_SHOWNORMAL);
            handled = true;
            break;
        }
        default: break;
        }
    }
    if (!handled) handled = notify_host(code, static_cast<DWORD>(lparam), source) != 0;
    return handled ? 0 : call_default(message, code, lparam);
}

LRESULT MainWindow::on_sys_command(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (wparam & 0xFFF0) {
    case SC_SIZE:
    case SC_MOVE: {
        notify_host(APP_EVENT_SIZEMOVE_BEGIN, 0);
        const LRESULT result = call_default(message, wparam, lparam);
        if (in_size_move_) SendMessageA(window_, WM_EXITSIZEMOVE, 0, 0);
        notify_host(APP_EVENT_SIZEMOVE_END, 0);
        return result;
    }
    case SC_MINIMIZE:
        minimise_or_restore_renew();
        menus_close();
        return call_default(message, wparam, lparam);
    case SC_MAXIMIZE:
    case SC_RESTORE:
        menus_close();
        return call_default(message, wparam, lparam);
    case SC_CLOSE:
        // The host decides; the window does not close by itself.
        if (!wait_cursor_shown()) notify_host(APP_EVENT_CLOSE_REQUEST, IsIconic(window_) ? 1 : 0);
        return 0;
    case SC_KEYMENU: return 0;
    case SC_SCREENSAVE:
    case SC_MONITORPOWER:
        if (active_) return 0;
        return call_default(message, wparam, lparam);
    default: return call_default(message, wparam, lparam);
    }
}

LRESULT MainWindow::on_set_cursor(UINT message, WPARAM wparam, LPARAM lparam) {
    POINT cursor;
    if (GetCursorPos(&cursor) && (cursor.x != g_last_cursor.x || cursor.y != g_last_cursor.y)) {
        set_hide_countdown(100);
        g_last_cursor = cursor;
    }
    if (wait_cursor_shown()) {
        SetCursor(LoadCursor(nullptr, IDC_WAIT));
        return 1;
    }
    // Without the application state the cursor is never hidden.
    const int auto_hide = main_setting(MainSetting::CursorAutoHide, 0);
    if (auto_hide == 2) set_hide_countdown(-1);
    if (mode_ == kModeNone && hide_countdown() == -1 && auto_hide != 0) {
        SetCursor(nullptr);
        return 1;
    }
    IGlobalVars* globals = GetGlobalVars();
    if (globals && globals->GetCursorMode() == 1) return 1;
    return call_default(message, wparam, lparam);
}

LRESULT MainWindow::on_mouse_wheel(UINT, WPARAM wparam, LPARAM lparam) {
    if (g_wheel_forwarding == 0) {
        const POINT point{static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam))};
        HWND target = WindowFromPoint(point);
        if (target && target != window_ &&
            GetWindowThreadProcessId(target, nullptr) == GetWindowThreadProcessId(window_, nullptr)) {
            ++g_wheel_forwarding;
            SendMessageA(target, WM_MOUSEWHEEL, wparam, lparam);
            --g_wheel_forwarding;
        }
    }
    return 0;
}

LRESULT MainWindow::on_event(UINT message, WPARAM wparam, LPARAM lparam) {
    ApplicationEventRecord* record = application_event_take(wparam);
    if (!record) return call_default(message, wparam, lparam);
    const DWORD command = record->command;
    const bool handled = application_event_deliver(record, static_cast<DWORD>(lparam)) != 0;
    return handled ? 0 : call_default(message, command, lparam);
}

}  // namespace shell

APPFRAME_API void APPFRAME_CALL ForceFullScreen(void) {
    shell::g_force_full_screen = true;
    shell::set_maximized_state(shell::kMaximizedFullScreen);
}
