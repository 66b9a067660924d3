// The per-frame drawing of application windows: the walk over the layers for
// every display device, presenting, showing back buffers, the drag outline.
#pragma once

#include "appframe/windows.h"

namespace shell {

// Shows part of the window's back buffer (window pixels; null: all of it) on its device.
void window_buffer_blit(AWIND* window, const RECT* part);

// The drag outline of a shadow drag on one device (its coordinates); cleared with -1.
void rubberband_set(int device_id, const RECT& band);
void rubberband_clear();

}  // namespace shell
