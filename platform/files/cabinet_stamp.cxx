// The attributes and stamp of a cabinet file in one call without opening it.
// The stamp holds the change time next to size and last write: a copy that
// keeps the write time (cp -p, rsync, an unpacked archive, a restored backup)
// still sets the change time, which no program can set back.
#include <winternl.h>

#include <cstring>

#include "platform/files/cabinets.hxx"

namespace platform {
namespace {

using QueryFullAttributes = NTSTATUS(NTAPI*)(POBJECT_ATTRIBUTES, PFILE_NETWORK_OPEN_INFORMATION);
using DosPathToNtPath = BOOLEAN(NTAPI*)(PCWSTR, PUNICODE_STRING, PCWSTR*, void*);
using FreeUnicodeString = void(NTAPI*)(PUNICODE_STRING);

struct NtFunctions {
    QueryFullAttributes query = nullptr;
    DosPathToNtPath to_nt = nullptr;
    FreeUnicodeString free_string = nullptr;
    NtFunctions() {
        HMODULE ntdll = GetModuleHandleA("ntdll.dll");
        if (!ntdll) return;
        query = reinterpret_cast<QueryFullAttributes>(
            reinterpret_cast<void*>(GetProcAddress(ntdll, "NtQueryFullAttributesFile")));
        to_nt = reinterpret_cast<DosPathToNtPath>(
            reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlDosPathNameToNtPathName_U")));
        free_string = reinterpret_cast<FreeUnicodeString>(
            reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlFreeUnicodeString")));
    }
    bool usable() const { return query && to_nt && free_string; }
};

const NtFunctions& nt() {
    static const NtFunctions functions;
    return functions;
}

ULONGLONG quad(LARGE_INTEGER value) { return static_cast<ULONGLONG>(value.QuadPart); }

// What GetFileAttributesExA gives, without the change time.
DWORD attributes_plain(const char* path, CabinetStamp* stamp) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path, GetFileExInfoStandard, &data)) return INVALID_FILE_ATTRIBUTES;
    if (stamp) {
        stamp->size = ULONGLONG{data.nFileSizeHigh} << 32 | data.nFileSizeLow;
        stamp->written = ULONGLONG{data.ftLastWriteTime.dwHighDateTime} << 32 | data.ftLastWriteTime.dwLowDateTime;
        stamp->changed = 0;
    }
    return data.dwFileAttributes;
}

}  // namespace

DWORD cabinet_file_stamp(const char* path, CabinetStamp* stamp) {
    const NtFunctions& f = nt();
    wchar_t wide[MAX_PATH];
    const UINT code_page = AreFileApisANSI() ? CP_ACP : CP_OEMCP;
    if (!f.usable() || !MultiByteToWideChar(code_page, 0, path, -1, wide, MAX_PATH)) return attributes_plain(path, stamp);
    UNICODE_STRING name{};
    if (!f.to_nt(wide, &name, nullptr, nullptr)) return INVALID_FILE_ATTRIBUTES;
    OBJECT_ATTRIBUTES object;
    InitializeObjectAttributes(&object, &name, OBJ_CASE_INSENSITIVE, nullptr, nullptr);
    FILE_NETWORK_OPEN_INFORMATION info{};
    const NTSTATUS status = f.query(&object, &info);
    f.free_string(&name);
    if (status < 0) return INVALID_FILE_ATTRIBUTES;
    if (stamp) {
        stamp->size = quad(info.EndOfFile);
        stamp->written = quad(info.LastWriteTime);
        stamp->changed = quad(info.ChangeTime);
    }
    return info.FileAttributes;
}

}  // namespace platform
