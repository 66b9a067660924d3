// Loading the Windows cabinet library by ordinal, and the helpers the cabinet
// contexts share.
#include "platform/files/cabinet_library.hxx"

#include <fcntl.h>

#include <cstring>

#include "appframe/memory.h"
#include "platform/resources/system_library.hxx"

namespace platform {
namespace {

template <typename T>
bool resolve(HMODULE module, WORD ordinal, T& function) {
    function = reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(module, MAKEINTRESOURCEA(ordinal))));
    return function != nullptr;
}

const CabinetLibrary* load() {
    static CabinetLibrary library;
    HMODULE module = load_system_library("cabinet.dll");
    if (!module) return nullptr;
    CabinetLibrary& l = library;
    const bool complete = resolve(module, 10, l.FCICreate) && resolve(module, 11, l.FCIAddFile) &&
                          resolve(module, 12, l.FCIFlushFolder) && resolve(module, 13, l.FCIFlushCabinet) &&
                          resolve(module, 14, l.FCIDestroy) && resolve(module, 20, l.FDICreate) &&
                          resolve(module, 22, l.FDICopy) && resolve(module, 23, l.FDIDestroy);
    return complete ? &library : nullptr;  // the module stays loaded for the life of the process
}

}  // namespace

const CabinetLibrary* cabinet_library() {
    static const CabinetLibrary* library = load();
    return library;
}

void* DIAMONDAPI cabinet_memory_alloc(ULONG bytes) {
    void* block = nullptr;
    return memory_alloc(MEMORY_POOL_MAY_FAIL, bytes, &block, 0) == 0 ? block : nullptr;
}

void DIAMONDAPI cabinet_memory_free(void* block) {
    if (block) memory_free(&block);
}

INT_PTR cabinet_file_open_handle(const char* name, int flags, DWORD share) {
    const int mode = flags & (_O_RDONLY | _O_WRONLY | _O_RDWR);
    const DWORD access = mode == _O_WRONLY ? GENERIC_WRITE : mode == _O_RDWR ? GENERIC_READ | GENERIC_WRITE
                                                                               : GENERIC_READ;
    DWORD disposition = OPEN_EXISTING;
    if (flags & _O_CREAT)
        disposition = (flags & _O_EXCL) ? CREATE_NEW : (flags & _O_TRUNC) ? CREATE_ALWAYS : OPEN_ALWAYS;
    else if (flags & _O_TRUNC)
        disposition = TRUNCATE_EXISTING;
    HANDLE file = CreateFileA(name, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    return file == INVALID_HANDLE_VALUE ? -1 : reinterpret_cast<INT_PTR>(file);
}

std::wstring cabinet_name_wide(const char* name, size_t length, bool utf8) {
    const int count = static_cast<int>(length);
    if (count <= 0) return {};
    for (UINT code_page : {static_cast<UINT>(utf8 ? CP_UTF8 : CP_ACP), static_cast<UINT>(CP_ACP)}) {
        const DWORD flags = code_page == CP_UTF8 ? MB_ERR_INVALID_CHARS : 0;
        const int wide = MultiByteToWideChar(code_page, flags, name, count, nullptr, 0);
        if (wide <= 0) continue;
        std::wstring text(static_cast<size_t>(wide), L'\0');
        if (MultiByteToWideChar(code_page, flags, name, count, text.data(), wide) == wide) return text;
    }
    return {};
}

size_t cabinet_name_ansi(const char* name, size_t length, bool utf8, char* out) {
    const std::wstring wide = utf8 ? cabinet_name_wide(name, length, true) : std::wstring{};
    int made = 0;
    if (!wide.empty())
        made = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()), out,
                                   static_cast<int>(length), nullptr, nullptr);
    if (made > 0 && std::memchr(out, '\0', static_cast<size_t>(made)) == nullptr) return static_cast<size_t>(made);
    std::memmove(out, name, length);
    return length;
}

FILETIME cabinet_dos_time_to_utc(WORD date, WORD time) {
    FILETIME local{}, utc{};
    if (DosDateTimeToFileTime(date, time, &local)) LocalFileTimeToFileTime(&local, &utc);
    return utc;
}

}  // namespace platform
