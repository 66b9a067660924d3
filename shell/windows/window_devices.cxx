#include "shell/windows/window_devices.hxx"

#include "modules/viewwindow.h"
#include "shell/windows/awind_data.hxx"
#include "shell/windows/window_classes.hxx"
#include "shell/windows/window_hooks.hxx"
#include "shell/windows/window_layers.hxx"
#include "shell/windows/window_property.hxx"

namespace shell {
namespace {

// The windows of one WINDOW_TYPE, handed back to the view-window module at the end.
class WindowList {
public:
    explicit WindowList(WINDOW_TYPE type) {
        if (window_list_get(&list_, &count_, type) != 0 || !list_) list_ = nullptr, count_ = 0;
    }
    ~WindowList() {
        if (list_) window_list_free(&list_);
    }
    WindowList(const WindowList&) = delete;
    WindowList& operator=(const WindowList&) = delete;
    DWORD count() const { return count_; }
    AWIND* operator[](DWORD i) const { return list_[i]; }

private:
    AWIND** list_ = nullptr;
    DWORD count_ = 0;
};

void areas_of(IDisplayDevice* device) {
    HRGN device_region = device->GetRegion();
    SetRectRgn(device_region, 0, 0, 0, 0);
    RECT bounds;
    device->GetRect(&bounds);
    HRGN free_area = CreateRectRgn(0, 0, bounds.right - bounds.left, bounds.bottom - bounds.top);
    HRGN rectangle = CreateRectRgn(0, 0, 0, 0);
    const LayerTable& layers = window_layers();
    for (int l = layers.count - 1; l >= 0; --l) {
        const WINDOWLAYER& layer = layers[l];
        for (int i = layer.count - 1; i >= 0; --i) {
            AWIND* window = layer.items[i];
            AWINDDATA* data = data_of(window);
            if (!data || !data->object || !(window->flags & AWIND_FLAG_SHOWN)) continue;
            if ((window->flags & AWIND_FLAG_OVERLAY) || window_device_get(window) != device) continue;
            RECT r{};
            if (!(window->flags & AWIND_FLAG_COLOUR_KEYED)) r = window_device_rect(window);
            SetRectRgn(rectangle, r.left, r.top, r.right, r.bottom);
            if (!(window->flags & (AWIND_FLAG_UNDOCKED | AWIND_FLAG_SEE_THROUGH)))
                CombineRgn(free_area, free_area, rectangle, RGN_DIFF);
            if (window->surface_id) CombineRgn(device_region, device_region, rectangle, RGN_OR);
        }
    }
    RECT box;
    if (GetRgnBox(free_area, &box) == NULLREGION) box = RECT{};
    device->SetFreeArea(&box);
    device->SetPending(1);
    SetRectRgn(rectangle, box.left, box.top, box.right, box.bottom);
    CombineRgn(device_region, device_region, rectangle, RGN_OR);
    DeleteObject(rectangle);
    DeleteObject(free_area);
}

bool class_is(HWND window, const char* name) {
    char text[64];
    return GetClassNameA(window, text, sizeof text) && lstrcmpiA(text, name) == 0;
}

// The assignment step: the record (the window's own, when it has one) forgets its
// device and, unless it is a hidden surface window, takes the one that shows the window.
void assign(IDisplayDeviceManager* manager, HWND window, AWIND* record) {
    if (record) {
        record->device = nullptr;
        if (record->surface_id && !(record->flags & (AWIND_FLAG_SHOWN | AWIND_FLAG_ASSIGN_HIDDEN))) return;
    }
    IDisplayDevice* device = manager->GetDeviceForWindow(window);
    if (!device) return;
    device->AttachWindow(window);
    if (record) record->device = device;
}

struct AssignWalk {
    IDisplayDeviceManager* manager;
    const char* class_name;
};

BOOL CALLBACK assign_child(HWND window, LPARAM lparam) {
    auto* walk = reinterpret_cast<AssignWalk*>(lparam);
    if (!walk->class_name || class_is(window, walk->class_name)) assign(walk->manager, window, window_property_get(window));
    return TRUE;
}

BOOL CALLBACK assign_float(HWND window, LPARAM lparam) {
    auto* walk = reinterpret_cast<AssignWalk*>(lparam);
    if (!class_is(window, window_class_name(WindowClass::Float)) &&
        !class_is(window, window_class_name(WindowClass::MenuFloat)))
        return TRUE;
    AWIND* record = window_property_get(window);
    if (!IsIconic(window) && record && (record->flags & AWIND_FLAG_UNDOCKED)) assign(walk->manager, window, record);
    return TRUE;
}

BOOL CALLBACK assign_device_windows(HWND window, LPARAM lparam) {
    auto* walk = reinterpret_cast<AssignWalk*>(lparam);
    if (!class_is(window, walk->manager->GetDeviceWindowClass())) return TRUE;
    AssignWalk all{walk->manager, nullptr};
    EnumChildWindows(window, assign_child, reinterpret_cast<LPARAM>(&all));
    return TRUE;
}

}  // namespace

IDisplayDevice* window_device_get(AWIND* window) {
    if (window->device) return window_cached_device(window);
    AWINDDATA* data = data_of(window);
    IDisplayDeviceManager* manager = GetDisplayDeviceManager();
    if (!data || !manager) return nullptr;
    IDisplayDevice* device = manager->GetDeviceForWindow(data->child);
    if (!device) return nullptr;
    device->AttachWindow(data->child);
    window->device = device;
    return device;
}

RECT window_device_rect(const AWIND* window) {
    const bool at_origin = window->flags & (AWIND_FLAG_UNDOCKED | AWIND_FLAG_FULL_DEVICE);
    const LONG x = at_origin ? 0 : window->rect.x;
    const LONG y = at_origin ? 0 : window->rect.y;
    return RECT{x, y, x + static_cast<LONG>(window->buffer.width), y + static_cast<LONG>(window->buffer.height)};
}

void window_device_areas_update() {
    IDisplayDeviceManager* manager = GetDisplayDeviceManager();
    for (int d = 0; manager && d < manager->GetDeviceCount(); ++d) {
        IDisplayDevice* device = manager->GetDevice(d);
        if (device && device->IsActive()) areas_of(device);
    }
}

}  // namespace shell

using namespace shell;

APPFRAME_API void APPFRAME_CALL AssignWindowsToDevices(void) {
    HWND main = main_window();
    IDisplayDeviceManager* manager = GetDisplayDeviceManager();
    if (!IsWindow(main) || !manager) return;
    assign(manager, main, window_property_get(main));
    AssignWalk children{manager, window_class_name(WindowClass::Child)};
    EnumChildWindows(main, assign_child, reinterpret_cast<LPARAM>(&children));
    EnumThreadWindows(GetCurrentThreadId(), assign_float, reinterpret_cast<LPARAM>(&children));
    // Frameless undocked windows with the caller's frame: the frame stands for the window.
    WindowList list(4);
    for (DWORD i = 0; i < list.count(); ++i) {
        AWIND* record = list[i];
        const DWORD both = AWIND_OPEN_OWN_FRAME | AWIND_OPEN_FRAMELESS_UNDOCK;
        if (record && !record->device && (record->open_flags & both) == both && data_of(record))
            assign(manager, data_of(record)->frame, record);
    }
    EnumThreadWindows(GetCurrentThreadId(), assign_device_windows, reinterpret_cast<LPARAM>(&children));
}

APPFRAME_API int APPFRAME_CALL GetAdapterNum(AWIND* window) {
    if (!window || !data_of(window) || !GetDisplayDeviceManager()) return -1;
    IDisplayDevice* device = window_device_get(window);
    return device ? device->GetId() : -1;
}
