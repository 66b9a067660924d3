// The dirty region of a window's back buffer before a partial refresh.
#pragma once

#include "appframe/windows.h"

namespace shell {

// Widens the dirty region to what the device needs redrawn and takes out what
// windows stacked above cover.
void window_clip_region_update(AWIND* window);

}  // namespace shell
