// Registration points through which the fonts, the display functions and the
// splash window reach what is built elsewhere (the main window's monitor
// helper) and the system
// queries that tests replace (the screen's dots per inch, font creation).
// An empty point falls back to the system call, or to nothing where the owner
// is another part of the application.
#pragma once

#include <windows.h>

namespace shell {

struct DisplayHooks {
    // monitor_rect_center: the rectangle moved to the centre of the monitor's full area.
    void (*monitor_rect_center)(HMONITOR monitor, RECT* rect) = nullptr;
    // Logical dots per inch horizontally of the window's device.
    int (*dpi_query)(HWND window) = nullptr;
    HFONT (*create_font)(const LOGFONTA* font) = nullptr;
};

DisplayHooks& display_hooks();

// The application's wait cursor (application_show_wait): raised, or lowered again.
void show_wait(bool show);
// False while the main window's helper is not registered.
bool monitor_rect_center(HMONITOR monitor, RECT* rect);
int screen_dpi(HWND window);
HFONT create_font(const LOGFONTA& font);

}  // namespace shell
