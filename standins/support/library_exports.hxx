// The library's own exports as the simulator's modules reach them. A module
// cannot link against the library's import library (the library links every
// stand-in, so the build would be circular); it finds the exports at run time:
// in appframe.dll when that is loaded, otherwise in the executable, where test
// programs that link the library's objects export them decorated (name@bytes).
#pragma once

#include <windows.h>

#include <cstddef>

namespace standin {

FARPROC library_export(const char* name, unsigned argument_bytes);

template <typename Function>
Function library_function(const char* name, unsigned argument_bytes) {
    return reinterpret_cast<Function>(reinterpret_cast<void*>(library_export(name, argument_bytes)));
}

// A block from the library's memory manager, which the library may free with
// memory_free or its delete[]; null when the manager is absent or exhausted.
void* library_alloc(size_t bytes);
void library_free(void* block);

}  // namespace standin
