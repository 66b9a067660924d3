// The object behind the main window (class QVWXMAIN). The window procedure makes
// it on the window's first message and frees it at WM_NCDESTROY; its message
// handlers are spread over the main_window_*.cxx files by concern.
#pragma once

#include <windows.h>

#include "appframe/main_window.h"

namespace shell {

// Where a parked window lies; an edge at this coordinate or beyond is off screen.
constexpr int kParkedPosition = 20000;

// Modes of IMainWindow::SetMode and GetMode.
constexpr int kModeNone = 0;
constexpr int kModeMenu = 1;
constexpr int kModeModal = 2;

// Maximized states of the application state.
constexpr int kMaximizedWindow = 0;
constexpr int kMaximizedFullScreen = 1;
constexpr int kMaximizedMaximised = 2;

// Posted by the delayed-placement thread: the main thread finishes the placement
// (wParam: enter full screen, lParam: show maximised). Private to this window's class.
constexpr UINT kMessagePlacementFinish = WM_APP + 1;

class MainWindow final : public IMainWindow {
public:
    explicit MainWindow(HWND window);
    ~MainWindow();
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    BOOL IsDesktopAvailable() override;
    BOOL CheckDesktopAvailable() override;
    BOOL IsOffscreen() override;
    BOOL CanRender() override;
    BOOL UpdateVisibility() override;
    BOOL IsVisible() override;
    BOOL IsActive() override;
    void Park() override;
    void RestorePlacement() override;
    void SetMode(int kind, BOOL on) override;
    int GetMode() override;
    void GetClientRect(RECT* rect) override;
    void GetWindowRect(RECT* rect) override;
    void SetWindowRect(int left, int top, int right, int bottom) override;
    void BeginModal() override;
    void EndModal() override;
    void ShowFloatWindows() override;
    void SetFocus() override;
    BOOL IsModal() override;
    void SetModal(BOOL modal) override;
    void EnterFullScreen() override;
    void LeaveFullScreen() override;
    HINSTANCE ShellExecute(HWND owner, const char* verb, const char* file, const char* parameters,
                           const char* folder, int show) override;
    BOOL ShellExecuteEx(SHELLEXECUTEINFOA* info) override;
    BOOL PreTranslateMessage(MSG* message) override;
    HANDLE StartPlacementThread(int x, int y, int width, int height, BOOL maximise, BOOL full_screen,
                                DWORD delay_ms) override;

    HWND window() const { return window_; }
    bool in_size_move() const { return in_size_move_; }
    int modal_depth() const { return modal_depth_; }
    int menu_nesting() const { return menu_nesting_; }

    // The message table; messages it does not handle go to DefWindowProc.
    LRESULT dispatch(UINT message, WPARAM wparam, LPARAM lparam);

    // The window's normal-state rectangle becomes the saved window rectangle.
    void refresh_window_rect();
    void save_location();

private:
    LRESULT call_default(UINT message, WPARAM wparam, LPARAM lparam);

    // Creation, destruction and closing (main_window_lifecycle.cxx).
    LRESULT on_create(UINT message, WPARAM wparam, LPARAM lparam);
    LRESULT on_destroy();
    LRESULT on_close(UINT message, WPARAM wparam, LPARAM lparam);
    // Size, move and painting (main_window_display.cxx).
    LRESULT on_move(UINT message, WPARAM wparam, LPARAM lparam);
    LRESULT on_size(UINT message, WPARAM wparam, LPARAM lparam);
    void apply_client_change(bool force);
    LRESULT on_paint(UINT message, WPARAM wparam, LPARAM lparam);
    LRESULT on_erase_background(HDC dc);
    LRESULT on_enter_size_move(UINT message, WPARAM wparam, LPARAM lparam);
    LRESULT on_exit_size_move(UINT message, WPARAM wparam, LPARAM lparam);
    LRESULT on_window_pos_changed(UINT message, WPARAM wparam, LPARAM lparam);
    void delete_snapshot();
    // Activation and the display devices (main_window_activation.cxx).
    LRESULT on_activate(UINT message, WPARAM wparam, LPARAM lparam);
    LRESULT on_activate_app(UINT message, WPARAM wparam, LPARAM lparam);
    LRESULT on_mouse_activate(UINT message, WPARAM wparam, LPARAM lparam);
    LRESULT on_device_restore(UINT message, WPARAM wparam, LPARAM lparam);
    // Keys, commands and the mouse (main_window_input.cxx).
    LRESULT on_key_down(UINT message, WPARAM wparam, LPARAM lparam);
    LRESULT on_key_up(UINT message, WPARAM wparam, LPARAM lparam);
    LRESULT on_command(UINT message, WPARAM wparam, LPARAM lparam);
    LRESULT on_sys_command(UINT message, WPARAM wparam, LPARAM lparam);
    LRESULT on_set_cursor(UINT message, WPARAM wparam, LPARAM lparam);
    LRESULT on_mouse_wheel(UINT message, WPARAM wparam, LPARAM lparam);
    LRESULT on_event(UINT message, WPARAM wparam, LPARAM lparam);
    // The system around the window (main_window_system.cxx).
    LRESULT on_device_change(UINT message, WPARAM wparam, LPARAM lparam);
    LRESULT on_display_change(UINT message, WPARAM wparam, LPARAM lparam);
    LRESULT on_session_change(UINT message, WPARAM wparam, LPARAM lparam);
    LRESULT on_power(UINT message, WPARAM wparam, LPARAM lparam);
    // A second instance's command line (main_window_handover.cxx).
    LRESULT on_copy_data(UINT message, WPARAM wparam, LPARAM lparam);
    bool command_line_handover(const COPYDATASTRUCT* data);

    HWND window_;
    RECT client_rect_{};
    RECT window_rect_{};
    HBITMAP snapshot_ = nullptr;
    int snapshot_width_ = 0;
    int snapshot_height_ = 0;
    bool desktop_available_ = false;
    bool active_ = false;
    bool parked_ = true;
    bool visible_ = false;
    bool tracking_placement_ = true;
    bool restore_pending_ = false;
    bool in_size_move_ = false;
    bool modal_flag_ = false;
    DWORD allow_remote_session_ = 0;
    int mode_ = kModeNone;
    int menu_nesting_ = 0;
    int modal_depth_ = 0;
    HWND focus_to_restore_ = nullptr;
    UINT autoplay_message_ = 0;
    DWORD menu_bar_keyboard_state_[4] = {};
    HDEVNOTIFY device_notification_ = nullptr;
};

// The main window's object, or null.
MainWindow* main_window_object();
// True: the application's window seam and the window's application points were
// filled at load (main_window_application.cxx).
bool main_window_application_connected();

// Windows of the main window's thread of class QVWXFLOAT that are no full-screen
// background windows: hidden, or sent WM_SIM_RESTYLE.
void float_windows_hide();
void float_windows_restyle();
// Every descendant of the main window is sent the message.
void children_send(HWND main, UINT message, WPARAM wparam = 0, LPARAM lparam = 0);
// The client areas of the active devices' windows, or the main window's, painted black.
void device_windows_blacken();
// Docked windows leave their device windows for the main window, and go back.
void device_windows_detach();
void device_windows_attach();
// monitor_rect_center: the rectangle moved so that it is centred on the monitor's
// full area, keeping its size. Registered with the display layer at load.
void center_rect_on_monitor(HMONITOR monitor, RECT* rect);
// The rectangle made relative to the monitor's work area, with its device name; false without information.
bool monitor_rect_relative(HMONITOR monitor, char* name, DWORD size, RECT* rect);
// The recording is discarded and the process ends at once, with exit code 0.
[[noreturn]] void end_process_now();
// Open menus of the menu system closed.
void menus_close();
// The time of the last minimise or restore becomes now (the restore debounce).
void minimise_or_restore_renew();


// A second instance's WM_COPYDATA block: the tag, exactly the switch table's
// size, and every name and value terminated within its field.
bool handover_block_valid(const COPYDATASTRUCT& data);

// The procedure of QVWXMAIN (start-up's class table forwards to it).
LRESULT CALLBACK main_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

}  // namespace shell
