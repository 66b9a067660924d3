// The library's raw entry point. The memory manager must be up before the first
// static constructor and stay up after the last static destructor, so this
// entry wraps the C runtime's own DLL start-up.
#include <windows.h>

#include "appframe/memory.h"
#include "platform/platform_hooks.hxx"

extern "C" BOOL WINAPI DllMainCRTStartup(HINSTANCE instance, DWORD reason, LPVOID reserved);

extern "C" BOOL WINAPI appframe_entry(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) memory_init();
    BOOL ok = DllMainCRTStartup(instance, reason, reserved);
    if (reason == DLL_PROCESS_DETACH) memory_deinit();
    return ok;
}

// The ordinary entry point only records the module handle.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) platform::set_library_module(instance);
    return TRUE;
}
