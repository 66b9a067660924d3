// The one application object: its four operations run start-up, the main
// loop and shut-down under the library's exception filter.
#include <new>

#include "appframe/display.h"
#include "appframe/jobs.h"
#include "appframe/memory.h"
#include "platform/crash/crash.hxx"
#include "platform/crash/crash_hooks.hxx"
#include "platform/files/file_system.hxx"
#include "platform/threads/job_scheduler.hxx"
#include "shell/application/application_seams.hxx"
#include "shell/application/application_state.hxx"
#include "shell/application/startup.hxx"
#include "shell/windows/splash.hxx"
#include "shell/windows/window_hooks.hxx"

namespace shell {
namespace {

int run_main_loop() { return static_cast<int>(main_loop()); }

class Application final : public IApplication {
public:
    DWORD APPFRAME_CALL Initialize(HINSTANCE host_instance, int show_command, DWORD run_flag,
                                   host_message_callback message_callback, DWORD first_instance) override {
        ApplicationState& s = app_state();
        s.host_instance = host_instance;
        s.show_command = show_command;
        s.run_flag = run_flag;
        s.message_callback = message_callback;
        s.first_instance = first_instance;
        platform::set_report_errors(1);  // faults during start-up are reported before the settings are read
        platform::file_system_init();
        const DWORD result = static_cast<DWORD>(platform::call_guarded(startup_sequence));
        if (result == kStartupOk) platform::file_cache_ageing_start();
        return result;
    }
    DWORD APPFRAME_CALL Shutdown() override;
    DWORD APPFRAME_CALL Run() override {
        platform::call_guarded(run_main_loop);
        return 0;
    }
    HWND APPFRAME_CALL GetWindowHandle(DWORD kind) override { return kind == 0 ? app_state().main_window : nullptr; }
};

Application* g_application = nullptr;

DWORD APPFRAME_CALL Application::Shutdown() {
    platform::call_guarded(shutdown_sequence);
    delete g_application;
    g_application = nullptr;
    memory_deinit();
    return 0;
}

// The layers below reach the application state through their registration points.
const bool g_hooks_filled = [] {
    WindowHooks& hooks = window_hooks();
    hooks.main_window = [] { return app_state().main_window; };
    hooks.host_instance = [] { return app_state().host_instance; };
    hooks.is_exiting = [] { return static_cast<BOOL>(app_state().exiting != 0); };
    hooks.main_window_set_mode = [](int kind, BOOL on) { main_window_mode_set(kind, on != FALSE); };
    hooks.error_message = [](DWORD id, const char* text, DWORD flags) {
        return static_cast<DWORD>(ErrorMsgEx(id, text, flags));
    };
    platform::set_main_window_query([] { return app_state().main_window; });
    ApplicationSeams& seams = application_seams();
    seams.splash_create = [] { splash_create(); };
    seams.splash_show = [](BOOL show) { ::splash_show(show); };
    seams.chain_execute_jobs = [](DWORD budget) { ::chain_execute_jobs(static_cast<int>(budget)); };
    seams.job_schedulers_stop = [] { platform::job_schedulers_stop(); };
    return true;
}();

}  // namespace
}  // namespace shell

APPFRAME_API IApplication* APPFRAME_CALL GetApplication(void) {
    using shell::g_application;
    if (g_application) return g_application;
    memory_init();
    g_application = new (std::nothrow) shell::Application;
    if (!g_application) memory_deinit();
    return g_application;
}
