// Extracting a whole cabinet into a folder. Every member is written directly
// into the folder under the last part of its stored name (UTF-8 when the member
// says so); a name that could lead anywhere else (absolute, with a drive, or
// climbing out with "..") or that names a device is not written, and the
// extraction then reports failure.
#include <fcntl.h>

#include <cstdio>
#include <cstring>
#include <cwctype>
#include <string>

#include "appframe/cabinets.h"
#include "appframe/files.h"
#include "platform/files/cabinet_library.hxx"
#include "platform/files/file_system.hxx"

namespace platform {
namespace {

struct ExtractAll {
    std::wstring folder;
    bool refused = false;  // a member was not written because of its name
};

HANDLE handle_of(INT_PTR handle) { return reinterpret_cast<HANDLE>(handle); }

INT_PTR DIAMONDAPI plain_open(char* name, int flags, int) {
    return cabinet_file_open_handle(name, flags, FILE_SHARE_READ);
}

UINT DIAMONDAPI plain_read(INT_PTR handle, void* buffer, UINT count) {
    DWORD done = 0;
    return ReadFile(handle_of(handle), buffer, count, &done, nullptr) ? done : static_cast<UINT>(-1);
}

UINT DIAMONDAPI plain_write(INT_PTR handle, void* buffer, UINT count) {
    DWORD done = 0;
    return WriteFile(handle_of(handle), buffer, count, &done, nullptr) ? done : static_cast<UINT>(-1);
}

LONG DIAMONDAPI plain_seek(INT_PTR handle, LONG distance, int origin) {
    return static_cast<LONG>(SetFilePointer(handle_of(handle), distance, nullptr, origin));
}

int DIAMONDAPI plain_close(INT_PTR handle) { return CloseHandle(handle_of(handle)) ? 0 : -1; }

bool is_separator(wchar_t c) { return c == L'\\' || c == L'/'; }

// A stored name that stays inside the folder it is extracted into: relative,
// without a drive or stream colon, and with no ".." part.
bool stays_inside(const std::wstring& name) {
    if (name.empty() || is_separator(name[0]) || name.find(L':') != std::wstring::npos) return false;
    for (size_t part = 0; part < name.size();) {
        size_t end = part;
        while (end < name.size() && !is_separator(name[end])) ++end;
        if (end - part == 2 && name[part] == L'.' && name[part + 1] == L'.') return false;
        part = end + 1;
    }
    return true;
}

std::wstring last_part(const std::wstring& name) {
    const size_t cut = name.find_last_of(L"\\/");
    return cut == std::wstring::npos ? name : name.substr(cut + 1);
}

}  // namespace

bool is_reserved_device_name(const std::wstring& part) {
    // The system takes the name before the first dot, without trailing spaces, as the device.
    std::wstring base = part.substr(0, part.find(L'.'));
    while (!base.empty() && base.back() == L' ') base.pop_back();
    for (wchar_t& c : base) c = static_cast<wchar_t>(towupper(c));
    for (const wchar_t* device : {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"})
        if (base == device) return true;
    if (base.size() != 4 || (base.compare(0, 3, L"COM") != 0 && base.compare(0, 3, L"LPT") != 0)) return false;
    const wchar_t digit = base[3];
    return (digit >= L'0' && digit <= L'9') || digit == L'\u00B9' || digit == L'\u00B2' || digit == L'\u00B3';
}

namespace {

INT_PTR DIAMONDAPI extract_notify(FDINOTIFICATIONTYPE code, PFDINOTIFICATION info) {
    auto* job = static_cast<ExtractAll*>(info->pv);
    switch (code) {
    case fdintCOPY_FILE: {
        const std::wstring name = cabinet_name_wide(info->psz1, std::strlen(info->psz1),
                                                    (info->attribs & _A_NAME_IS_UTF) != 0);
        const std::wstring part = last_part(name);
        // A name that leads out of the folder or names a device is not written.
        if (!stays_inside(name) || part.empty() || part == L"." || is_reserved_device_name(part)) {
            job->refused = true;
            return 0;  // skipped; the others are still extracted
        }
        const std::wstring path = job->folder + L"\\" + part;
        if (path.size() >= MAX_PATH) return -1;
        HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        return file == INVALID_HANDLE_VALUE ? -1 : reinterpret_cast<INT_PTR>(file);
    }
    case fdintCLOSE_FILE_INFO: {
        HANDLE file = handle_of(info->hf);
        FILE_BASIC_INFO basic{};
        const FILETIME created = cabinet_dos_time_to_utc(info->date, info->time);
        basic.CreationTime.LowPart = created.dwLowDateTime;
        basic.CreationTime.HighPart = static_cast<LONG>(created.dwHighDateTime);
        const DWORD attributes = info->attribs & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                                  FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE);
        basic.FileAttributes = attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
        const bool set = SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic);
        const bool closed = CloseHandle(file);
        return set && closed ? TRUE : FALSE;
    }
    case fdintNEXT_CABINET:
        return info->fdie != FDIERROR_NONE ? -1 : 0;
    default:
        return 0;
    }
}

// Every member of the cabinet (its file name and the folder holding it) into the folder.
bool cabinet_extract_all(const char* name, const char* cabinet_folder, const char* folder) {
    const CabinetLibrary* library = cabinet_library();
    if (!library) return false;
    ERF error{};
    HFDI context = library->FDICreate(cabinet_memory_alloc, cabinet_memory_free, plain_open, plain_read,
                                      plain_write, plain_close, plain_seek, cpuUNKNOWN, &error);
    if (!context) return false;
    ExtractAll job{cabinet_name_wide(folder, std::strlen(folder), false)};
    while (job.folder.size() > 1 && is_separator(job.folder.back())) job.folder.pop_back();  // joined with one
    if (job.folder.empty()) return false;
    char cabinet_name[MAX_PATH], cabinet_path[MAX_PATH];
    lstrcpynA(cabinet_name, name, MAX_PATH);
    lstrcpynA(cabinet_path, cabinet_folder, MAX_PATH);
    const bool copied = library->FDICopy(context, cabinet_name, cabinet_path, 0, extract_notify, nullptr, &job);
    library->FDIDestroy(context);
    return copied && !job.refused;
}

}  // namespace
}  // namespace platform

using namespace platform;

APPFRAME_API DWORD APPFRAME_CALL cab_to_dir(const char* cabinet, const char* folder) {
    char path[MAX_PATH], drive[MAX_PATH], directory[MAX_PATH], base[MAX_PATH], name[MAX_PATH];
    FILETYPE type = 0;
    if (!cabinet || !folder || file_path_qualify(path, MAX_PATH, cabinet, kCabinetFileType) != 0) return APPFRAME_FAIL;
    if (file_path_split(path, drive, MAX_PATH, directory, MAX_PATH, base, MAX_PATH, &type) != 0) return APPFRAME_FAIL;
    if (file_exist(path, kCabinetFileType) != 0) return APPFRAME_FAIL;
    if (directory_exist(folder) != 0 && directory_create(folder) != 0) return APPFRAME_FAIL;
    if (std::snprintf(name, sizeof name, "%s%s", base, get_file_extension(type)) >= MAX_PATH ||
        std::snprintf(path, sizeof path, "%s%s", drive, directory) >= MAX_PATH)
        return APPFRAME_FAIL;
    return cabinet_extract_all(name, path, folder) ? 0 : APPFRAME_FAIL;
}
