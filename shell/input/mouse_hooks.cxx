// Puts the mouse rectangles and touch input behind the registration points of
// the child windows, the main window and the application when the library loads.
#include "shell/application/application_seams.hxx"
#include "shell/input/mouse.hxx"
#include "shell/windows/child_window_hooks.hxx"
#include "shell/windows/main_window_hooks.hxx"
#include "shell/windows/window_hooks.hxx"

namespace shell {
namespace {

BOOL route(AWIND* window, UINT message, WPARAM wparam, LPARAM lparam, POINT, int slot) {
    AWINDDATA* data = data_of(window);
    MOUSE_RAW_MESSAGE raw{data ? data->child : nullptr, message, wparam, lparam};
    return mouse_rects_route(window, window, &raw, nullptr, slot, 0);
}

const bool g_installed = [] {
    mouse_hooks_install();
    return true;
}();

}  // namespace

void mouse_hooks_install() {
    (void)g_installed;
    ChildWindowHooks& child = child_window_hooks();
    child.rectangles_route = &route;
    MainWindowHooks& main = main_window_hooks();
    main.mouse_poll = &mouse_poll;
    main.touch_register = &touch_register_window;
    main.touch_unregister = &touch_unregister_window;
    application_seams().mouse_poll_post = &mouse_poll_post;
    window_hooks().mouse_window_closing = &mouse_forget_window;
}

}  // namespace shell
