// Loading the system's own libraries from the system folder only, so that a
// library of the same name beside the executable or in the current folder is
// never picked up in its place.
#pragma once

#include <windows.h>

namespace platform {

// The named library from the system folder, or null (the last error says why).
HMODULE load_system_library(const char* name);

}  // namespace platform
