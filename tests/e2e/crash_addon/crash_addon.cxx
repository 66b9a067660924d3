// An add-on module for the crash-report test: its start hands the library's
// background thread a job that faults (a write through a null pointer).
#include <windows.h>

namespace {
using BackgroundProc = DWORD(__stdcall*)(void*, void*);
using InsertBackground = DWORD(__stdcall*)(BackgroundProc, void*, void*);

DWORD __stdcall fault(void*, void*) {
    *static_cast<volatile int*>(nullptr) = 1;
    return 0;
}
}  // namespace

extern "C" __declspec(dllexport) void __stdcall DLLStart(void) {
    HMODULE library = GetModuleHandleA("appframe.dll");
    auto insert = reinterpret_cast<InsertBackground>(
        reinterpret_cast<void*>(library ? GetProcAddress(library, "chain_insert_background_thread") : nullptr));
    if (insert) insert(fault, nullptr, nullptr);
}

extern "C" __declspec(dllexport) void __stdcall DLLStop(void) {}
