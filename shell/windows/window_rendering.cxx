// Rendering into a window from outside the frame: locking its device, the GDI
// context of a private back buffer, rendering into a bitmap, screenshots.
#include "appframe/chains.h"
#include "appframe/windows.h"
#include "modules/graphics2d.h"
#include "shell/windows/awind_data.hxx"
#include "shell/windows/back_buffer.hxx"
#include "shell/windows/window_devices.hxx"
#include "shell/windows/window_hooks.hxx"

namespace shell {
namespace {

constexpr CHAINID kChainBeforeBitmapRender = 17;
constexpr CHAINID kChainAfterBitmapRender = 18;
constexpr int kTargetFormat = 6;
// A caller's picture size: a side of at most 8192 pixels and 64 MiB of 32-bit pixels, so that the
// target and its copy stay well inside the process's address space.
constexpr int kMaxBitmapSide = 8192;
constexpr long long kMaxBitmapPixels = 4096LL * 4096;

bool bitmap_size_valid(int width, int height) {
    return width > 0 && height > 0 && width <= kMaxBitmapSide && height <= kMaxBitmapSide &&
           static_cast<long long>(width) * height <= kMaxBitmapPixels;
}

HDC memory_dc() { return buffer_memory_dc(); }

void render_into_target(AWIND* window, IDrawingContext* context, int width, int height, HBITMAP* bitmap,
                        void** bits, int* result) {
    HANDLE target = nullptr;
    if (context->CreateBitmapTarget(width, height, kTargetFormat, 1, 1, &target) != 0) return;
    context->SelectTarget(target, 1);
    if (context->Begin() == 0) {
        const DWORD flags = window->flags;
        window->flags = (flags & ~AWIND_FLAG_RESIZING) | AWIND_FLAG_RENDERING_TO_BITMAP;
        chain_execute(kChainBeforeBitmapRender, 0, window);
        window->callback(0, window, 0, 0);
        chain_execute(kChainAfterBitmapRender, 0, window);
        window->flags = flags;
        *result = context->ReadBack(target, bitmap, bits) == 0 ? 1 : 0;
        context->End();
    }
    context->SelectTarget(target, 0);
    context->ReleaseTarget(target);
}

}  // namespace
}  // namespace shell

using namespace shell;

APPFRAME_API int APPFRAME_CALL app_window_lock(AWIND* window) {
    IDisplayDevice* device = nullptr;
    if (window && !(window->flags & (AWIND_FLAG_LOCKED | AWIND_FLAG_NO_LOCK))) device = window_device_get(window);
    if (!device || device->IsLost() || SetCurrentDevice(window) == -1) {
        SetCurrentDevice(nullptr);
        return -1;
    }
    window->flags |= AWIND_FLAG_LOCKED;
    return 0;
}

APPFRAME_API int APPFRAME_CALL app_window_unlock(AWIND* window) {
    SetCurrentDevice(nullptr);
    if (!window || !(window->flags & AWIND_FLAG_LOCKED)) return -1;
    window->flags &= ~AWIND_FLAG_LOCKED;
    return 0;
}

APPFRAME_API int APPFRAME_CALL app_window_getdc(AWIND* window, HDC* dc) {
    if (!window || !dc) return -1;
    AWINDDATA* data = data_of(window);
    if (window->surface_id || !data) {
        *dc = nullptr;
        return -1;
    }
    HDC memory = memory_dc();
    SaveDC(memory);
    SelectObject(memory, data->bitmap);
    *dc = memory;
    return 0;
}

APPFRAME_API int APPFRAME_CALL app_window_releasedc(AWIND* window, HDC dc) {
    if (!window || !dc || window->surface_id) return -1;
    if (dc == memory_dc()) RestoreDC(dc, -1);
    return 0;
}

APPFRAME_API int APPFRAME_CALL app_window_render_to_bitmap(AWIND* window, int width, int height, HBITMAP* bitmap,
                                                           void** bits) {
    if (bitmap) *bitmap = nullptr;
    if (bits) *bits = nullptr;
    if (!window || application_exiting() || !(window->flags & AWIND_FLAG_SHOWN) || !window->callback) return 0;
    if (!bitmap_size_valid(width, height)) return 0;
    if (app_window_lock(window) != 0) return 0;
    int result = 0;
    if (IDrawingContext* context = window_cached_device(window)->GetDrawingContext())
        render_into_target(window, context, width, height, bitmap, bits, &result);
    app_window_unlock(window);
    return result;
}

APPFRAME_API int APPFRAME_CALL app_window_render_thumbnail(AWIND* window, HBITMAP* bitmap, void** bits) {
    if (!window) return 0;
    const int w = window->content_size.width, h = window->content_size.height;
    if (w <= 0 || h <= 0) return 0;
    constexpr double kAspect = 4.0 / 3.0;
    const double aspect = static_cast<double>(w) / h;
    int width = 400, height = 300;
    if (aspect > kAspect)
        height = static_cast<int>(400.0 / w * h);
    else if (aspect < kAspect)
        width = static_cast<int>(300.0 / h * w);
    return app_window_render_to_bitmap(window, width, height, bitmap, bits);
}

APPFRAME_API HRESULT APPFRAME_CALL app_window_capture_screenshot(DWORD* word1, DWORD* word2, const char* file_name) {
    IDisplayDeviceManager* manager = GetDisplayDeviceManager();
    return manager ? manager->CaptureScreenshot(main_window(), word1, word2, file_name) : E_FAIL;
}
