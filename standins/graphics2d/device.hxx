// A display device of the stand-in and its drawing context.
#pragma once

#include <string>
#include <vector>

#include "standins/graphics2d/control.h"
#include "standins/log/module_log.hxx"

namespace graphics2d {

class Manager;

// A 32-bit top-down bitmap that a drawing context can draw into.
struct BitmapTarget {
    HBITMAP bitmap;
    DWORD* pixels;
    int width;
    int height;
};

class Context final : public IDrawingContext {
public:
    explicit Context(int id) : id_(id) {}
    int Begin() override;
    void End() override;
    void FillRect(int x, int y, int width, int height, DWORD colour) override;
    int CreateBitmapTarget(int width, int height, int format, int levels, int usage, HANDLE* target) override;
    int SelectTarget(HANDLE target, int select) override;
    int ReadBack(HANDLE target, HBITMAP* bitmap, void** bits) override;
    void ReleaseTarget(HANDLE target) override;

    int begin_answer = 0;

private:
    int id_;
    BitmapTarget* selected_ = nullptr;
};

class Device final : public IDisplayDevice {
public:
    Device(Manager* manager, int id, const STANDIN_G2D_DEVICE& monitor);
    ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    int GetId() override { return id_; }
    void AttachWindow(HWND window) override;
    BOOL IsActive() override { return active; }
    BOOL IsLost() override { return lost || released; }
    BOOL NeedsFullRedraw() override { return full_redraw; }
    void GetRect(RECT* rect) override;
    HWND GetWindow() override { return window_; }
    const char* GetName() override { return name_.c_str(); }
    HRGN GetRegion() override { return region_; }
    void SetFreeArea(const RECT* area) override;
    void SetPending(int pending) override;
    void BeginLayers() override;
    void EndLayers() override;
    void Present(DWORD flags) override;
    IDrawingContext* GetDrawingContext() override { return &context_; }
    void ShowPart(const RECT* device_rect, const RECT* window_rect, HWND top, int flags) override;
    void FillRect(int x, int y, int width, int height, DWORD colour) override;
    BOOL NeedsMenuMode() override { return menu_mode; }
    void NotifyResize() override;
    BOOL CanHoldBuffer(AWIND* window) override;

    // The device's surface, made on first use in surface_format.
    IMAGE2 surface();

    // The device window follows the device's rectangle in the main window.
    void place_window();
    void state(STANDIN_G2D_DEVICE_STATE* out) const;
    const STANDIN_G2D_DEVICE& monitor() const { return monitor_; }
    Context& context() { return context_; }
    const char* mode_text() const { return mode_; }
    // What get_hardware_mode_list lists (interned texts).
    std::vector<const char*> modes;

    BOOL active = TRUE;
    BOOL lost = FALSE;
    BOOL released = FALSE;
    BOOL full_redraw = FALSE;
    BOOL menu_mode = FALSE;
    BOOL refuse_current = FALSE;
    unsigned options = 0;
    int surface_format = 6;
    BOOL lock_fails = FALSE;
    BOOL holds_buffer = FALSE;
    int locks = 0;

private:
    Manager* manager_;
    int id_;
    STANDIN_G2D_DEVICE monitor_;
    std::string name_;
    const char* mode_;
    HWND window_ = nullptr;
    HRGN region_;
    RECT free_area_{};
    int pending_ = 0;
    int presented_ = 0;
    DWORD present_flags_ = 0;
    HWND attached_ = nullptr;
    Context context_;
    std::vector<BYTE> surface_pixels_;
    int surface_made_format_ = -1;
};

constexpr const char kModule[] = "graphics2d";

// The class of every device window.
constexpr const char kDeviceWindowClass[] = "G2DDeviceWindow";
// Texts that outlive the manager (mode texts handed out through the mode list).
const char* intern(const std::string& text);

}  // namespace graphics2d
