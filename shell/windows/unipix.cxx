#include "shell/windows/unipix.hxx"

#include "shell/windows/window_devices.hxx"

APPFRAME_API int APPFRAME_CALL app_window_unipix_from_pixels(AWIND* window, const XY* pixels, XY* unipix) {
    if (!window || !pixels || !unipix || (window->flags & AWIND_FLAG_OVERLAY)) return -1;
    IDisplayDeviceManager* manager = GetDisplayDeviceManager();
    IDisplayDevice* device = manager ? shell::window_device_get(window) : nullptr;
    RECT bounds;
    if (!device || !manager->GetDeviceRect(device->GetId(), &bounds)) return -1;
    const shell::UnipixScale scale = shell::unipix_scale(bounds);
    if (scale.x <= 0 || scale.y <= 0) return -1;  // a device without size
    unipix->x = shell::unipix_from_pixel(pixels->x, scale.x);
    unipix->y = shell::unipix_from_pixel(pixels->y, scale.y);
    return 0;
}
