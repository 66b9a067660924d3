// The window property "SimAWind" that ties child, 3D-dialog and frame windows
// to their AWIND. The window procedures set it when such a window is created
// and remove it when the window is destroyed.
#pragma once

#include <windows.h>

#include "appframe/awind.h"

namespace shell {

void window_property_set(HWND window, AWIND* record);
void window_property_remove(HWND window);
AWIND* window_property_get(HWND window);

}  // namespace shell
