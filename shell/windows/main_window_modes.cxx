// The menu and modal modes and the modal levels of the main window.
#include "modules/controls.h"
#include "modules/globaldata.h"
#include "modules/viewwindow.h"
#include "shell/windows/main_window.hxx"
#include "shell/windows/main_window_hooks.hxx"

namespace shell {

void MainWindow::SetMode(int kind, BOOL on) {
    if (kind == kModeMenu && on) {
        ++menu_nesting_;
        if (mode_ == kModeNone) mode_ = kModeMenu;
    } else if (kind == kModeModal && on) {
        if (mode_ < kModeModal) mode_ = kModeModal;
    } else if (kind == kModeMenu) {
        if (menu_nesting_ > 0 && --menu_nesting_ == 0 && mode_ == kModeMenu) mode_ = kModeNone;
    } else if (kind == kModeModal) {
        mode_ = menu_nesting_ > 0 ? kModeMenu : kModeNone;
    }
}

void MainWindow::BeginModal() {
    if (modal_depth_++ > 0) return;
    DeinitializeRawInputDevices();
    view_window_select(get_default_3d_window());
    SetActiveWindow(window_);
    ::SetFocus(window_);
    focus_to_restore_ = window_;
    windows_blacken(1);
    float_windows_hide();
    SetMode(kModeModal, TRUE);
    notify_host(APP_EVENT_MODAL_BEGIN, 0);
    if (!GetFullScreen()) device_windows_blacken();
    EnableWindow(window_, FALSE);
}

void MainWindow::EndModal() {
    // An end without a begin opens no negative level.
    if (modal_depth_ == 0 || --modal_depth_ > 0) return;
    if (main_is_loading_complete()) windows_blacken(0);
    notify_host(APP_EVENT_MODAL_END, 0);
    SetMode(kModeModal, FALSE);
    float_windows_restyle();
    EnableWindow(window_, TRUE);
    if (focus_to_restore_ && IsWindow(focus_to_restore_) && IsWindowVisible(focus_to_restore_))
        ::SetFocus(focus_to_restore_);
    focus_to_restore_ = nullptr;
    InitializeRawInputDevices();
}

void MainWindow::SetModal(BOOL modal) {
    if (modal) {
        BeginModal();
    } else {
        EndModal();
    }
    modal_flag_ = modal != FALSE;
}

}  // namespace shell
