// Registration points through which crash handling reaches the layers built on
// top of it: the main window and the settings file. Until a layer fills its
// point it is absent: the filter then sends no window message, and the copy of
// the settings file is not among the report's attachments.
#pragma once

#include <windows.h>

namespace platform {

// Sent to the main window, on its own thread, before a fault is reported.
constexpr UINT WM_SIM_FATAL_EXCEPTION = 0x470;

// The main window, or null while there is none.
using MainWindowQuery = HWND (*)();
void set_main_window_query(MainWindowQuery query);
HWND crash_main_window();

// The full path of the per-user settings file, or null while it is not set.
using SettingsFileQuery = const char* (*)();
void set_settings_file_query(SettingsFileQuery query);
const char* crash_settings_file();

}  // namespace platform
