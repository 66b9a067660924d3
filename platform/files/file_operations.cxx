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

// The full paths of the source and the destination of a copy or a move (MAX_PATH bytes each); false when
// either cannot be made.
bool qualify_both(char* source_path, const char* source, FILETYPE source_type, char* target_path,
                  const char* destination, FILETYPE destination_type) {
    return file_path_qualify(source_path, MAX_PATH, source, source_type) == 0 &&
           file_path_qualify(target_path, MAX_PATH, destination, destination_type) == 0;
}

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

// Whether two paths name one file: the same full path (case ignored), or one
// file reached by two names (its volume and file number).
bool same_file(const char* first, const char* second) {
    char full_first[MAX_PATH], full_second[MAX_PATH];
    const DWORD a = GetFullPathNameA(first, MAX_PATH, full_first, nullptr);
    const DWORD b = GetFullPathNameA(second, MAX_PATH, full_second, nullptr);
    if (a && a < MAX_PATH && b && b < MAX_PATH && lstrcmpiA(full_first, full_second) == 0) return true;
    auto identity = [](const char* path, BY_HANDLE_FILE_INFORMATION& info) {
        HANDLE file = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (file == INVALID_HANDLE_VALUE) return false;
        const bool known = GetFileInformationByHandle(file, &info);
        CloseHandle(file);
        return known;
    };
    BY_HANDLE_FILE_INFORMATION one{}, other{};
    return identity(first, one) && identity(second, other) && one.dwVolumeSerialNumber == other.dwVolumeSerialNumber &&
           one.nFileIndexHigh == other.nFileIndexHigh && one.nFileIndexLow == other.nFileIndexLow;
}

// Writes a new file beside the destination with write (0 on success, else the
// result to give) and moves it over the destination only when that succeeded;
// otherwise the new file goes and the destination is left as it was.
template <typename Write>
DWORD copy_through_temporary(const char* destination, Write write) {
    std::string folder(destination);
    const size_t cut = folder.find_last_of("\\/");
    folder.erase(cut == std::string::npos ? 0 : cut + 1);
    char temporary[MAX_PATH];
    if (folder.empty() || !GetTempFileNameA(folder.c_str(), "cpy", 0, temporary)) return APPFRAME_FAIL;
    IStream* target = FileStream_CreateFile(temporary, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                            FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD result = target ? write(target) : APPFRAME_FAIL;
    if (target) target->Release();
    if (result == 0 && !MoveFileExA(temporary, destination, MOVEFILE_REPLACE_EXISTING)) result = APPFRAME_FAIL;
    if (result != 0) DeleteFileA(temporary);
    return result;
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

// The destination is written as a new file beside it and put in its place only
// once the copy is whole, so a copy that fails leaves the destination as it was.
APPFRAME_API DWORD APPFRAME_CALL file_copy(const char* destination, FILETYPE destination_type, const char* source,
                                           FILETYPE source_type) {
    char target_path[MAX_PATH], source_path[MAX_PATH];
    if (!qualify_both(source_path, source, source_type, target_path, destination, destination_type))
        return APPFRAME_FAIL;
    if (on_disk(source_path)) {
        if (same_file(target_path, source_path)) return APPFRAME_FAIL;
        IStream* from = nullptr;
        DWORD size = 0;
        if (file_open(&from, source, source_type, FILEMODE_READ_SEQUENTIAL) != 0) return APPFRAME_FAIL;
        DWORD result = file_size_get(from, &size);
        if (result == 0) {
            result = copy_through_temporary(target_path, [&](IStream* target) {
                ULARGE_INTEGER count, written{};
                count.QuadPart = size;
                const HRESULT copied = from->CopyTo(target, count, nullptr, &written);
                return FAILED(copied) ? static_cast<DWORD>(copied) : written.QuadPart == size ? 0 : APPFRAME_FAIL;
            });
        }
        from->Release();
        return result;
    }
    // A member: its cabinet must be there, and is never the destination.
    char cabinet[MAX_PATH];
    const DWORD member = cabinets().file_attributes(source_path);
    if (member == INVALID_FILE_ATTRIBUTES || (member & FILE_ATTRIBUTE_DIRECTORY)) return APPFRAME_FAIL;
    if (!cabinets().cabinet_of(source_path, cabinet) || same_file(target_path, cabinet)) return APPFRAME_FAIL;
    return copy_through_temporary(target_path, [&source_path](IStream* target) {
        return cabinets().file_copy(source_path, target) ? 0 : APPFRAME_FAIL;
    });
}

APPFRAME_API DWORD APPFRAME_CALL file_move(const char* destination, FILETYPE destination_type, const char* source,
                                           FILETYPE source_type) {
    char source_path[MAX_PATH], target_path[MAX_PATH];
    if (!qualify_both(source_path, source, source_type, target_path, destination, destination_type))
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
    bool moved = qualify_both(source_path, source, source_type, target_path, destination, destination_type);
    if (moved && !MoveFileExA(source_path, target_path, MOVEFILE_REPLACE_EXISTING))
        moved = GetLastError() == ERROR_NOT_SAME_DEVICE && move_across_volumes(source_path, target_path);
    if (!moved) {
        if (exists) file_attributes_set(kept, destination, destination_type);
        return APPFRAME_FAIL;
    }
    return file_attributes_set(kept, destination, destination_type);
}
