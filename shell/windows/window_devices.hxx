// Display devices of application windows: the cached device of a record, the
// device areas, and where a window lies on its device.
#pragma once

#include "appframe/windows.h"
#include "modules/graphics2d.h"

namespace shell {

// The record's device: the cached one, else the one the manager finds for its
// child window (which then attaches the window and is cached); null when none.
IDisplayDevice* window_device_get(AWIND* window);
// The cached device only.
inline IDisplayDevice* window_cached_device(const AWIND* window) {
    return static_cast<IDisplayDevice*>(window->device);
}
// The window's rectangle in device pixels: rect's origin (0, 0 when undocked or
// full-device) and the back buffer's size; empty for colour-keyed windows when asked.
RECT window_device_rect(const AWIND* window);
// Each active device's region and free area from the windows drawn on it.
void window_device_areas_update();

}  // namespace shell
