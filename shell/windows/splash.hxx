// The start-up splash window: an 800 x 600 picture centred on its monitor, run
// by a thread of its own.
#pragma once

#include <windows.h>

namespace shell {

constexpr char kSplashClassName[] = "SkyruneSplash";

// Loads the picture, starts the splash thread and waits until the window
// exists: the window, or null (no picture, no thread or no window).
HWND splash_create();

}  // namespace shell
