#include "standins/graphics2d/manager.hxx"

#include <cstdio>
#include <map>
#include <cstring>
#include <string>

#include "standins/graphics2d/device.hxx"

namespace graphics2d {
namespace {

std::vector<STANDIN_G2D_DEVICE> g_script;
bool g_scripted = false;

// The adapter's description as the name's first part: the part before the first
// "." names the adapter, so the description itself keeps none.
std::string adapter_name(const char* device_name) {
    DISPLAY_DEVICEA adapter{};
    adapter.cb = sizeof adapter;
    for (DWORD i = 0; EnumDisplayDevicesA(nullptr, i, &adapter, 0); ++i) {
        if (std::strcmp(adapter.DeviceName, device_name) != 0) continue;
        std::string name = adapter.DeviceString;
        for (char& c : name)
            if (c == '.') c = ' ';
        if (!name.empty()) return name;
    }
    return "Display Adapter";
}

BOOL CALLBACK add_monitor(HMONITOR monitor, HDC, RECT*, LPARAM list) {
    auto* devices = reinterpret_cast<std::vector<STANDIN_G2D_DEVICE>*>(list);
    MONITORINFOEXA info{};
    info.cbSize = sizeof info;
    if (!GetMonitorInfoA(monitor, &info)) return TRUE;
    STANDIN_G2D_DEVICE device{};
    device.screen = info.rcMonitor;
    device.bits_per_pixel = 32;
    if (HDC dc = CreateDCA("DISPLAY", info.szDevice, nullptr, nullptr)) {
        device.bits_per_pixel = GetDeviceCaps(dc, BITSPIXEL) * GetDeviceCaps(dc, PLANES);
        DeleteDC(dc);
    }
    std::snprintf(device.name, sizeof device.name, "%s.%u", adapter_name(info.szDevice).c_str(),
                  static_cast<unsigned>(devices->size()));
    devices->push_back(device);
    return TRUE;
}

LRESULT CALLBACK device_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_ERASEBKGND) return 1;  // the device draws the whole picture
    return DefWindowProcA(window, message, wparam, lparam);
}

void register_device_class() {
    WNDCLASSA wc{};
    if (GetClassInfoA(module_instance(), kDeviceWindowClass, &wc)) return;
    wc.lpfnWndProc = device_window_proc;
    wc.hInstance = module_instance();
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = kDeviceWindowClass;
    RegisterClassA(&wc);
}

bool write_bitmap_file(const char* file_name, HDC dc, HBITMAP bitmap, int width, int height) {
    const DWORD stride = (static_cast<DWORD>(width) * 3 + 3) & ~3u;
    std::vector<BYTE> pixels(stride * static_cast<DWORD>(height));
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, height, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    if (!GetDIBits(dc, bitmap, 0, static_cast<UINT>(height), pixels.data(), &info, DIB_RGB_COLORS)) return false;
    BITMAPFILEHEADER header{};
    header.bfType = 0x4D42;
    header.bfOffBits = sizeof header + sizeof(BITMAPINFOHEADER);
    header.bfSize = header.bfOffBits + static_cast<DWORD>(pixels.size());
    FILE* file = std::fopen(file_name, "wb");
    if (!file) return false;
    bool ok = std::fwrite(&header, sizeof header, 1, file) == 1 &&
              std::fwrite(&info.bmiHeader, sizeof(BITMAPINFOHEADER), 1, file) == 1 &&
              std::fwrite(pixels.data(), 1, pixels.size(), file) == pixels.size();
    return std::fclose(file) == 0 && ok;
}

}  // namespace

HINSTANCE module_instance() {
    HMODULE module = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&module_instance), &module);
    return module;
}

std::vector<STANDIN_G2D_DEVICE> monitors() {
    if (g_scripted) return g_script;
    std::vector<STANDIN_G2D_DEVICE> devices;
    EnumDisplayMonitors(nullptr, nullptr, add_monitor, reinterpret_cast<LPARAM>(&devices));
    return devices;
}

void script_monitors(const STANDIN_G2D_DEVICE* devices, int count) {
    g_scripted = count >= 0;
    g_script.assign(devices && count > 0 ? devices : nullptr, devices && count > 0 ? devices + count : nullptr);
}

Manager::Manager(HWND main_window) : main_window_(main_window) {
    register_device_class();
    rebuild_devices();
}

void Manager::rebuild_devices() {
    devices_.clear();
    for (const STANDIN_G2D_DEVICE& monitor : monitors())
        devices_.push_back(std::make_unique<Device>(this, static_cast<int>(devices_.size()), monitor));
}

Device* Manager::device(int index) {
    return index >= 0 && index < GetDeviceCount() ? devices_[static_cast<size_t>(index)].get() : nullptr;
}

IDisplayDevice* Manager::GetDevice(int index) {
    // Whether the caller shows the wait cursor while it walks the devices (the calling thread's cursor).
    ++device_lookups;
    if (GetCursor() == LoadCursor(nullptr, IDC_WAIT)) ++lookups_under_wait_cursor;
    return device(index);
}

IDisplayDevice* Manager::GetDeviceForWindow(HWND window) {
    if (!IsWindow(window)) return nullptr;
    for (auto& d : devices_) {
        HWND w = d->GetWindow();
        if (w && (w == window || IsChild(w, window))) return d.get();
    }
    // Otherwise the monitor that shows most of the window, or its top-left corner.
    RECT r;
    GetWindowRect(window, &r);
    Device* best = nullptr;
    long long best_area = 0;
    for (auto& d : devices_) {
        RECT overlap;
        if (!IntersectRect(&overlap, &r, &d->monitor().screen)) continue;
        const long long area = static_cast<long long>(overlap.right - overlap.left) * (overlap.bottom - overlap.top);
        if (area > best_area) best = d.get(), best_area = area;
    }
    if (best) return best;
    for (auto& d : devices_)
        if (PtInRect(&d->monitor().screen, POINT{r.left, r.top})) return d.get();
    return nullptr;
}

namespace {
std::map<int, RECT> g_work_areas;
}  // namespace

void script_work_area(int index, const RECT* work) {
    if (work)
        g_work_areas[index] = *work;
    else
        g_work_areas.erase(index);
}

void work_areas_forget() { g_work_areas.clear(); }

IDisplayDevice* Manager::GetDeviceAtRect(const RECT* screen) {
    Device* best = nullptr;
    long long best_area = 0;
    for (auto& d : devices_) {
        RECT overlap;
        if (!screen || !IntersectRect(&overlap, screen, &d->monitor().screen)) continue;
        const long long area = static_cast<long long>(overlap.right - overlap.left) * (overlap.bottom - overlap.top);
        if (area > best_area) best = d.get(), best_area = area;
    }
    standin::log_call(kModule, "manager.GetDeviceAtRect(%ld,%ld,%ld,%ld) = %d", screen ? screen->left : 0L,
                      screen ? screen->top : 0L, screen ? screen->right : 0L, screen ? screen->bottom : 0L,
                      best ? best->GetId() : -1);
    return best;
}

BOOL Manager::GetMonitorRect(int id, RECT* monitor, RECT* work_area) {
    Device* d = device(id);
    if (!d) return FALSE;
    if (monitor) *monitor = d->monitor().screen;
    if (work_area) {
        auto at = g_work_areas.find(id);
        *work_area = at == g_work_areas.end() ? d->monitor().screen : at->second;
    }
    return TRUE;
}

RECT Manager::client_rect(const RECT& screen) const {
    POINT origin{0, 0};
    if (main_window_) ClientToScreen(main_window_, &origin);
    RECT r = screen;
    OffsetRect(&r, -origin.x, -origin.y);
    return r;
}

BOOL Manager::GetDeviceRect(int id, RECT* rect) {
    Device* d = device(id);
    if (!d || !rect) return FALSE;
    d->GetRect(rect);
    return TRUE;
}

void Manager::RequestLayout() {
    standin::log_call(kModule, "manager.RequestLayout()");
    for (auto& d : devices_) d->place_window();
}

HRESULT Manager::CaptureScreenshot(HWND window, DWORD* width, DWORD* height, const char* file_name) {
    HRESULT result = E_FAIL;
    RECT client;
    if (IsWindow(window) && file_name && GetClientRect(window, &client) && client.right > 0 && client.bottom > 0) {
        HDC screen = GetDC(window);
        HDC memory = CreateCompatibleDC(screen);
        HBITMAP bitmap = CreateCompatibleBitmap(screen, client.right, client.bottom);
        HGDIOBJ old = SelectObject(memory, bitmap);
        const bool copied = BitBlt(memory, 0, 0, client.right, client.bottom, screen, 0, 0, SRCCOPY);
        SelectObject(memory, old);
        if (copied && write_bitmap_file(file_name, memory, bitmap, client.right, client.bottom)) {
            result = S_OK;
            if (width) *width = static_cast<DWORD>(client.right);
            if (height) *height = static_cast<DWORD>(client.bottom);
        }
        DeleteObject(bitmap);
        DeleteDC(memory);
        ReleaseDC(window, screen);
    }
    standin::log_call(kModule, "manager.CaptureScreenshot(%s) = 0x%08lX", file_name ? file_name : "null", result);
    return result;
}

HWND Manager::GetDeviceWindow(int id) {
    Device* d = device(id);
    return d ? d->GetWindow() : nullptr;
}

int Manager::GetStatus() {
    if (status_override == 0 || status_override == -1) return status_override;
    return devices_.empty() ? -1 : 0;
}

void Manager::ReleaseDevices() {
    standin::log_call(kModule, "manager.ReleaseDevices()");
    for (auto& d : devices_) d->released = TRUE;
}

void Manager::ResetDevices() {
    standin::log_call(kModule, "manager.ResetDevices()");
    for (auto& d : devices_) d->released = FALSE;
}

BOOL Manager::IsDeviceLost() {
    for (auto& d : devices_)
        if (d->IsLost()) return TRUE;
    return FALSE;
}

void Manager::Notify(float value) { standin::log_call(kModule, "manager.Notify(%.1f)", static_cast<double>(value)); }

void Manager::Shutdown() {
    standin::log_call(kModule, "manager.Shutdown()");
    devices_.clear();
}

}  // namespace graphics2d
