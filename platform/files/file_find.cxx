// Folder searches, on disk or, when the disk has nothing, inside a cabinet.
#include <cstring>
#include <new>

#include "appframe/files.h"
#include "platform/files/cabinet_hooks.hxx"

namespace platform {
namespace {

constexpr DWORD kEntryWaiting = 1, kCabinetSearch = 2;
constexpr FILETYPE kAnyType = -1;

struct FileSearch {
    HANDLE system;
    void* cabinet;
    WIN32_FIND_DATAA found;
    FILETYPE type;
    DWORD flags;
};

bool is_dot_entry(const char* name) { return !std::strcmp(name, ".") || !std::strcmp(name, ".."); }

void calendar(const FILETIME& time, FINDTIME& out) {
    SYSTEMTIME fields{};
    FileTimeToSystemTime(&time, &fields);
    out = {fields.wYear, fields.wMonth, fields.wDay, fields.wHour, fields.wMinute, fields.wSecond};
}

// False for the entries a search does not report ("." and "..").
bool fill(const WIN32_FIND_DATAA& found, FINDDATA& entry) {
    const bool folder = found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
    if (folder && is_dot_entry(found.cFileName)) return false;
    std::memset(&entry, 0, sizeof entry);
    if (folder) {
        lstrcpynA(entry.name, found.cFileName, sizeof entry.name);
        entry.type = FILETYPE_FOLDER;
    } else {
        file_path_split(found.cFileName, nullptr, 0, nullptr, 0, entry.name, sizeof entry.name, &entry.type);
        entry.size = {found.nFileSizeLow, found.nFileSizeHigh};
        entry.writable = (found.dwFileAttributes & FILE_ATTRIBUTE_READONLY) ? 0 : 1;
    }
    FILETIME local;
    FileTimeToLocalFileTime(&found.ftLastWriteTime, &local);
    calendar(local, entry.local_time);
    calendar(found.ftLastWriteTime, entry.utc_time);
    return true;
}

// Folder, backslash, pattern and extension; false when they do not fit in a path.
bool search_text(char (&text)[MAX_PATH], const char* folder, const char* pattern, FILETYPE type) {
    char extension[MAX_PATH] = ".*";
    if (type != kAnyType) find_file_extension(type, extension, sizeof extension);
    const char* separator = "";
    if (folder) {
        const char* last = folder;
        for (const char* p = folder; *p; p = CharNextA(p)) last = p;
        if (*last != '\\') separator = "\\";
    }
    const char* parts[] = {folder ? folder : "", separator, pattern ? pattern : "*", extension};
    size_t used = 0;
    for (const char* part : parts) {
        const size_t length = std::strlen(part);
        if (used + length >= MAX_PATH) return false;
        std::memcpy(text + used, part, length);
        used += length;
    }
    text[used] = '\0';
    return true;
}

}  // namespace
}  // namespace platform

using namespace platform;

APPFRAME_API DWORD APPFRAME_CALL file_find_open(HANDLE* search, const char* folder, const char* pattern,
                                                FILETYPE type) {
    char text[MAX_PATH];
    if (!search || !search_text(text, folder, pattern, type)) return APPFRAME_FAIL;
    FileSearch* state = new (std::nothrow) FileSearch{};
    if (!state) return APPFRAME_FAIL;
    state->type = type;
    state->system = FindFirstFileA(text, &state->found);
    if (state->system == INVALID_HANDLE_VALUE) {
        state->cabinet = cabinets().find_first(text, &state->found);
        if (!state->cabinet) {
            delete state;
            return APPFRAME_FAIL;
        }
        state->flags = kCabinetSearch;
    }
    state->flags |= kEntryWaiting;
    *search = state;
    return 0;
}

APPFRAME_API DWORD APPFRAME_CALL file_find_next(HANDLE search, FINDDATA* entry) {
    FileSearch* state = static_cast<FileSearch*>(search);
    if (!state || !entry) return APPFRAME_FAIL;
    while (state->flags & kEntryWaiting) {
        const bool filled = fill(state->found, *entry);
        const bool more = (state->flags & kCabinetSearch) ? cabinets().find_next(state->cabinet, &state->found)
                                                          : FindNextFileA(state->system, &state->found);
        if (!more) state->flags &= ~kEntryWaiting;
        if (filled) return 0;
    }
    return APPFRAME_FAIL;
}

APPFRAME_API DWORD APPFRAME_CALL file_find_close(HANDLE* search) {
    if (!search) return APPFRAME_FAIL;
    FileSearch* state = static_cast<FileSearch*>(*search);
    if (state) {
        if (state->flags & kCabinetSearch)
            cabinets().find_close(state->cabinet);
        else
            FindClose(state->system);
        delete state;
    }
    *search = nullptr;
    return 0;
}
