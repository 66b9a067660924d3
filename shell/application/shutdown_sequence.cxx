// Shut-down, in its fixed order.
#include <windows.h>

#include <objbase.h>

#include "appframe/addons.h"
#include "modules/content.h"
#include "modules/devkit.h"
#include "modules/graphics2d.h"
#include "modules/graphics3d.h"
#include "modules/managedui.h"
#include "modules/propertyset.h"
#include "modules/scenario.h"
#include "modules/scenariodirector.h"
#include "modules/utility.h"
#include "platform/config/configuration.hxx"
#include "platform/crash/crash.hxx"
#include "platform/files/file_system.hxx"
#include "platform/resources/resources.hxx"
#include "platform/strings/tables.hxx"
#include "platform/threads/chains.hxx"
#include "shell/application/application_seams.hxx"
#include "shell/application/application_state.hxx"
#include "shell/application/startup.hxx"

namespace shell {
namespace {

constexpr DWORD kMainThreadJobBudget = 1000000;

void call(void (*step)()) {
    if (step) step();
}

// The window classes, the VelaLink server, the tools and the modules around the main window.
void release_shell() {
    ApplicationState& s = app_state();
    unregister_window_classes();
    call(application_seams().server_stop);
    call(application_seams().launcher_unload_all);
    StagewrightDLLStop();
    graphics2d_module_deinit();
    content_module_deinit();
    utility_module_deinit();
    propertyset_module_deinit();
    platform::language_library_release();
    if (s.session_library) FreeLibrary(s.session_library);
    s.session_library = nullptr;
    s.session_register = nullptr;
    s.session_unregister = nullptr;
    SetCurrentDirectoryA(s.application_folder);
    content_fonts_set(false);
    VLX::DeinitVDK();
}

}  // namespace

int shutdown_sequence() {
    ApplicationState& s = app_state();
    const ApplicationSeams& seams = application_seams();
    platform::file_cache_ageing_stop();
    if (seams.chain_execute_jobs) seams.chain_execute_jobs(kMainThreadJobBudget);
    DeinitializeManagedUI();
    UnsetManagedUIWindow();
    call(seams.menu_destroy);
    ShutdownAdventureGlobalState();
    call(seams.job_schedulers_stop);
    InterlockedExchange(&s.modules_callable, 0);
    platform::flight_data_snapshot_stop();
    g3d_free_remaining_scenery_objects();
    UnloadAddons();
    deinit_simulation_modules();
    temp_folder_delete();
    if (IDisplayDeviceManager* devices = GetDisplayDeviceManager()) devices->Shutdown();
    DestroyDisplayDeviceManager();
    call(seams.shutdown_console);
    CoUninitialize();
    dialog_registry_free();
    platform::resource_file_table_free();
    platform::table_pending_deletes_free();
    call(seams.back_buffer_table_free);
    ReenableQueuedHardware();
    release_shell();
    platform::settings_cache_clear();
    platform::file_system_shutdown();
    platform::chain_system_shutdown();
    return 0;
}

}  // namespace shell
