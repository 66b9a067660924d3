// Start-up, stage by stage; each stage that ends it gives the result.
#include <exception>

#include "appframe/addons.h"
#include "appframe/files.h"
#include "modules/content.h"
#include "modules/controls.h"
#include "modules/globaldata.h"
#include "modules/managedui.h"
#include "modules/multiplayer.h"
#include "modules/scenario.h"
#include "modules/viewwindow.h"
#include "platform/config/command_line.hxx"
#include "platform/crash/crash.hxx"
#include "platform/threads/chains.hxx"
#include "shell/application/app_messages.hxx"
#include "shell/application/application_seams.hxx"
#include "shell/application/application_state.hxx"
#include "shell/application/startup.hxx"

namespace shell {
namespace {

// The content manager and the managed user interface: the readiness status, or go on.
DWORD start_content() {
    IContentManager* manager = nullptr;
    try {
        manager = GetContentManager();
    } catch (const std::exception& error) {
        ErrorMsgExStr(error.what(), 0);
        return kStartupFailed;
    }
    InitializeManagedUI();
    if (const DWORD status = manager->GetReadyStatus()) return status;
    SetManagedUIWindow();
    return kStartupGoOn;
}

void splash_show(BOOL show) {
    if (application_seams().splash_show) application_seams().splash_show(show);
}

void load_startup_scenario() {
    SCENARIO_FILE_INFO current{};
    scenario_get(&current);
    if (!current.path[0] || file_exist(current.path, current.type) != APPFRAME_OK) startup_scenario_load(1, 1);
}

bool switch_given(DWORD index) { return command_line_switch_exists(index) != SWITCH_NOT_GIVEN; }

}  // namespace

void show_main_window() {
    ApplicationState& s = app_state();
    if (g_ApplicationGlobals.startup_dialog && !switch_given(platform::kSwitchMp) &&
        !switch_given(platform::kSwitchMpJoin)) {
        InterlockedExchange(&s.busy, 1);
        OpenScenarioStartupDialog(1);
        DeinitializeRawInputDevices();
        InterlockedExchange(&s.busy, 0);
    }
    ShowWindow(s.main_window, SW_HIDE);
    ShowWindow(s.main_window, SW_SHOWNORMAL);
    if (s.show_command == SW_SHOWMAXIMIZED) s.maximized_state = 2;
    if (s.exiting) return;
    const MainWindowSeam& window = application_seams().main_window;
    if (main_window_object_exists() && window.restore_placement) window.restore_placement();
    if (GetFullScreen()) view_window_activate_full_screen_mode();
    UpdateWindow(s.main_window);
    SetActiveWindow(s.main_window);
    SetFocus(s.main_window);
    splash_show(FALSE);
}

void start_multimedia_timer() {
    ApplicationState& s = app_state();
    UINT minimum = 0, maximum = 0;
    if (!system_queries().timer_caps(&minimum, &maximum)) {
        application_exit(1);
        return;
    }
    UINT period = minimum > 50 ? minimum : 50;
    if (period > maximum) period = maximum;
    s.timer_period = period;
    if (period != 50) {
        application_exit(1);
        return;
    }
    timeBeginPeriod(50);
    s.timer_id = timeSetEvent(50, 20, cursor_timer_proc, 0, TIME_PERIODIC);
}

void stop_multimedia_timer() {
    ApplicationState& s = app_state();
    if (!s.timer_id) return;
    timeKillEvent(s.timer_id);
    timeEndPeriod(50);
    s.timer_id = 0;
}

int startup_sequence() {
    ApplicationState& s = app_state();
    InterlockedExchange(&s.modules_callable, 0);
    check_locale();
    platform::parse_command_line();
    if (init_paths_and_settings_file() != kStartupGoOn) return static_cast<int>(kStartupFailed);
    if (const DWORD r = check_other_instance(); r != kStartupGoOn) return static_cast<int>(r);
    MONITORINFOEXA preferred{};
    bool has_preferred = false;
    if (const DWORD r = check_machine(&preferred, &has_preferred); r != kStartupGoOn) return static_cast<int>(r);

    platform::chain_system_init();
    if (const DWORD r = start_content(); r != kStartupGoOn) return static_cast<int>(r);
    if (application_seams().splash_create) application_seams().splash_create();
    splash_show(TRUE);
    SetCurrentDirectoryA(s.application_folder);
    if (const DWORD r = check_install_keys(); r != kStartupGoOn) return static_cast<int>(r);
    if (!create_main_window(has_preferred ? &preferred : nullptr)) return static_cast<int>(kStartupFailed);

    ShowWindow(s.main_window, SW_HIDE);
    InterlockedExchange(&s.busy, 1);
    temp_folder_delete();
    if (application_seams().create_builtin_console_commands) application_seams().create_builtin_console_commands();
    init_simulation_modules();
    LoadAddons();
    if (s.exiting) {
        DestroyWindow(s.main_window);
        s.main_window = nullptr;
        return static_cast<int>(kStartupFailed);
    }
    InterlockedExchange(&s.modules_callable, 1);
    platform::flight_data_snapshot_start();

    s.startup_complete = 1;
    if (s.callbacks.start_callback) s.callbacks.start_callback(s.start_callback_argument);
    InterlockedExchange(&s.busy, 0);
    if (s.exiting) return static_cast<int>(kStartupOk);

    load_startup_scenario();
    if (!s.exiting) show_main_window();
    start_multimedia_timer();
    IMultiplayerSession* session = MultiplayerGet();
    if (session && session->IsSessionPending()) session->StartPendingSession();
    PostMessageA(s.main_window, WM_SIM_STARTED, 0, 0);
    return static_cast<int>(kStartupOk);
}

}  // namespace shell
