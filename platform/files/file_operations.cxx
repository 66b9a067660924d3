// Files as a whole: existence, attributes, deleting, copying, moving and replacing.
#include <string>

#include "appframe/files.h"
#include "appframe/streams.h"
#include "platform/files/cabinet_hooks.hxx"
#include "platform/files/file_system.hxx"
#include "platform/threads/critical_section.hxx"

namespace platform {
namespace {

// Serialises file_exist with the existence test of file_replace.
CriticalSection& file_lock() {
    static CriticalSection lock;
    return lock;
}

struct AttributeBit {
    DWORD windows;
    FILEATTRIBUTES set;
};
constexpr AttributeBit kAttributeBits[] = {
    {FILE_ATTRIBUTE_NORMAL, FILEATTRIBUTES_NORMAL},   {FILE_ATTRIBUTE_READONLY, FILEATTRIBUTES_READ_ONLY},
    {FILE_ATTRIBUTE_ARCHIVE, FILEATTRIBUTES_ARCHIVE}, {FILE_ATTRIBUTE_HIDDEN, FILEATTRIBUTES_HIDDEN},
    {FILE_ATTRIBUTE_DIRECTORY, FILEATTRIBUTES_FOLDER},
};

bool on_disk(const char* path) { return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }

// Moves the source over an existing destination on another volume without a
// moment in which the destination is gone or half written: the copy is made
// beside the destination, then renamed over it.
bool move_across_volumes(const char* source, const char* destination) {
    std::string folder(destination);
    folder.erase(folder.find_last_of('\\') + 1);
    char copy[MAX_PATH];
    if (folder.empty() || !GetTempFileNameA(folder.c_str(), "rpl", 0, copy)) return false;
    if (!CopyFileA(source, copy, FALSE) || !MoveFileExA(copy, destination, MOVEFILE_REPLACE_EXISTING)) {
        DeleteFileA(copy);
        return false;
    }
    DeleteFileA(source);
    return true;
}

}  // namespace

FILEATTRIBUTES attribute_set_of(DWORD windows) {
    FILEATTRIBUTES set = 0;
    for (const AttributeBit& bit : kAttributeBits)
        if (windows & bit.windows) set |= bit.set;
    return set;
}

DWORD windows_attributes_of(FILEATTRIBUTES set) {
    DWORD windows = 0;
    for (const AttributeBit& bit : kAttributeBits)
        if (set & bit.set) windows |= bit.windows;
    return windows;
}

}  // namespace platform

using namespace platform;

APPFRAME_API DWORD APPFRAME_CALL file_attributes_get(FILEATTRIBUTES* attributes, const char* name, FILETYPE type) {
    char path[MAX_PATH];
    if (!attributes || file_path_qualify(path, MAX_PATH, name, type) != 0) return APPFRAME_FAIL;
    DWORD windows = GetFileAttributesA(path);
    if (windows == INVALID_FILE_ATTRIBUTES) {
        windows = cabinets().file_attributes(path);
    } else if (type == FILETYPE_FOLDER && !(windows & FILE_ATTRIBUTE_DIRECTORY)) {
        // A file where a folder is asked for: only a cabinet standing in for the folder will do.
        windows = cabinets().file_attributes(path);
        if (windows != INVALID_FILE_ATTRIBUTES && !(windows & FILE_ATTRIBUTE_DIRECTORY))
            windows = INVALID_FILE_ATTRIBUTES;
    }
    if (windows == INVALID_FILE_ATTRIBUTES) return APPFRAME_FAIL;
    *attributes = attribute_set_of(windows);
    return 0;
}

APPFRAME_API DWORD APPFRAME_CALL file_attributes_set(FILEATTRIBUTES attributes, const char* name, FILETYPE type) {
    char path[MAX_PATH];
    if (file_path_qualify(path, MAX_PATH, name, type) != 0 || !on_disk(path)) return APPFRAME_FAIL;
    return SetFileAttributesA(path, windows_attributes_of(attributes)) ? 0 : APPFRAME_FAIL;
}

APPFRAME_API DWORD APPFRAME_CALL file_exist(const char* name, FILETYPE type) {
    CriticalSectionLock guard(file_lock());
    FILEATTRIBUTES attributes;
    return file_attributes_get(&attributes, name, type) == 0 ? 0 : APPFRAME_FAIL;
}

APPFRAME_API DWORD APPFRAME_CALL file_delete(const char* name, FILETYPE type) {
    char path[MAX_PATH];
    if (file_path_qualify(path, MAX_PATH, name, type) != 0) return APPFRAME_FAIL;
    return DeleteFileA(path) ? 0 : APPFRAME_FAIL;
}

APPFRAME_API DWORD APPFRAME_CALL file_copy(const char* destination, FILETYPE destination_type, const char* source,
                                           FILETYPE source_type) {
    char target_path[MAX_PATH], source_path[MAX_PATH];
    if (file_path_qualify(target_path, MAX_PATH, destination, destination_type) != 0 ||
        file_path_qualify(source_path, MAX_PATH, source, source_type) != 0)
        return APPFRAME_FAIL;
    auto create_target = [&target_path] {
        return FileStream_CreateFile(target_path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
    };
    // The source must be there before the destination is made or cut to nothing.
    if (!on_disk(source_path)) {
        const DWORD member = cabinets().file_attributes(source_path);
        if (member == INVALID_FILE_ATTRIBUTES || (member & FILE_ATTRIBUTE_DIRECTORY)) return APPFRAME_FAIL;
        IStream* target = create_target();
        if (!target) return APPFRAME_FAIL;
        const bool copied = cabinets().file_copy(source_path, target);
        target->Release();
        return copied ? 0 : APPFRAME_FAIL;
    }
    IStream* from = nullptr;
    DWORD size = 0;
    if (file_open(&from, source, source_type, FILEMODE_READ_SEQUENTIAL) != 0) return APPFRAME_FAIL;
    DWORD result = file_size_get(from, &size);
    // Copying a file onto itself fails here: the open source refuses an unshared open.
    IStream* target = result == 0 ? create_target() : nullptr;
    if (target) {
        ULARGE_INTEGER count;
        count.QuadPart = size;
        result = static_cast<DWORD>(from->CopyTo(target, count, nullptr, nullptr));
        target->Release();
    } else {
        result = APPFRAME_FAIL;
    }
    from->Release();
    return result;
}

APPFRAME_API DWORD APPFRAME_CALL file_move(const char* destination, FILETYPE destination_type, const char* source,
                                           FILETYPE source_type) {
    char source_path[MAX_PATH], target_path[MAX_PATH];
    if (file_path_qualify(source_path, MAX_PATH, source, source_type) != 0 ||
        file_path_qualify(target_path, MAX_PATH, destination, destination_type) != 0)
        return APPFRAME_FAIL;
    return MoveFileA(source_path, target_path) ? 0 : APPFRAME_FAIL;
}

// The destination is replaced in one step (never deleted first), so a move that
// fails leaves it as it was, attributes included.
APPFRAME_API DWORD APPFRAME_CALL file_replace(const char* destination, FILETYPE destination_type,
                                              const char* source, FILETYPE source_type) {
    FILEATTRIBUTES kept = FILEATTRIBUTES_NORMAL;
    bool exists;
    {
        CriticalSectionLock guard(file_lock());
        exists = file_attributes_get(&kept, destination, destination_type) == 0;
    }
    if (exists) {
        if (DWORD result = file_attributes_get(&kept, destination, destination_type)) return result;
        if (file_attributes_set(FILEATTRIBUTES_NORMAL, destination, destination_type) != 0) return APPFRAME_FAIL;
    }
    char source_path[MAX_PATH], target_path[MAX_PATH];
    bool moved = file_path_qualify(source_path, MAX_PATH, source, source_type) == 0 &&
                 file_path_qualify(target_path, MAX_PATH, destination, destination_type) == 0;
    if (moved && !MoveFileExA(source_path, target_path, MOVEFILE_REPLACE_EXISTING))
        moved = GetLastError() == ERROR_NOT_SAME_DEVICE && move_across_volumes(source_path, target_path);
    if (!moved) {
        if (exists) file_attributes_set(kept, destination, destination_type);
        return APPFRAME_FAIL;
    }
    return file_attributes_set(kept, destination, destination_type);
}
