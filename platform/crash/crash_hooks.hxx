// Registration point through which crash handling reaches the main window,
// which is built on top of it. Until the window layer fills it, it is absent
// and the filter sends no window message.
#pragma once

#include <windows.h>

namespace platform {

// Sent to the main window, on its own thread, before a fault is reported.
constexpr UINT WM_SIM_FATAL_EXCEPTION = 0x470;

// The main window, or null while there is none.
using MainWindowQuery = HWND (*)();
void set_main_window_query(MainWindowQuery query);
HWND crash_main_window();

}  // namespace platform
