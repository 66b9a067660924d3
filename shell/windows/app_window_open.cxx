// Opening and closing application windows and attaching 3D dialogs.
#include "appframe/windows.h"
#include "modules/graphics2d.h"
#include "modules/viewwindow.h"
#include "shell/windows/awind_data.hxx"
#include "shell/windows/floating_windows.hxx"
#include "shell/windows/window_classes.hxx"
#include "shell/windows/window_hooks.hxx"
#include "shell/windows/window_layers.hxx"
#include "shell/windows/window_life.hxx"
#include "shell/windows/window_messages.hxx"

namespace shell {
namespace {

constexpr DWORD kWindowCreationFailed = 0xF004;
constexpr DWORD kFrameStyle = WS_POPUP | WS_CLIPSIBLINGS | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MAXIMIZEBOX;
static_assert(kFrameStyle == 0x84CD0000, "float frame style");

int open_window(AWIND* window, HWND parent) {
    if (!window) return -1;
    AWINDDATA* data = awind_data_create();
    if (!data) return -1;
    window->private_data = data;
    if (window->open_flags & AWIND_OPEN_OWN_FRAME)
        window->flags |= AWIND_FLAG_UNDOCKED;
    else if (window->open_flags & AWIND_OPEN_PLAIN_CHILD)
        window->flags &= ~AWIND_FLAG_UNDOCKED;

    HWND main = main_window();
    HWND child_parent = (window->open_flags & AWIND_OPEN_PLAIN_CHILD) ? parent : main;
    // The child procedure records the window in the block when it is created.
    HWND child = CreateWindowExA(0, window_class_name(WindowClass::Child), window->title, WS_CHILD, window->rect.x,
                                 window->rect.y, window->rect.width, window->rect.height, child_parent, nullptr,
                                 host_instance(), window);
    HWND frame = nullptr;
    const bool make_frame = !(window->open_flags & (AWIND_OPEN_OWN_FRAME | AWIND_OPEN_PLAIN_CHILD));
    if (child) {
        data->child = child;
        ShowWindow(child, SW_HIDE);
        UpdateWindow(child);
        if (window->open_flags & AWIND_OPEN_OWN_FRAME)
            frame = parent;
        else if (make_frame)
            frame = CreateWindowExA(0, window_class_name(WindowClass::Float), window->title, kFrameStyle, 0, 0, 0, 0,
                                    main, nullptr, host_instance(), window);
    }
    if (!child || (make_frame && !frame)) {
        error_message(kWindowCreationFailed);
        // A child left behind would point into the freed block.
        if (child) DestroyWindow(child);
        awind_data_destroy(window);
        return -1;
    }
    data->frame = frame;
    if (frame && GetFullScreen()) view_window_modify_window_style(frame, TRUE);
    window_order_add(window);
    SendMessageA(child, WM_SIM_RESTYLE, 0, 0);
    return 0;
}

}  // namespace
}  // namespace shell

using namespace shell;

APPFRAME_API int APPFRAME_CALL app_window_open(AWIND* window) { return open_window(window, main_window()); }

APPFRAME_API int APPFRAME_CALL app_window_open_ex(AWIND* window, AWINDEX* extra) {
    const bool own_parent = window && (window->open_flags & (AWIND_OPEN_OWN_FRAME | AWIND_OPEN_PLAIN_CHILD));
    return open_window(window, own_parent && extra ? extra->parent : main_window());
}

APPFRAME_API void APPFRAME_CALL app_window_close(AWIND* window) {
    AWINDDATA* data = window ? data_of(window) : nullptr;
    if (!data) return;
    const WindowHold hold(data);  // the end notices of captures may close it first
    if (window_hooks().mouse_window_closing) window_hooks().mouse_window_closing(window);
    if (hold.gone() || data_of(window) != data) return;
    window_order_remove(window);
    if (data->child) DestroyWindow(data->child);
    // Only the frame this library made: the caller's own frame stays the caller's.
    if (data->frame && !(window->open_flags & AWIND_OPEN_OWN_FRAME)) DestroyWindow(data->frame);
    awind_data_destroy(window);
    IDisplayDeviceManager* manager = GetDisplayDeviceManager();
    if (application_exiting() || !manager) return;
    window_order_apply();
    manager->RequestLayout();
}

APPFRAME_API int APPFRAME_CALL app_window_dialog_open(HWND dialog, AWIND* window) {
    if (!window) return -1;
    AWINDDATA* data = awind_data_create();
    if (!data) return -1;
    window->private_data = data;
    data->child = dialog;
    dialog3d_attach(dialog, window);
    return 0;
}

// A dialog ends as any window does: its captures, held buttons, tooltip window and the
// tooltip context go before its object and block.
APPFRAME_API void APPFRAME_CALL app_window_dialog_close(AWIND* window) {
    AWINDDATA* data = window ? data_of(window) : nullptr;
    if (!data) return;
    const WindowHold hold(data);
    if (window_hooks().mouse_window_closing) window_hooks().mouse_window_closing(window);
    if (hold.gone() || data_of(window) != data) return;
    SendMessageA(data->child, WM_SIM_DIALOG_CLOSE, 0, reinterpret_cast<LPARAM>(window));
    awind_data_destroy(window);
}
