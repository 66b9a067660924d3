// How an INI file's bytes are read: through the file functions, so that a file
// held inside a cabinet archive reads like one on disk.
#include "appframe/files.h"
#include "appframe/memory.h"
#include "platform/config/ini_file.hxx"

namespace platform {

bool ini_read_file(const char* file_name, char** text, DWORD* length) {
    IStream* stream = nullptr;
    if (file_open(&stream, file_name, FILETYPE_NONE, FILEMODE_READ) != 0) return false;
    DWORD size = 0;
    bool ok = file_size_get(stream, &size) == 0 && size > 0 && size < MAXDWORD;
    char* buffer = nullptr;
    DWORD read = 0;
    // A file too large for memory leaves the document empty rather than ending the process.
    if (ok) ok = memory_alloc(MEMORY_POOL_MAY_FAIL, size + 1, reinterpret_cast<void**>(&buffer), 0) == 0;
    if (ok) ok = SUCCEEDED(static_cast<HRESULT>(file_read(stream, buffer, size, &read)));
    file_close(stream);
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
