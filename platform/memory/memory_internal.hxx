// Memory manager internals shared with the allocation operators and tests.
#pragma once

#include <windows.h>

namespace platform {

// Shows the out-of-memory text (language string 8) and ends the process with exit code 1.
[[noreturn]] void memory_fatal_exhausted();

// Number of memory_init calls not yet matched by memory_deinit.
LONG memory_init_count();

}  // namespace platform
