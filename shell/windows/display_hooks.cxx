#include "shell/windows/display_hooks.hxx"

#include "appframe/application.h"

namespace shell {

DisplayHooks& display_hooks() {
    static DisplayHooks hooks;
    return hooks;
}

void show_wait(bool show) {
    application_show_wait(show ? 1 : 0);
}

bool monitor_rect_center(HMONITOR monitor, RECT* rect) {
    if (!display_hooks().monitor_rect_center) return false;
    display_hooks().monitor_rect_center(monitor, rect);
    return true;
}

int screen_dpi(HWND window) {
    if (display_hooks().dpi_query) return display_hooks().dpi_query(window);
    HDC dc = GetDC(window);
    const int dpi = dc ? GetDeviceCaps(dc, LOGPIXELSX) : 96;
    if (dc) ReleaseDC(window, dc);
    return dpi;
}

HFONT create_font(const LOGFONTA& font) {
    return display_hooks().create_font ? display_hooks().create_font(&font) : CreateFontIndirectA(&font);
}

}  // namespace shell
