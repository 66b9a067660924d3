// Visibility of the application, the floating windows, and the docked windows'
// device windows around device changes and modal levels.
#include <vector>

#include "modules/graphics2d.h"
#include "modules/viewwindow.h"
#include "shell/windows/awind_data.hxx"
#include "shell/windows/main_window.hxx"
#include "shell/windows/window_devices.hxx"

namespace shell {
namespace {

DWORD main_thread() {
    HWND main = main_window_object() ? main_window_object()->window() : nullptr;
    return main ? GetWindowThreadProcessId(main, nullptr) : GetCurrentThreadId();
}

bool is_float_frame(HWND window) {
    char name[16];
    return GetClassNameA(window, name, sizeof name) && lstrcmpiA(name, "QVWXFLOAT") == 0;
}

template <typename Visit>
BOOL CALLBACK visit_float_window(HWND window, LPARAM visit) {
    if (!is_float_frame(window)) return TRUE;
    return (*reinterpret_cast<Visit*>(visit))(window) ? TRUE : FALSE;
}

// visit(window) for each; false ends the walk.
template <typename Visit>
void for_each_float_window(Visit visit) {
    EnumThreadWindows(main_thread(), visit_float_window<Visit>, reinterpret_cast<LPARAM>(&visit));
}

struct ChildMessage {
    UINT message;
    WPARAM wparam;
    LPARAM lparam;
};

BOOL CALLBACK send_to_child(HWND child, LPARAM lparam) {
    const auto* m = reinterpret_cast<const ChildMessage*>(lparam);
    SendMessageA(child, m->message, m->wparam, m->lparam);
    return TRUE;
}

bool clip_box_empty(HWND window) {
    HDC dc = GetDC(window);
    if (!dc) return true;
    RECT box;
    const int kind = GetClipBox(dc, &box);
    ReleaseDC(window, dc);
    return kind == NULLREGION || kind == ERROR || IsRectEmpty(&box);
}

// Every window the view-window module knows, whatever its type.
template <typename Visit>
void for_each_listed_window(Visit visit) {
    AWIND** list = nullptr;
    DWORD count = 0;
    if (window_list_get(&list, &count, WINDOW_TYPE_ALL) != 0 || !list) return;
    for (DWORD i = 0; i < count; ++i) {
        if (list[i]) visit(list[i]);
    }
    window_list_free(&list);
}

}  // namespace

BOOL MainWindow::UpdateVisibility() {
    const bool main_empty = clip_box_empty(window_);
    if (CanRender()) window_device_areas_update();
    bool visible = !main_empty;
    if (!visible) {
        for_each_float_window([&visible](HWND window) {
            visible = !clip_box_empty(window);
            return !visible;
        });
    }
    visible_ = visible;
    return visible_;
}

void float_windows_hide() {
    for_each_float_window([](HWND window) {
        if (!view_window_is_full_screen_background(window)) ShowWindow(window, SW_HIDE);
        return true;
    });
}

void float_windows_restyle() {
    for_each_float_window([](HWND window) {
        if (!view_window_is_full_screen_background(window)) SendMessageA(window, WM_SIM_RESTYLE, 0, 0);
        return true;
    });
}

void children_send(HWND main, UINT message, WPARAM wparam, LPARAM lparam) {
    ChildMessage m{message, wparam, lparam};
    EnumChildWindows(main, send_to_child, reinterpret_cast<LPARAM>(&m));
}

void device_windows_blacken() {
    MainWindow* object = main_window_object();
    if (!object) return;
    HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    auto fill = [black](HWND window) {
        RECT client;
        HDC dc = window ? GetDC(window) : nullptr;
        if (!dc) return;
        ::GetClientRect(window, &client);
        FillRect(dc, &client, black);
        ReleaseDC(window, dc);
    };
    if (!object->CanRender()) {
        fill(object->window());
        return;
    }
    IDisplayDeviceManager* manager = GetDisplayDeviceManager();
    for (int i = 0; i < manager->GetDeviceCount(); ++i) {
        IDisplayDevice* device = manager->GetDevice(i);
        if (device && device->IsActive()) fill(manager->GetDeviceWindow(device->GetId()));
    }
}

void device_windows_detach() {
    HWND main = main_window_object() ? main_window_object()->window() : nullptr;
    for_each_listed_window([main](AWIND* window) {
        AWINDDATA* data = data_of(window);
        if (!data) return;
        data->device_to_restore = -1;
        IDisplayDevice* device = window_cached_device(window);
        if ((window->flags & AWIND_FLAG_UNDOCKED) || !device || !data->child) return;
        if (GetParent(data->child) == main) return;
        data->device_to_restore = device->GetId();
        SetParent(data->child, main);
    });
}

void device_windows_attach() {
    IDisplayDeviceManager* manager = GetDisplayDeviceManager();
    std::vector<HWND> moved;
    for_each_listed_window([&](AWIND* window) {
        AWINDDATA* data = data_of(window);
        if (!data || (window->flags & AWIND_FLAG_UNDOCKED) || data->device_to_restore == -1) return;
        HWND device_window = manager ? manager->GetDeviceWindow(data->device_to_restore) : nullptr;
        data->device_to_restore = -1;
        if (!device_window || !data->child) return;
        SetParent(data->child, device_window);
        moved.push_back(data->child);
    });
    for (HWND child : moved) SendMessageA(child, WM_SIM_RESTYLE, 0, 0);
}

}  // namespace shell
