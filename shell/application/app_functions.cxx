// The small application functions the other modules call: visibility, the
// wait cursor, full screen, default size, date and time, the application's
// data, popup menus, key messages, input blocking and the module flags.
#include "modules/multiplayer.h"
#include "modules/viewwindow.h"
#include "shell/application/application_seams.hxx"
#include "shell/application/application_state.hxx"

namespace shell {

ApplicationState& app_state() {
    static ApplicationState state;
    return state;
}

}  // namespace shell

using shell::app_state;

namespace {

// {D5ED99ED-4561-4518-86BA-F3C3CFBF7F5C}
constexpr GUID kApplicationGuid = {0xD5ED99ED, 0x4561, 0x4518, {0x86, 0xBA, 0xF3, 0xC3, 0xCF, 0xBF, 0x7F, 0x5C}};

// Menu commands that input blocking disables; the fourth only inside a multiplayer session.
constexpr DWORD kBlockedCommands[] = {4098, 4099, 4101};
constexpr DWORD kBlockedSessionCommand = 4100;
constexpr DWORD kMenuDisabled = 2;

void menu_attribute(DWORD command, DWORD attribute) {
    if (shell::application_seams().menu_attribute_set) shell::application_seams().menu_attribute_set(command, attribute);
}

}  // namespace

APPFRAME_API DWORD APPFRAME_CALL application_visible(void) {
    return (shell::main_window_is_visible() || app_state().busy) ? 1 : 0;
}

APPFRAME_API void APPFRAME_CALL application_show_wait(DWORD flag) {
    shell::ApplicationState& s = app_state();
    s.wait_count += flag ? 1 : -1;
    if (s.wait_count > 0) {
        s.wait_shown = 1;
        ShowCursor(TRUE);
        SetCursor(LoadCursor(nullptr, IDC_WAIT));
        return;
    }
    s.wait_shown = 0;
    ShowCursor(FALSE);
    if (s.cursor_auto_hide == 2) InterlockedExchange(&s.hide_countdown, -1);
    if (shell::main_window_mode() == 0 && s.hide_countdown == -1 && s.cursor_auto_hide)
        SetCursor(nullptr);
    else
        SetCursor(LoadCursor(nullptr, IDC_ARROW));
}

APPFRAME_API DWORD APPFRAME_CALL application_fullscreen_set(DWORD flag) {
    if (!shell::main_window_object_exists()) return 0;
    const BOOL was_full_screen = GetFullScreen();
    const shell::MainWindowSeam& window = shell::application_seams().main_window;
    if (flag && window.enter_full_screen) window.enter_full_screen();
    if (!flag && window.leave_full_screen) window.leave_full_screen();
    return was_full_screen ? 1 : 0;
}

APPFRAME_API DWORD APPFRAME_CALL application_default_size(void) {
    HWND window = app_state().main_window;
    RECT rect{0, 0, 1024, 720};
    AdjustWindowRectEx(&rect, static_cast<DWORD>(GetWindowLongA(window, GWL_STYLE)), GetMenu(window) != nullptr,
                       static_cast<DWORD>(GetWindowLongA(window, GWL_EXSTYLE)));
    SetWindowPos(window, nullptr, 0, 0, rect.right - rect.left, rect.bottom - rect.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    PostMessageA(window, WM_SIZE, 0, 0);
    return 0;
}

APPFRAME_API DWORD APPFRAME_CALL application_date_time_get(DATETIME* date_time) {
    SYSTEMTIME now;
    GetLocalTime(&now);
    if (date_time) *date_time = {now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
    return 0;
}

APPFRAME_API void APPFRAME_CALL application_data_get(HWND* main_window, HINSTANCE* host_instance) {
    if (main_window) *main_window = app_state().main_window;
    if (host_instance) *host_instance = app_state().host_instance;
}

APPFRAME_API const GUID* APPFRAME_CALL application_guid_get(void) { return &kApplicationGuid; }

APPFRAME_API void APPFRAME_CALL application_enable_popup_menus(DWORD flag) { app_state().popup_menus_enabled = flag; }

APPFRAME_API DWORD APPFRAME_CALL application_get_popup_menus_enabled(void) { return app_state().popup_menus_enabled; }

APPFRAME_API LRESULT APPFRAME_CALL application_process_key_message(UINT message, WPARAM wparam, LPARAM lparam) {
    // WM_KEYDOWN through WM_UNICHAR: the keyboard messages, including the two after WM_SYSDEADCHAR.
    if (message < WM_KEYDOWN || message > WM_UNICHAR) return 0;
    WNDPROC proc = shell::application_seams().main_window.window_proc;
    return proc ? proc(app_state().main_window, message, wparam, lparam) : 0;
}

APPFRAME_API BOOL APPFRAME_CALL IsOkToCallModules(void) { return app_state().modules_callable ? TRUE : FALSE; }

APPFRAME_API DWORD APPFRAME_CALL BlockUserInputGet(void) { return app_state().block_user_input; }

APPFRAME_API DWORD APPFRAME_CALL BlockUserInputSet(DWORD flag) {
    const DWORD previous = app_state().block_user_input;
    app_state().block_user_input = flag;
    const DWORD attribute = flag ? kMenuDisabled : 0;
    for (DWORD command : kBlockedCommands) menu_attribute(command, attribute);
    IMultiplayerSession* session = MultiplayerGet();
    if (!flag || (session && session->IsSessionActive())) menu_attribute(kBlockedSessionCommand, attribute);
    return previous;
}

APPFRAME_API BOOL APPFRAME_CALL WindowDecorationsEnabled(void) {
    IMultiplayerSession* session = MultiplayerGet();
    if (!session || !session->IsSessionActive()) return TRUE;
    if (session->IsHost()) {
        const MultiplayerHostSettings* settings = session->GetHostSettings();
        return settings && settings->window_decorations;
    }
    const MultiplayerSessionDescription* description = session->GetSessionDescription();
    return description && (description->flags & MULTIPLAYER_SESSION_WINDOW_DECORATIONS);
}

APPFRAME_API void APPFRAME_CALL timer_register(void*, unsigned) {}
APPFRAME_API void APPFRAME_CALL timer_start(void*) {}
APPFRAME_API void APPFRAME_CALL timer_stop(void*) {}
APPFRAME_API unsigned long long APPFRAME_CALL timer_tickrate(void) { return 1; }
