// Joining, splitting and qualifying paths against the application folder.
#include <windows.h>
#include <shlwapi.h>
#include <stdlib.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "platform/files/path_hooks.hxx"
#include "platform/files/paths.hxx"

namespace platform {
namespace {

constexpr DWORD kPartStringSize = 256;
constexpr size_t kServerNameMax = 254;

void copy_cut(char* output, DWORD size, const char* text) {
    if (output && size) lstrcpynA(output, text, static_cast<int>(size));
}

}  // namespace

void path_strip_trailing_backslash(char* text) {
    if (!text || !*text) return;
    char* last = text;
    for (char* p = text; *p; p = CharNextA(p)) last = p;
    if (*last == '\\') *last = '\0';
}

void path_append_part(char* path, DWORD size, const char* part) {
    if (!part || !*part) return;
    size_t used = std::strlen(path);
    if (used && part[0] != '\\' && used + 1 < size) {
        path[used++] = '\\';
        path[used] = '\0';
    }
    if (used + 1 < size) lstrcpynA(path + used, part, static_cast<int>(size - used));
}

const char* path_part_text(const char* part, char* scratch, DWORD scratch_size) {
    if (!part) return "";
    auto value = reinterpret_cast<std::uintptr_t>(part);
    if (value >= 0x10000) return part;
    path_resource_string(static_cast<DWORD>(value), scratch, scratch_size);
    return scratch;
}

}  // namespace platform

using namespace platform;

APPFRAME_API BOOL APPFRAME_CALL file_is_full_path(const char* text) {
    if (!text || !text[0]) return FALSE;
    return text[1] == ':' || (text[0] == '\\' && text[1] == '\\');
}

APPFRAME_API BOOL APPFRAME_CALL file_is_network_path(const char* text) {
    return text && text[0] == '\\' && text[1] == '\\';
}

APPFRAME_API DWORD APPFRAME_CALL file_path_qualify(char* output, DWORD size, const char* name, FILETYPE type) {
    if (!name || !output) return APPFRAME_FAIL;
    char named[MAX_PATH];
    if (type != 0) {
        if (file_name_add_extension(named, name, type) != 0) return APPFRAME_FAIL;
    } else {
        if (std::strlen(name) >= MAX_PATH) return APPFRAME_FAIL;
        std::strcpy(named, name);
    }
    char combined[MAX_PATH];
    const char* full = named;
    if (PathIsRelativeA(named)) {
        // Relative names belong to the application folder, never to the current folder.
        std::string folder = application_folder();
        if (folder.empty() || !PathCombineA(combined, folder.c_str(), named)) return APPFRAME_FAIL;
        full = combined;
    }
    if (size < MAX_PATH) return APPFRAME_FAIL;
    char canonical[MAX_PATH];
    if (!PathCanonicalizeA(canonical, full)) return APPFRAME_FAIL;
    copy_cut(output, size, canonical);
    return 0;
}

APPFRAME_API DWORD APPFRAME_CALL file_name_length(const char* name, FILETYPE type, DWORD* length) {
    char qualified[MAX_PATH];
    DWORD result = file_path_qualify(qualified, MAX_PATH, name, type);
    if (length) *length = result == 0 ? static_cast<DWORD>(std::strlen(qualified)) : APPFRAME_FAIL;
    return length ? result : APPFRAME_FAIL;
}

APPFRAME_API DWORD APPFRAME_CALL file_path_make_n(char* output, const char* drive, const char* folder,
                                                  const char* name, DWORD size) {
    if (!output || size == 0) return APPFRAME_FAIL;
    char folder_text[kPartStringSize], name_text[kPartStringSize];
    folder = path_part_text(folder, folder_text, sizeof folder_text);
    name = path_part_text(name, name_text, sizeof name_text);
    if (file_is_full_path(name)) {
        copy_cut(output, size, name);
        return 0;
    }
    char path[MAX_PATH] = "";
    if (drive && *drive) {
        lstrcpynA(path, drive, MAX_PATH);
        if (std::strlen(path) == 1) std::strcat(path, ":");
        path_strip_trailing_backslash(path);
    }
    path_append_part(path, MAX_PATH, folder);
    path_strip_trailing_backslash(path);
    path_append_part(path, MAX_PATH, name);
    copy_cut(output, size, path);
    return 0;
}

APPFRAME_API DWORD APPFRAME_CALL file_path_split(const char* path, char* drive, DWORD drive_size, char* folder,
                                                 DWORD folder_size, char* base_name, DWORD base_name_size,
                                                 FILETYPE* type) {
    if (type) *type = 0;
    if (!path) return APPFRAME_FAIL;
    // Split into buffers that always fit, then cut into the caller's.
    const size_t room = std::strlen(path) + MAX_PATH;
    std::string d(room, '\0'), f(room, '\0'), b(room, '\0'), e(room, '\0');
    if (drive && drive_size && file_is_network_path(path)) {
        const char* server = path + 2;
        const char* rest = std::strchr(server, '\\');
        size_t server_length = rest ? static_cast<size_t>(rest - server) : std::strlen(server);
        d = "\\\\" + std::string(server, server_length < kServerNameMax ? server_length : kServerNameMax);
        if (rest) _splitpath_s(rest, nullptr, 0, f.data(), room, b.data(), room, e.data(), room);
    } else {
        _splitpath_s(path, d.data(), room, f.data(), room, b.data(), room, e.data(), room);
    }
    copy_cut(drive, drive_size, d.c_str());
    copy_cut(folder, folder_size, f.c_str());
    copy_cut(base_name, base_name_size, b.c_str());
    if (type && e[0] != '\0' && file_type_find(e.data(), type) != 0) file_type_register(e.data(), type);
    return 0;
}

APPFRAME_API DWORD APPFRAME_CALL file_app_dir(char* output, DWORD size) {
    if (!output || size == 0) return APPFRAME_FAIL;
    std::string folder = application_folder();
    if (folder.empty()) return APPFRAME_FAIL;
    copy_cut(output, size, folder.c_str());
    return 0;
}
