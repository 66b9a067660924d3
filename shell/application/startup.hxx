// The start-up and shut-down sequences and their stages.
#pragma once

#include <windows.h>

#include "shell/application/system_queries.hxx"

namespace shell {

constexpr DWORD kStartupOk = 0;
constexpr DWORD kStartupFailed = 0xFFFFFFFF;
constexpr DWORD kStartupGoOn = 0xFFFFFFFE;  // internal: the stage passed

// Host message n: the host's message callback with id n, no text, flags 0.
void host_message(DWORD id);

int startup_sequence();
int shutdown_sequence();

// Stages of start-up.
void check_locale();
DWORD init_paths_and_settings_file();
DWORD check_other_instance();                                     // the other instance, the first-instance flag
DWORD check_machine(MONITORINFOEXA* preferred, bool* has_preferred);  // remote session, memory, disk
DWORD check_install_keys();
bool create_main_window(const MONITORINFOEXA* preferred);
void temp_folder_delete();
void show_main_window();
void start_multimedia_timer();

// The modules initialised and de-initialised around the main window and the simulation.
void init_simulation_modules();
void deinit_simulation_modules();

// The window classes.
bool register_window_classes();
void unregister_window_classes();

// The content fonts, added or removed.
void content_fonts_set(bool add);

// Placement of the main window: 0 with the window rectangle, or a code for the user.
DWORD choose_window_placement(const MONITORINFOEXA* preferred, RECT* rect);
DWORD choose_monitor(MONITORINFOEXA* named, MONITORINFOEXA* candidate);
HRESULT ask_open_display_settings(DWORD code);

constexpr DWORD kMonitor24Bit = 0xB0001;
constexpr DWORD kMonitorNone = 0xB0002;

}  // namespace shell
