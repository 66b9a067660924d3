// Temporary and unique names, name validation and the same-file test.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/files/path_hooks.hxx"
#include "platform/files/paths.hxx"

namespace {

// Names are 8-bit texts; they are read as UTF-8, and as the ANSI code page
// when they are not valid UTF-8.
std::wstring to_wide(const char* text) {
    for (UINT code_page : {static_cast<UINT>(CP_UTF8), static_cast<UINT>(CP_ACP)}) {
        DWORD flags = code_page == CP_UTF8 ? MB_ERR_INVALID_CHARS : 0;
        int length = MultiByteToWideChar(code_page, flags, text, -1, nullptr, 0);
        if (length <= 0) continue;
        std::wstring wide(static_cast<size_t>(length), L'\0');
        MultiByteToWideChar(code_page, flags, text, -1, wide.data(), length);
        wide.resize(static_cast<size_t>(length - 1));
        return wide;
    }
    return {};
}

// Opens a file or folder for no access, only to identify it.
HANDLE open_identity(const char* path) {
    std::wstring wide = to_wide(path);
    if (wide.empty()) return INVALID_HANDLE_VALUE;
    return CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

}  // namespace

APPFRAME_API DWORD APPFRAME_CALL file_name_temp(char* output, const char* folder) {
    if (!output) return APPFRAME_FAIL;
    std::string source = folder ? std::string(folder) : platform::application_folder();
    if (source.empty()) return APPFRAME_FAIL;
    char drive[MAX_PATH], directory[MAX_PATH], base[MAX_PATH];
    file_path_split(source.c_str(), drive, MAX_PATH, directory, MAX_PATH, base, MAX_PATH, nullptr);
    // The last part of the given path is a folder too; the application folder ends with a backslash.
    char target[MAX_PATH];
    file_path_make_n(target, drive, directory, folder ? base : "", MAX_PATH);
    if (GetTempFileNameA(target, "", 0, output) == 0) return APPFRAME_FAIL;
    DeleteFileA(output);
    size_t length = std::strlen(output);
    if (length >= 4) output[length - 4] = '\0';  // the ".tmp" the system gives such files
    return 0;
}

APPFRAME_API DWORD APPFRAME_CALL file_name_validate(char* name, DWORD count, BOOL fix) {
    if (!name || !*name) return APPFRAME_FAIL;
    DWORD examined = 0;
    for (char* p = name; *p && examined < count; p = CharNextA(p), ++examined) {
        if (!std::strchr("\"*/:<>?\\|", *p)) continue;
        if (!fix) return APPFRAME_FAIL;
        *p = ' ';
    }
    return 0;
}

APPFRAME_API DWORD APPFRAME_CALL file_generate_unique_name(char* output, DWORD size) {
    if (!output || size == 0) return APPFRAME_FAIL;
    SYSTEMTIME now;
    GetLocalTime(&now);
    int length = std::snprintf(output, size, "%u-%u-%u_%u-%u-%u-%u", now.wYear, now.wMonth, now.wDay, now.wHour,
                               now.wMinute, now.wSecond, now.wMilliseconds);
    return length >= 0 && static_cast<DWORD>(length) < size ? 0 : APPFRAME_FAIL;
}

APPFRAME_API BOOL APPFRAME_CALL is_same_file(const char* first, const char* second) {
    if (!first || !second) return FALSE;
    if (_stricmp(first, second) == 0) return TRUE;
    HANDLE a = open_identity(first);
    HANDLE b = open_identity(second);
    BOOL same = FALSE;
    BY_HANDLE_FILE_INFORMATION ia, ib;
    if (a != INVALID_HANDLE_VALUE && b != INVALID_HANDLE_VALUE && GetFileInformationByHandle(a, &ia) &&
        GetFileInformationByHandle(b, &ib))
        same = ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber && ia.nFileIndexHigh == ib.nFileIndexHigh &&
               ia.nFileIndexLow == ib.nFileIndexLow;
    if (a != INVALID_HANDLE_VALUE) CloseHandle(a);
    if (b != INVALID_HANDLE_VALUE) CloseHandle(b);
    return same;
}
