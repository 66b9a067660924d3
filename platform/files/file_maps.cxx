// Views of files: of an open stream, or of a whole file by name.
#include "appframe/files.h"
#include "appframe/streams.h"

namespace {

IMappableStream* mappable(IStream* stream) {
    IMappableStream* result = nullptr;
    if (!stream || FAILED(stream->QueryInterface(IID_IMappableStream, reinterpret_cast<void**>(&result))))
        return nullptr;
    return result;
}

}  // namespace

APPFRAME_API DWORD APPFRAME_CALL file_opened_memory_map(IStream* stream, void** view, DWORD* size) {
    IMappableStream* map = mappable(stream);
    if (!map) return APPFRAME_FAIL;
    HRESULT result = map->MapView(view, size);
    map->Release();
    return SUCCEEDED(result) ? 0 : APPFRAME_FAIL;
}

APPFRAME_API DWORD APPFRAME_CALL file_opened_memory_unmap(IStream* stream, void* view) {
    IMappableStream* map = mappable(stream);
    if (!map) return APPFRAME_FAIL;
    HRESULT result = map->UnmapView(view);
    map->Release();
    return SUCCEEDED(result) ? 0 : APPFRAME_FAIL;
}

APPFRAME_API DWORD APPFRAME_CALL file_memory_map(const char* name, FILETYPE type, FILEMODE mode, void** view,
                                                 DWORD* size) {
    if (!view) return APPFRAME_FAIL;
    *view = nullptr;
    DWORD access = GENERIC_READ, flags = FILE_ATTRIBUTE_NORMAL, protection = PAGE_READONLY, map_access = FILE_MAP_READ;
    switch (mode) {
    case FILEMODE_READ: break;
    case FILEMODE_READ_RANDOM: flags |= FILE_FLAG_RANDOM_ACCESS; break;
    case FILEMODE_READ_SEQUENTIAL: flags |= FILE_FLAG_SEQUENTIAL_SCAN; break;
    case FILEMODE_READ_WRITE:
        access = GENERIC_READ | GENERIC_WRITE, protection = PAGE_READWRITE, map_access = FILE_MAP_WRITE;
        break;
    default: return APPFRAME_FAIL;
    }
    char path[MAX_PATH];
    if (file_path_qualify(path, MAX_PATH, name, type) != 0) return APPFRAME_FAIL;
    HANDLE file = CreateFileA(path, access, FILE_SHARE_READ, nullptr, OPEN_EXISTING, flags, nullptr);
    if (file == INVALID_HANDLE_VALUE) return APPFRAME_FAIL;
    if (size) *size = GetFileSize(file, nullptr);
    HANDLE mapping = CreateFileMappingA(file, nullptr, protection, 0, 0, nullptr);
    CloseHandle(file);  // the mapping, and then the view, keep the file open
    if (!mapping) return APPFRAME_FAIL;
    *view = MapViewOfFile(mapping, map_access, 0, 0, 0);
    CloseHandle(mapping);
    return *view ? 0 : APPFRAME_FAIL;
}

APPFRAME_API DWORD APPFRAME_CALL file_memory_unmap(void** view) {
    if (!view) return APPFRAME_FAIL;
    if (*view) UnmapViewOfFile(*view);
    *view = nullptr;
    return 0;
}
