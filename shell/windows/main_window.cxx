#include "shell/windows/main_window.hxx"

#include "appframe/configuration.h"
#include "modules/graphics2d.h"
#include "shell/windows/main_window_hooks.hxx"
#include "shell/windows/window_hooks.hxx"

namespace shell {
namespace {

MainWindow* g_object = nullptr;

BOOL object_in_size_move() { return g_object && g_object->in_size_move() ? TRUE : FALSE; }

// The window layer asks the object whether a move or size loop runs; the application
// fills the layer's other points when the library loads.
void fill_other_points() {
    // Referenced so that every program with the window has the connection too.
    static_cast<void>(main_window_application_connected());
    window_hooks().main_window_in_size_move = object_in_size_move;
}

}  // namespace

MainWindow* main_window_object() { return g_object; }

MainWindow::MainWindow(HWND window) : window_(window) {
    DWORD maximized = static_cast<DWORD>(maximized_state());
    configuration_int_get("MAIN", "Maximized", &maximized);
    set_maximized_state(static_cast<int>(maximized));
    configuration_int_get("MAIN", "ALLOW_REMOTE_SESSION", &allow_remote_session_);
    if (main_window_hooks().touch_register) main_window_hooks().touch_register(window_);
}

MainWindow::~MainWindow() {
    if (main_window_hooks().touch_unregister) main_window_hooks().touch_unregister(window_);
    delete_snapshot();
}

BOOL MainWindow::IsDesktopAvailable() { return desktop_available_; }

BOOL MainWindow::CheckDesktopAvailable() {
    desktop_available_ = g2d_CheckForDesktopAvailable() != FALSE;
    return desktop_available_;
}

BOOL MainWindow::CanRender() { return desktop_available_ && GetDisplayDeviceManager() != nullptr; }

BOOL MainWindow::IsVisible() { return visible_; }
BOOL MainWindow::IsActive() { return active_; }
int MainWindow::GetMode() { return mode_; }
BOOL MainWindow::IsModal() { return modal_flag_; }

void MainWindow::GetClientRect(RECT* rect) {
    if (rect) *rect = client_rect_;
}

void MainWindow::GetWindowRect(RECT* rect) {
    if (rect) *rect = window_rect_;
}

void MainWindow::SetWindowRect(int left, int top, int right, int bottom) {
    window_rect_ = RECT{left, top, right, bottom};
}

void MainWindow::refresh_window_rect() { ::GetWindowRect(window_, &window_rect_); }

void MainWindow::ShowFloatWindows() { float_windows_restyle(); }

void MainWindow::SetFocus() { ::SetFocus(window_); }

HINSTANCE MainWindow::ShellExecute(HWND owner, const char* verb, const char* file, const char* parameters,
                                   const char* folder, int show) {
    return ::ShellExecuteA(IsWindow(owner) ? owner : window_, verb, file, parameters, folder, show);
}

BOOL MainWindow::ShellExecuteEx(SHELLEXECUTEINFOA* info) {
    if (!info) return FALSE;
    if (!IsWindow(info->hwnd)) info->hwnd = window_;
    return ::ShellExecuteExA(info);
}

BOOL MainWindow::PreTranslateMessage(MSG* message) {
    auto handle = main_window_hooks().menu_bar_pretranslate;
    return handle && message && handle(message, menu_bar_keyboard_state_);
}

LRESULT MainWindow::call_default(UINT message, WPARAM wparam, LPARAM lparam) {
    return DefWindowProcA(window_, message, wparam, lparam);
}

LRESULT CALLBACK main_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCDESTROY) {
        if (g_object && g_object->window() == window) {
            MainWindow* object = g_object;
            g_object = nullptr;
            delete object;
        }
        return DefWindowProcA(window, message, wparam, lparam);
    }
    if (!g_object) {
        if (application_exiting()) return DefWindowProcA(window, message, wparam, lparam);
        fill_other_points();
        g_object = new MainWindow(window);
    }
    // One main window: another window of the class gets no object of its own.
    if (g_object->window() != window) return DefWindowProcA(window, message, wparam, lparam);
    return g_object->dispatch(message, wparam, lparam);
}

}  // namespace shell

APPFRAME_API IMainWindow* APPFRAME_CALL GetMainWindow(void) { return shell::main_window_object(); }

APPFRAME_API WNDPROC APPFRAME_CALL GetMainWindowProc(void) { return shell::main_window_proc; }
