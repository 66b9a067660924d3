// Moving, sizing and painting the main window.
#include "modules/graphics2d.h"
#include "shell/windows/main_window.hxx"
#include "shell/windows/main_window_hooks.hxx"

namespace shell {
namespace {

// The devices follow the window: a new layout, and the notification moves and sizes give.
void devices_follow_window() {
    if (IDisplayDeviceManager* manager = GetDisplayDeviceManager()) {
        manager->RequestLayout();
        manager->Notify(3.0f);
    }
}

void fill_black(HDC dc, const RECT& rect) { FillRect(dc, &rect, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))); }

}  // namespace

void MainWindow::delete_snapshot() {
    if (snapshot_) DeleteObject(snapshot_);
    snapshot_ = nullptr;
}

LRESULT MainWindow::on_move(UINT message, WPARAM wparam, LPARAM lparam) {
    if (in_size_move_) return 0;
    devices_follow_window();
    return call_default(message, wparam, lparam);
}

void MainWindow::apply_client_change(bool force) {
    RECT client;
    ::GetClientRect(window_, &client);
    if (force || !EqualRect(&client, &client_rect_)) {
        client_rect_ = client;
        if (CanRender()) {
            if (IDisplayDevice* device = GetDisplayDeviceManager()->GetDeviceForWindow(window_)) device->NotifyResize();
            children_send(window_, WM_SIM_RESTYLE);
        }
    }
    devices_follow_window();
}

LRESULT MainWindow::on_size(UINT message, WPARAM wparam, LPARAM lparam) {
    if (in_size_move_ || wparam == SIZE_MINIMIZED || IsIconic(window_)) return 0;
    apply_client_change(lparam == 0);
    return call_default(message, wparam, lparam);
}

LRESULT MainWindow::on_paint(UINT message, WPARAM wparam, LPARAM lparam) {
    if (!in_size_move_) {
        UpdateVisibility();
        return call_default(message, wparam, lparam);
    }
    // During a move or size loop the picture taken at its start stands in for the devices.
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window_, &paint);
    RECT client;
    ::GetClientRect(window_, &client);
    HDC source = snapshot_ ? CreateCompatibleDC(dc) : nullptr;
    if (source) {
        HGDIOBJ old = SelectObject(source, snapshot_);
        SetStretchBltMode(dc, COLORONCOLOR);
        StretchBlt(dc, 0, 0, client.right, client.bottom, source, 0, 0, snapshot_width_, snapshot_height_, SRCCOPY);
        SelectObject(source, old);
        DeleteDC(source);
    } else {
        fill_black(dc, client);
    }
    EndPaint(window_, &paint);
    return 0;
}

LRESULT MainWindow::on_erase_background(HDC dc) {
    if ((in_size_move_ && !snapshot_) || !GetWindow(window_, GW_CHILD)) {
        RECT box;
        if (GetClipBox(dc, &box) != ERROR) fill_black(dc, box);
    }
    return 1;
}

LRESULT MainWindow::on_enter_size_move(UINT message, WPARAM wparam, LPARAM lparam) {
    delete_snapshot();
    RECT client;
    ::GetClientRect(window_, &client);
    const int width = client.right + 1;
    const int height = client.bottom + 1;
    if (HDC dc = GetDC(window_)) {
        HDC memory = CreateCompatibleDC(dc);
        HBITMAP bitmap = memory ? CreateCompatibleBitmap(dc, width, height) : nullptr;
        if (bitmap) {
            HGDIOBJ old = SelectObject(memory, bitmap);
            const bool copied = old && BitBlt(memory, 0, 0, width, height, dc, 0, 0, SRCCOPY);
            if (old) SelectObject(memory, old);
            if (copied) {
                snapshot_ = bitmap, snapshot_width_ = width, snapshot_height_ = height;
            } else {
                DeleteObject(bitmap);
            }
        }
        if (memory) DeleteDC(memory);
        ReleaseDC(window_, dc);
    }
    notify_host(APP_EVENT_SIZEMOVE_BEGIN, 0);
    in_size_move_ = true;
    menus_close();
    return call_default(message, wparam, lparam);
}

LRESULT MainWindow::on_exit_size_move(UINT message, WPARAM wparam, LPARAM lparam) {
    notify_host(APP_EVENT_SIZEMOVE_END, 0);
    in_size_move_ = false;
    delete_snapshot();
    if (IsIconic(window_)) return 0;
    apply_client_change(false);
    children_send(window_, WM_EXITSIZEMOVE);
    UpdateVisibility();
    if (IDisplayDeviceManager* manager = GetDisplayDeviceManager()) manager->RequestLayout();
    return call_default(message, wparam, lparam);
}

LRESULT MainWindow::on_window_pos_changed(UINT message, WPARAM wparam, LPARAM lparam) {
    const auto* position = reinterpret_cast<const WINDOWPOS*>(lparam);
    const bool kept = position && (position->flags & SWP_NOSIZE) && (position->flags & SWP_NOMOVE);
    if (!kept && modal_depth_ == 0 && !IsOffscreen() && !IsZoomed(window_)) {
        refresh_window_rect();
        save_location();
    }
    return call_default(message, wparam, lparam);
}

}  // namespace shell
