// The display device manager of the stand-in: one device per monitor (the
// monitors Windows reports, or the ones a test scripted).
#pragma once

#include <memory>
#include <vector>

#include "standins/graphics2d/device.hxx"

namespace graphics2d {

HINSTANCE module_instance();

// The monitors a new manager gets devices for.
std::vector<STANDIN_G2D_DEVICE> monitors();
void script_monitors(const STANDIN_G2D_DEVICE* devices, int count);
// A scripted work area of a device's monitor (null: the whole monitor again); all forgotten on reset.
void script_work_area(int index, const RECT* work);
void work_areas_forget();

class Manager final : public IDisplayDeviceManager {
public:
    explicit Manager(HWND main_window);
    Manager(const Manager&) = delete;
    Manager& operator=(const Manager&) = delete;

    IDisplayDevice* GetDevice(int index) override;
    IDisplayDevice* GetDeviceForWindow(HWND window) override;
    BOOL GetDeviceRect(int id, RECT* rect) override;
    int GetDeviceCount() override { return static_cast<int>(devices_.size()); }
    // GetDevice calls so far, and those made while the calling thread's cursor was the wait cursor.
    int device_lookups = 0;
    int lookups_under_wait_cursor = 0;
    void RequestLayout() override;
    const char* GetDeviceWindowClass() override { return kDeviceWindowClass; }
    HRESULT CaptureScreenshot(HWND main_window, DWORD* width, DWORD* height, const char* file_name) override;
    HWND GetDeviceWindow(int id) override;
    int GetStatus() override;
    void ReleaseDevices() override;
    void ResetDevices() override;
    BOOL IsDeviceLost() override;
    void Notify(float value) override;
    void Shutdown() override;
    IDisplayDevice* GetDeviceAtRect(const RECT* screen) override;
    BOOL GetMonitorRect(int id, RECT* monitor, RECT* work_area) override;

    HWND main_window() const { return main_window_; }
    // A virtual-screen rectangle in the main window's client coordinates.
    RECT client_rect(const RECT& screen) const;
    Device* device(int index);
    void rebuild_devices();

    int status_override = 1;

private:
    HWND main_window_;
    std::vector<std::unique_ptr<Device>> devices_;
};

}  // namespace graphics2d
