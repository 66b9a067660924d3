// The host program: loads the library by name and drives it through its exports.
#include <windows.h>

#include <cstdio>

namespace {

template <typename T>
T export_of(HMODULE module, const char* name) {
    auto proc = reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    if (!proc) {
        std::fprintf(stderr, "host: the library does not export %s\n", name);
        ExitProcess(2);
    }
    return proc;
}

}  // namespace

int main() {
    HMODULE lib = LoadLibraryA("appframe.dll");
    if (!lib) {
        std::fprintf(stderr, "host: cannot load appframe.dll (error %lu)\n", GetLastError());
        return 2;
    }
    using AllocProc = DWORD(__stdcall*)(int, DWORD, void**, int);
    using FreeProc = DWORD(__stdcall*)(void**);
    using ValidateProc = int(__stdcall*)();
    auto alloc = export_of<AllocProc>(lib, "memory_alloc");
    auto free_ = export_of<FreeProc>(lib, "memory_free");
    auto validate = export_of<ValidateProc>(lib, "memory_validate");

    void* block = nullptr;
    alloc(1, 4096, &block, 1);
    std::printf("memory: allocated 4096 zeroed bytes at %p, heaps valid: %d\n", block, validate());
    free_(&block);
    std::printf("memory: freed, pointer now %p\n", block);
    FreeLibrary(lib);
    return 0;
}
