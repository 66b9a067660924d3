// Creation, destruction and closing of the main window.
#include <windows.h>

#include <dbt.h>
#include <imm.h>

#include "appframe/configuration.h"
#include "appframe/resources.h"
#include "modules/recording.h"
#include "shell/application/app_messages.hxx"
#include "shell/windows/main_window.hxx"
#include "shell/windows/main_window_hooks.hxx"
#include "shell/windows/window_hooks.hxx"

namespace shell {
namespace {

// Device-interface notifications of the HID class.
constexpr GUID kHidClass = {0x4D1E55B2, 0xF16F, 0x11CF, {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};

// Resolved from USER32 at run time.
template <typename Proc>
Proc user32_proc(const char* name) {
    return reinterpret_cast<Proc>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("user32.dll"), name)));
}

HDEVNOTIFY register_hid_notification(HWND window) {
    using RegisterProc = HDEVNOTIFY(WINAPI*)(HANDLE, LPVOID, DWORD);
    auto register_notification = user32_proc<RegisterProc>("RegisterDeviceNotificationA");
    if (!register_notification) return nullptr;
    DEV_BROADCAST_DEVICEINTERFACE_A filter{};
    filter.dbcc_size = sizeof filter;
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    filter.dbcc_classguid = kHidClass;
    return register_notification(window, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
}

void unregister_hid_notification(HDEVNOTIFY notification) {
    using UnregisterProc = BOOL(WINAPI*)(HDEVNOTIFY);
    if (auto unregister = user32_proc<UnregisterProc>("UnregisterDeviceNotification")) unregister(notification);
}

}  // namespace

void end_process_now() {
    discard_recording();
    TerminateProcess(GetCurrentProcess(), 0);
    ExitProcess(0);
}

LRESULT MainWindow::on_create(UINT message, WPARAM wparam, LPARAM lparam) {
    autoplay_message_ = RegisterWindowMessageA("QueryCancelAutoPlay");
    char title[513];
    if (resource_string_get(2, title, sizeof title)) SetWindowTextA(window_, title);
    ImmAssociateContext(window_, nullptr);
    SendMessageA(window_, WM_IME_NOTIFY, IMN_CLOSESTATUSWINDOW, 0);
    device_notification_ = register_hid_notification(window_);
    CheckDesktopAvailable();
    return call_default(message, wparam, lparam);
}

LRESULT MainWindow::on_destroy() {
    int value = 0;
    if (main_window_hooks().setting && main_window_hooks().setting(MainSetting::HideMenuNormal, &value))
        configuration_int_set("MAIN", "HideMenuNormal", static_cast<DWORD>(value));
    if (main_window_hooks().setting && main_window_hooks().setting(MainSetting::HideMenuFullscreen, &value))
        configuration_int_set("MAIN", "HideMenuFullscreen", static_cast<DWORD>(value));
    application_events_discard();  // their messages went with the window's queue
    PostQuitMessage(0);
    return 0;
}

LRESULT MainWindow::on_close(UINT message, WPARAM wparam, LPARAM lparam) {
    if (modal_depth_ > 0 || application_busy()) end_process_now();
    if (device_notification_) {
        unregister_hid_notification(device_notification_);
        device_notification_ = nullptr;
    }
    MainWindowHooks& hooks = main_window_hooks();
    if (hooks.unregister_session_notification) hooks.unregister_session_notification(window_);
    if (hooks.stop_multimedia_timer) hooks.stop_multimedia_timer();
    // No frame and no event reaches the host while the windows are destroyed.
    if (hooks.clear_frame_and_event_callbacks) hooks.clear_frame_and_event_callbacks();
    if (!application_exiting()) {
        set_application_exiting();
        Park();
    }
    if (startup_complete() && hooks.run_close_callback) hooks.run_close_callback();
    return call_default(message, wparam, lparam);
}

}  // namespace shell
