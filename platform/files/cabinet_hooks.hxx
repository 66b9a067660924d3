// Registration point of the cabinet file system: what the file functions ask
// of it for paths that do not exist on disk. Until the cabinet layer registers,
// no path leads into a cabinet: opens give no stream, attributes and searches
// find nothing, copies fail, and there is nothing to age.
#pragma once

#include <windows.h>
#include <objidl.h>

namespace platform {

struct CabinetFileSystem {
    // Create and destroy the member decompression context (closing every cached cabinet).
    void (*system_init)();
    void (*system_shutdown)();
    // A new stream with the member's content at position 0, or null; only GENERIC_READ is served.
    IStream* (*file_open)(const char* path, DWORD access);
    // The Windows attribute word of a member or a folder inside a cabinet, or INVALID_FILE_ATTRIBUTES.
    DWORD (*file_attributes)(const char* path);
    // Writes the member into the stream; true on success.
    bool (*file_copy)(const char* path, IStream* target);
    // A search inside a cabinet with its first entry in the record, or null.
    void* (*find_first)(const char* pattern, WIN32_FIND_DATAA* record);
    bool (*find_next)(void* search, WIN32_FIND_DATAA* record);
    void (*find_close)(void* search);
    // Drops idle cabinets; now in milliseconds of the application clock.
    void (*cache_age)(DWORD now);
    // The cabinet file (MAX_PATH characters) a path inside a cabinet leads through; false when none.
    bool (*cabinet_of)(const char* path, char* cabinet);
};

// Registers the cabinet layer (every member filled); null takes it away again.
void set_cabinet_file_system(const CabinetFileSystem* cabinet);
// The registered layer, or the answers of a file system that holds no cabinets.
const CabinetFileSystem& cabinets();

}  // namespace platform
