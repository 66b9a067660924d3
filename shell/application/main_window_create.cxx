// Creation of the main window: the development kit, the window classes, the
// [MAIN] display settings, placement, and the modules that need the window.
#include <windows.h>

#include <commctrl.h>

#include "appframe/configuration.h"
#include "modules/content.h"
#include "modules/devkit.h"
#include "modules/graphics2d.h"
#include "modules/propertyset.h"
#include "modules/utility.h"
#include "platform/crash/crash.hxx"
#include "platform/resources/resources.hxx"
#include "platform/resources/system_library.hxx"
#include "shell/application/application_seams.hxx"
#include "shell/application/application_state.hxx"
#include "shell/application/startup.hxx"

namespace shell {
namespace {

constexpr DWORD kMessageCreateWindow = 0xF001;
constexpr int kOffscreen = 20000;

int main_key(const char* key, int fallback) {
    return static_cast<int>(GetPrivateProfileIntA("MAIN", key, fallback, app_state().settings_file_path));
}

void register_session_notifications() {
    ApplicationState& s = app_state();
    s.session_library = platform::load_system_library("WTSAPI32.DLL");
    if (!s.session_library) return;
    s.session_register = reinterpret_cast<decltype(s.session_register)>(
        reinterpret_cast<void*>(GetProcAddress(s.session_library, "WTSRegisterSessionNotification")));
    s.session_unregister = reinterpret_cast<decltype(s.session_unregister)>(
        reinterpret_cast<void*>(GetProcAddress(s.session_library, "WTSUnRegisterSessionNotification")));
    if (s.session_register && s.session_unregister) s.session_register(s.main_window, 0);
}

}  // namespace

bool create_main_window(const MONITORINFOEXA* preferred) {
    ApplicationState& s = app_state();
    VLX::InitVDK();
    SetProcessDPIAware();
    SetCurrentDirectoryA(s.application_folder);
    content_fonts_set(true);
    if (!register_window_classes()) return false;

    platform::set_report_errors(system_queries().debugger_present() ? 0 : 1);
    DWORD report_errors = platform::report_errors();
    configuration_int_get("MAIN", "ReportErrors", &report_errors);
    platform::set_report_errors(report_errors);
    if (!platform::language_library_load()) return false;

    InterlockedExchange(&s.busy, 1);
    s.hide_menu_normal = main_key("HideMenuNormal", 0);
    s.hide_menu_fullscreen = main_key("HideMenuFullscreen", 1);
    s.always_hide_menu_fullscreen = main_key("AlwaysHideMenuFullscreen", 0);
    s.cursor_auto_hide = main_key("CursorAutoHide", 1);

    RECT placement{};
    if (const DWORD code = choose_window_placement(preferred, &placement)) {
        ask_open_display_settings(code);
        return false;
    }
    propertyset_module_init();

    s.main_window = CreateWindowExA(WS_EX_APPWINDOW, "QVWXMAIN", "", WS_OVERLAPPEDWINDOW, kOffscreen, kOffscreen,
                                    placement.right - placement.left, placement.bottom - placement.top, nullptr,
                                    nullptr, s.host_instance, nullptr);
    if (!s.main_window) {
        host_message(kMessageCreateWindow);
        return false;
    }
    const MainWindowSeam& window = application_seams().main_window;
    if (main_window_object_exists() && window.set_window_rect)
        window.set_window_rect(placement.left, placement.top, placement.right, placement.bottom);

    utility_module_init();
    content_module_init();
    graphics2d_module_init();
    if (s.exiting) return false;

    IDisplayDeviceManager* devices = GetDisplayDeviceManager();
    if (!devices || devices->GetStatus() == -1) {
        BadHardwareDialog();
        application_abort();
        return false;
    }
    register_session_notifications();
    InitCommonControls();
    return true;
}

}  // namespace shell
