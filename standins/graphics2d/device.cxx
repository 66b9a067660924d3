#include "standins/graphics2d/device.hxx"

#include <cstring>
#include <deque>
#include <mutex>

#include "standins/graphics2d/manager.hxx"

namespace graphics2d {

const char* intern(const std::string& text) {
    static std::mutex mutex;
    static std::deque<std::string> texts;
    std::lock_guard<std::mutex> lock(mutex);
    for (const std::string& t : texts)
        if (t == text) return t.c_str();
    texts.push_back(text);
    return texts.back().c_str();
}

int Context::Begin() {
    standin::log_call(kModule, "context %d.Begin() = %d", id_, begin_answer);
    return begin_answer;
}

void Context::End() { standin::log_call(kModule, "context %d.End()", id_); }

void Context::FillRect(int x, int y, int width, int height, DWORD colour) {
    standin::log_call(kModule, "context %d.FillRect(%d,%d,%d,%d,0x%08lX)", id_, x, y, width, height, colour);
    if (!selected_) return;  // the device's own picture is not kept
    const int right = x + width < selected_->width ? x + width : selected_->width;
    const int bottom = y + height < selected_->height ? y + height : selected_->height;
    for (int row = y < 0 ? 0 : y; row < bottom; ++row)
        for (int col = x < 0 ? 0 : x; col < right; ++col) selected_->pixels[row * selected_->width + col] = colour;
}

int Context::CreateBitmapTarget(int width, int height, int format, int levels, int usage, HANDLE* target) {
    int result = -1;
    if (target) *target = nullptr;
    if (target && format == 6 && levels == 1 && usage == 1 && width > 0 && height > 0) {
        BITMAPINFO info{};
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        void* bits = nullptr;
        if (HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0)) {
            *target = new BitmapTarget{bitmap, static_cast<DWORD*>(bits), width, height};
            result = 0;
        }
    }
    standin::log_call(kModule, "context %d.CreateBitmapTarget(%d,%d,%d,%d,%d) = %d", id_, width, height, format, levels, usage,
             result);
    return result;
}

int Context::SelectTarget(HANDLE target, int select) {
    standin::log_call(kModule, "context %d.SelectTarget(%s,%d)", id_, target ? "target" : "null", select);
    selected_ = select ? static_cast<BitmapTarget*>(target) : nullptr;
    return 0;
}

int Context::ReadBack(HANDLE handle, HBITMAP* bitmap, void** bits) {
    auto* target = static_cast<BitmapTarget*>(handle);
    int result = -1;
    if (target && bitmap && bits) {
        BITMAPINFO info{};
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), target->width, -target->height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        void* copy = nullptr;
        if (HBITMAP made = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &copy, nullptr, 0)) {
            std::memcpy(copy, target->pixels, static_cast<size_t>(target->width) * target->height * 4);
            *bitmap = made;
            *bits = copy;
            result = 0;
        }
    }
    standin::log_call(kModule, "context %d.ReadBack() = %d", id_, result);
    return result;
}

void Context::ReleaseTarget(HANDLE handle) {
    auto* target = static_cast<BitmapTarget*>(handle);
    standin::log_call(kModule, "context %d.ReleaseTarget()", id_);
    if (!target) return;
    if (selected_ == target) selected_ = nullptr;
    DeleteObject(target->bitmap);
    delete target;
}

Device::Device(Manager* manager, int id, const STANDIN_G2D_DEVICE& monitor)
    : manager_(manager), id_(id), monitor_(monitor), name_(monitor.name), region_(CreateRectRgn(0, 0, 0, 0)),
      context_(id) {
    const RECT& s = monitor.screen;
    mode_ = intern(std::to_string(s.right - s.left) + "x" + std::to_string(s.bottom - s.top) + "x" +
                   std::to_string(monitor.bits_per_pixel));
    modes.push_back(mode_);
    if (HWND host = manager_->main_window()) {
        RECT r;
        GetRect(&r);
        window_ = CreateWindowExA(0, kDeviceWindowClass, name_.c_str(),
                                  WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, r.left, r.top,
                                  r.right - r.left, r.bottom - r.top, host, nullptr, module_instance(), nullptr);
    }
}

Device::~Device() {
    if (window_) DestroyWindow(window_);
    DeleteObject(region_);
}

void Device::AttachWindow(HWND window) {
    attached_ = window;
    standin::log_call(kModule, "device %d.AttachWindow()", id_);
}

void Device::GetRect(RECT* rect) { *rect = manager_->client_rect(monitor_.screen); }

void Device::SetFreeArea(const RECT* area) {
    free_area_ = *area;
    standin::log_call(kModule, "device %d.SetFreeArea(%ld,%ld,%ld,%ld)", id_, area->left, area->top, area->right, area->bottom);
}

void Device::SetPending(int pending) {
    pending_ = pending;
    standin::log_call(kModule, "device %d.SetPending(%d)", id_, pending);
}

void Device::BeginLayers() { standin::log_call(kModule, "device %d.BeginLayers()", id_); }
void Device::EndLayers() { standin::log_call(kModule, "device %d.EndLayers()", id_); }

void Device::Present(DWORD flags) {
    ++presented_;
    present_flags_ = flags;
    standin::log_call(kModule, "device %d.Present(0x%08lX)", id_, flags);
}

void Device::ShowPart(const RECT* d, const RECT* w, HWND, int flags) {
    standin::log_call(kModule, "device %d.ShowPart(%ld,%ld,%ld,%ld -> %ld,%ld,%ld,%ld,%d)", id_, d->left, d->top, d->right, d->bottom,
             w->left, w->top, w->right, w->bottom, flags);
}

void Device::FillRect(int x, int y, int width, int height, DWORD colour) {
    standin::log_call(kModule, "device %d.FillRect(%d,%d,%d,%d,0x%08lX)", id_, x, y, width, height, colour);
}

void Device::NotifyResize() { standin::log_call(kModule, "device %d.NotifyResize()", id_); }

void Device::place_window() {
    if (!window_) return;
    RECT r;
    GetRect(&r);
    MoveWindow(window_, r.left, r.top, r.right - r.left, r.bottom - r.top, FALSE);
}

void Device::state(STANDIN_G2D_DEVICE_STATE* out) const {
    out->id = id_;
    out->pending = pending_;
    out->free_area = free_area_;
    if (GetRgnBox(region_, &out->region_box) == NULLREGION) out->region_box = RECT{};
    out->presented = presented_;
    out->present_flags = present_flags_;
    out->window = window_;
    out->attached = attached_;
}

BOOL Device::CanHoldBuffer(AWIND*) {
    standin::log_call(kModule, "device %d.CanHoldBuffer() = %d", id_, holds_buffer);
    return holds_buffer;
}

IMAGE2 Device::surface() {
    const DWORD width = monitor_.screen.right - monitor_.screen.left;
    const DWORD height = monitor_.screen.bottom - monitor_.screen.top;
    const DWORD bytes = surface_format == 6 ? 4 : 2;
    const DWORD stride = width * bytes;
    if (surface_made_format_ != surface_format) {
        surface_pixels_.assign(static_cast<size_t>(stride) * height, 0);
        surface_made_format_ = surface_format;
    }
    return IMAGE2{static_cast<SHORT>(surface_format), width, height, stride, stride * height, surface_pixels_.data()};
}

}  // namespace graphics2d
