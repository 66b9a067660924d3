// The library's COM module count: every live COM object of the library that is
// not pooled holds one lock on it, as objects of a COM server module do.
#pragma once

#include <windows.h>

namespace platform {

void com_module_lock();
void com_module_unlock();
LONG com_module_lock_count();

}  // namespace platform
