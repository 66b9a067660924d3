#include "shell/windows/window_regions.hxx"

#include "shell/windows/awind_data.hxx"
#include "shell/windows/window_devices.hxx"
#include "shell/windows/window_layers.hxx"

namespace shell {

void window_clip_region_update(AWIND* window) {
    AWINDDATA* data = data_of(window);
    IDisplayDevice* device = data ? window_cached_device(window) : nullptr;
    if (!device) return;
    const bool full_device = window->flags & AWIND_FLAG_FULL_DEVICE;
    RECT bounds;
    device->GetRect(&bounds);
    HRGN whole = full_device ? CreateRectRgn(0, 0, bounds.right - bounds.left, bounds.bottom - bounds.top)
                             : CreateRectRgn(0, 0, window->rect.width, window->rect.height);
    // Device-window coordinates into window pixels.
    const int dx = full_device ? 0 : -window->rect.x;
    const int dy = full_device ? 0 : -window->rect.y;
    HRGN moved = CreateRectRgn(0, 0, 0, 0);
    if (device->NeedsFullRedraw()) {
        CombineRgn(data->dirty_region, whole, nullptr, RGN_COPY);
    } else if (HRGN device_region = device->GetRegion()) {
        CombineRgn(moved, device_region, nullptr, RGN_COPY);
        OffsetRgn(moved, dx, dy);
        CombineRgn(data->dirty_region, data->dirty_region, moved, RGN_OR);
        CombineRgn(data->dirty_region, data->dirty_region, whole, RGN_AND);
        if (!full_device) CombineRgn(data->dirty_region, data->dirty_region, moved, RGN_AND);
    }
    CombineRgn(moved, data->cover_region, nullptr, RGN_COPY);
    OffsetRgn(moved, dx, dy);
    CombineRgn(data->dirty_region, data->dirty_region, moved, RGN_DIFF);
    DeleteObject(moved);
    DeleteObject(whole);
}

}  // namespace shell

APPFRAME_API void APPFRAME_CALL app_window_rect_add(AWIND* window, const PIXRECT* rect) {
    if (!window || !rect || !(window->flags & AWIND_FLAG_SHOWN)) return;
    AWINDDATA* data = shell::data_of(window);
    if (!data) return;
    HRGN scratch = shell::layer_scratch_region(1);
    SetRectRgn(scratch, rect->left, rect->top, rect->right, rect->bottom);
    CombineRgn(data->dirty_region, data->dirty_region, scratch, RGN_OR);
}
