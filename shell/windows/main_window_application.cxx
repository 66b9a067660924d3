// Where the main window and the application meet: the application reaches the
// window's object through its seam, the window reaches the application state,
// host callbacks and application functions through its registration points.
// Both are filled when the library loads.
#include "appframe/application.h"
#include "shell/application/application_seams.hxx"
#include "shell/application/application_state.hxx"
#include "shell/windows/main_window.hxx"
#include "shell/windows/main_window_hooks.hxx"

namespace shell {
namespace {

BOOL flag(LONG value) { return value != 0 ? TRUE : FALSE; }

void fill_window_seam(MainWindowSeam& seam) {
    seam.exists = [] { return main_window_object() ? TRUE : FALSE; };
    seam.is_visible = [] { return main_window_object() ? main_window_object()->IsVisible() : FALSE; };
    seam.is_active = [] { return main_window_object() ? main_window_object()->IsActive() : FALSE; };
    seam.update_visibility = [] { return main_window_object() ? main_window_object()->UpdateVisibility() : FALSE; };
    seam.park = [] {
        if (main_window_object()) main_window_object()->Park();
    };
    seam.restore_placement = [] {
        if (main_window_object()) main_window_object()->RestorePlacement();
    };
    seam.set_mode = [](int kind, BOOL on) {
        if (main_window_object()) main_window_object()->SetMode(kind, on);
    };
    seam.get_mode = [] { return main_window_object() ? main_window_object()->GetMode() : 0; };
    seam.set_window_rect = [](int left, int top, int right, int bottom) {
        if (main_window_object()) main_window_object()->SetWindowRect(left, top, right, bottom);
    };
    seam.enter_full_screen = [] {
        if (main_window_object()) main_window_object()->EnterFullScreen();
    };
    seam.leave_full_screen = [] {
        if (main_window_object()) main_window_object()->LeaveFullScreen();
    };
    seam.shell_execute_ex = [](SHELLEXECUTEINFOA* info) {
        return main_window_object() ? main_window_object()->ShellExecuteEx(info) : FALSE;
    };
    seam.pretranslate_message = [](MSG* message) {
        return main_window_object() ? main_window_object()->PreTranslateMessage(message) : FALSE;
    };
    seam.window_proc = main_window_proc;
}

void fill_application_points(MainWindowHooks& h) {
    h.maximized_state = [] { return app_state().maximized_state; };
    h.set_maximized_state = [](int state) { app_state().maximized_state = state; };
    h.is_busy = [] { return flag(app_state().busy); };
    h.startup_complete = [] { return flag(app_state().startup_complete); };
    h.modules_callable = [] { return flag(app_state().modules_callable); };
    h.set_exiting = [] { InterlockedExchange(&app_state().exiting, 1); };
    h.setting = [](MainSetting which, int* value) {
        const ApplicationState& s = app_state();
        switch (which) {
        case MainSetting::HideMenuNormal: *value = s.hide_menu_normal; break;
        case MainSetting::HideMenuFullscreen: *value = s.hide_menu_fullscreen; break;
        case MainSetting::AlwaysHideMenuFullscreen: *value = s.always_hide_menu_fullscreen; break;
        case MainSetting::CursorAutoHide: *value = s.cursor_auto_hide; break;
        }
        return TRUE;
    };
    h.wait_shown = [] { return flag(app_state().wait_shown); };
    h.hide_countdown = [] { return static_cast<LONG>(app_state().hide_countdown); };
    h.set_hide_countdown = [](LONG value) { InterlockedExchange(&app_state().hide_countdown, value); };
    h.run_close_callback = [] {
        if (APP_CLOSE_CALLBACK close = app_state().callbacks.close_callback) close();
    };
    h.clear_frame_and_event_callbacks = [] { clear_frame_and_event_callbacks(); };
    h.stop_multimedia_timer = [] { stop_multimedia_timer(); };
    h.unregister_session_notification = [](HWND window) {
        if (app_state().session_unregister) app_state().session_unregister(window);
    };
    h.default_size = [] { application_default_size(); };
    h.dialog_hide_all = [] { dialog_hide_all(); };
}

const bool g_connected = [] {
    fill_window_seam(application_seams().main_window);
    fill_application_points(main_window_hooks());
    return true;
}();

}  // namespace

bool main_window_application_connected() { return g_connected; }

}  // namespace shell
