// How an INI file's bytes are read; the parser needs nothing else from the file system.
#include "appframe/memory.h"
#include "platform/config/ini_file.hxx"

namespace platform {

bool ini_read_file(const char* file_name, char** text, DWORD* length) {
    HANDLE file = CreateFileA(file_name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER size{};
    bool ok = GetFileSizeEx(file, &size) && size.QuadPart > 0 && size.QuadPart < MAXDWORD;
    char* buffer = nullptr;
    DWORD read = 0;
    // A file too large for memory leaves the document empty rather than ending the process.
    if (ok) ok = memory_alloc(MEMORY_POOL_MAY_FAIL, size.LowPart + 1, reinterpret_cast<void**>(&buffer), 0) == 0;
    if (ok) ok = ReadFile(file, buffer, size.LowPart, &read, nullptr) != FALSE;
    CloseHandle(file);
    if (!ok) {
        memory_free(reinterpret_cast<void**>(&buffer));
        return false;
    }
    buffer[read] = '\0';
    *text = buffer;
    *length = read;
    return true;
}

}  // namespace platform
