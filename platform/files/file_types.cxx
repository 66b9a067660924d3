// File types: the built-in extension table and the extensions registered at run time.
#include <cstring>
#include <string.h>
#include <vector>

#include "appframe/memory.h"
#include "platform/files/paths.hxx"
#include "platform/threads/critical_section.hxx"

namespace platform {
namespace {

constexpr int kBuiltInCount = 79;

// Lower case with the leading dot, one 8-byte field each; row 0 is empty.
constexpr char kBuiltIn[kBuiltInCount][8] = {
    "",     ".bgl",  ".stn", ".mod", ".r8",  ".r81",  ".r82",  ".0",    ".1",   ".pal",    ".haz", ".pcx",
    ".bmp", ".pix",  ".vis", ".air", ".gau", ".icn",  ".bin",  ".wav",  ".mdl", ".dll",    ".qv6", ".bnd",
    ".ndl", ".pnl",  ".adv", ".sim", ".log", ".vid",  ".tmp",  ".txr",  ".les", ".chl",    ".drv", ".sc1",
    ".cfg", ".mis",  ".qcb", ".flt", ".cmg", ".txt",  ".pln",  ".dp",   ".cdp", ".dyn",    ".wx",  ".fx",
    ".gsl", ".abl",  ".qvr", ".xml", ".cab", ".zip",  ".dat",  ".mip",  ".pdf", ".brf",    ".htm", ".wt",
    ".wtb", ".cld",  ".anim", ".xmlx", ".rwd", ".dds", ".qvsave", ".spb", ".jpg", ".png", ".vi",  ".fxml",
    ".ogrp", ".pnl", ".ttf", ".gvp", ".css", ".swf", ".sxml",
};

// The registered texts are never moved or freed while the library runs, so the
// pointers that get_file_extension hands out stay valid on any thread.
CriticalSection& types_lock() {
    static CriticalSection lock;
    return lock;
}
std::vector<char*>& registered() {
    static std::vector<char*> list;
    return list;
}

// Caller holds the lock.
int find_locked(const char* extension) {
    for (int i = 0; i < kBuiltInCount; ++i)
        if (_stricmp(extension, kBuiltIn[i]) == 0) return i;
    const std::vector<char*>& list = registered();
    for (size_t i = 0; i < list.size(); ++i)
        if (_stricmp(extension, list[i]) == 0) return kFirstRegisteredFileType + static_cast<int>(i);
    return -1;
}

}  // namespace

DWORD file_type_find(char* extension, FILETYPE* type) {
    if (!extension) return APPFRAME_FAIL;
    _strupr_s(extension, std::strlen(extension) + 1);
    CriticalSectionLock guard(types_lock());
    int found = find_locked(extension);
    if (found < 0) return APPFRAME_FAIL;
    if (type) *type = found;
    return 0;
}

void file_types_free() {
    CriticalSectionLock guard(types_lock());
    for (char*& text : registered()) memory_free(reinterpret_cast<void**>(&text));
    std::vector<char*>().swap(registered());
}

DWORD file_name_add_extension(char* buffer, const char* name, FILETYPE type) {
    if (!buffer || !name) return APPFRAME_FAIL;
    const char* extension = get_file_extension(type);
    size_t name_length = std::strlen(name), extension_length = std::strlen(extension);
    bool has_it = name_length > extension_length &&
                  _stricmp(name + name_length - extension_length, extension) == 0;
    if (has_it) extension_length = 0;
    if (name_length + extension_length >= MAX_PATH) return APPFRAME_FAIL;
    std::memcpy(buffer, name, name_length);
    std::memcpy(buffer + name_length, extension, extension_length);
    buffer[name_length + extension_length] = '\0';
    return 0;
}

}  // namespace platform

APPFRAME_API DWORD APPFRAME_CALL file_type_register(char* extension, FILETYPE* type) {
    if (!extension || !type) return APPFRAME_FAIL;
    _strupr_s(extension, std::strlen(extension) + 1);
    platform::CriticalSectionLock guard(platform::types_lock());
    int found = platform::find_locked(extension);
    if (found < 0) {
        std::vector<char*>& list = platform::registered();
        size_t bytes = std::strlen(extension) + 1;
        void* copy = nullptr;
        memory_alloc(MEMORY_POOL_LIBRARY, static_cast<DWORD>(bytes), &copy, 0);
        std::memcpy(copy, extension, bytes);
        list.push_back(static_cast<char*>(copy));
        found = platform::kFirstRegisteredFileType + static_cast<int>(list.size() - 1);
    }
    *type = found;
    return 0;
}

APPFRAME_API const char* APPFRAME_CALL get_file_extension(FILETYPE type) {
    if (type >= 0 && type < platform::kBuiltInCount) return platform::kBuiltIn[type];
    platform::CriticalSectionLock guard(platform::types_lock());
    const std::vector<char*>& list = platform::registered();
    if (type >= platform::kFirstRegisteredFileType &&
        static_cast<size_t>(type - platform::kFirstRegisteredFileType) < list.size())
        return list[type - platform::kFirstRegisteredFileType];
    return "";
}

APPFRAME_API DWORD APPFRAME_CALL find_file_extension(FILETYPE type, char* output, DWORD size) {
    if (!output || size == 0) return APPFRAME_FAIL;
    lstrcpynA(output, get_file_extension(type), static_cast<int>(size));
    return 0;
}
