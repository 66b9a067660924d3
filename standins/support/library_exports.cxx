#include "standins/support/library_exports.hxx"

#include <cstdio>

namespace standin {

FARPROC library_export(const char* name, unsigned argument_bytes) {
    if (HMODULE library = GetModuleHandleA("appframe.dll")) {
        if (FARPROC proc = GetProcAddress(library, name)) return proc;
    }
    HMODULE program = GetModuleHandleA(nullptr);
    if (FARPROC proc = GetProcAddress(program, name)) return proc;
    char decorated[128];
    std::snprintf(decorated, sizeof decorated, "%s@%u", name, argument_bytes);
    return GetProcAddress(program, decorated);
}

namespace {
// The pool whose allocations report failure instead of ending the process.
constexpr int kPoolMayFail = 4;
using AllocProc = DWORD(__stdcall*)(int pool, DWORD bytes, void** out, int zero);
using FreeProc = DWORD(__stdcall*)(void** block);
}  // namespace

void* library_alloc(size_t bytes) {
    auto alloc = library_function<AllocProc>("memory_alloc", 16);
    void* block = nullptr;
    if (!alloc || alloc(kPoolMayFail, static_cast<DWORD>(bytes), &block, 0) != 0) return nullptr;
    return block;
}

void library_free(void* block) {
    if (!block) return;
    if (auto free = library_function<FreeProc>("memory_free", 4)) free(&block);
}

}  // namespace standin
