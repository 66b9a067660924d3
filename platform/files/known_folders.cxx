// Known folders with the product's own sub-folders, cached by folder id.
#include <windows.h>
#include <shlobj.h>
#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/config/command_line.hxx"
#include "platform/files/path_hooks.hxx"
#include "platform/files/paths.hxx"
#include "platform/threads/critical_section.hxx"

namespace platform {
namespace {

constexpr DWORD kBaseSize = 1040;
constexpr DWORD kPartStringSize = 256;
// With these flags no product sub-folder is added (the value of KF_FLAG_CREATE).
constexpr DWORD kFlagsWithoutProductFolders = 0x8000;
constexpr DWORD kStringProductFolder = 36864;
constexpr DWORD kStringTemporaryFolder = 36896;
constexpr const char* kConfigurationSubFolder = "Kestrom\\Velatrix v3";

constexpr GUID kRoamingAppData = {0x3EB685DB, 0x65F9, 0x4CF6, {0xA0, 0x3A, 0xE3, 0xEF, 0x65, 0x72, 0x9F, 0x3D}};
constexpr GUID kLocalAppData = {0xF1B32785, 0x6FBA, 0x4FCF, {0x9D, 0x55, 0x7B, 0x8E, 0x7F, 0x15, 0x70, 0x91}};
constexpr GUID kProgramData = {0x62AB5D82, 0xFDC1, 0x4DC3, {0xA9, 0xDD, 0x07, 0x0D, 0x1D, 0x49, 0x5D, 0x97}};
constexpr GUID kDocuments = {0xFDD39AD0, 0x238F, 0x46AF, {0xAD, 0xB4, 0x6C, 0x85, 0x48, 0x03, 0x69, 0xC7}};
constexpr GUID kPictures = {0x18989B1D, 0x99B5, 0x455B, {0x84, 0x1C, 0xAB, 0x7C, 0x74, 0xE4, 0xDD, 0xFC}};
constexpr GUID kVideos = {0x33E28130, 0x4E1E, 0x4676, {0x83, 0x5A, 0x98, 0x39, 0x5C, 0x3B, 0xC3, 0xBB}};

bool same_id(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }
bool is_configuration_folder(const GUID& id) {
    return same_id(id, kRoamingAppData) || same_id(id, kLocalAppData) || same_id(id, kProgramData);
}
bool is_media_folder(const GUID& id) {
    return same_id(id, kDocuments) || same_id(id, kPictures) || same_id(id, kVideos);
}

struct KnownFolderEntry {
    GUID id;
    char path[MAX_PATH];
};
bool entry_before(const KnownFolderEntry& entry, const GUID& id) {
    return std::memcmp(&entry.id, &id, sizeof(GUID)) < 0;
}

CriticalSection& cache_lock() {
    static CriticalSection lock;
    return lock;
}
std::vector<KnownFolderEntry>& known_folder_path_cache() {
    static std::vector<KnownFolderEntry> cache;
    return cache;
}

// Caller holds the lock.
KnownFolderEntry* cache_find(const GUID& id) {
    std::vector<KnownFolderEntry>& cache = known_folder_path_cache();
    auto place = std::lower_bound(cache.begin(), cache.end(), id, entry_before);
    return place != cache.end() && same_id(place->id, id) ? &*place : nullptr;
}

// Copies the cached base path out; false when the folder is not cached.
bool cached_base(const GUID& id, char* base) {
    CriticalSectionLock guard(cache_lock());
    const KnownFolderEntry* entry = cache_find(id);
    if (entry) lstrcpynA(base, entry->path, kBaseSize);
    return entry != nullptr;
}

// The first base path stored for an id stays: every later call gets it.
void cache_store(const GUID& id, const char* base) {
    CriticalSectionLock guard(cache_lock());
    if (cache_find(id)) return;
    KnownFolderEntry entry{id, {}};
    lstrcpynA(entry.path, base, MAX_PATH);
    std::vector<KnownFolderEntry>& cache = known_folder_path_cache();
    cache.insert(std::lower_bound(cache.begin(), cache.end(), id, entry_before), entry);
}

bool system_folder(const GUID& id, char* base) {
    PWSTR wide = nullptr;
    HRESULT hr = SHGetKnownFolderPath(id, KF_FLAG_CREATE, nullptr, &wide);
    size_t converted = 0;
    bool ok = SUCCEEDED(hr) && wide && wcstombs_s(&converted, base, kBaseSize, wide, _TRUNCATE) == 0;
    CoTaskMemFree(wide);
    return ok;
}

void join_part(char* path, const char* part) {
    if (!*part) return;
    path_strip_trailing_backslash(path);
    path_append_part(path, kBaseSize, part);
}

// The base path of a folder id before caching; false when the system cannot give it.
bool resolve_base(const GUID& id, DWORD flags, char* base) {
    if (same_id(id, FOLDERID_ApplicationFolder)) {
        lstrcpynA(base, application_folder().c_str(), kBaseSize);
        return base[0] != '\0';
    }
    bool configuration = is_configuration_folder(id);
    bool redirected = configuration && command_line_string_get(kSwitchCfgDir, base, kBaseSize) == 0;
    if (!redirected && !system_folder(id, base)) return false;
    if (flags == kFlagsWithoutProductFolders) return true;
    if (is_media_folder(id)) {
        char product[kPartStringSize];
        path_resource_string(kStringProductFolder, product, sizeof product);
        join_part(base, product);
    } else if (configuration && !redirected) {
        join_part(base, kConfigurationSubFolder);
    }
    return true;
}

}  // namespace
}  // namespace platform

using namespace platform;

APPFRAME_API DWORD APPFRAME_CALL file_shell_path_make(REFGUID folder, DWORD flags, char* output, DWORD size,
                                                      const char* sub_path, const char* file_name) {
    if (!output || size == 0) return APPFRAME_FAIL;
    char path[kBaseSize];
    if (!cached_base(folder, path)) {
        if (!resolve_base(folder, flags, path)) return APPFRAME_FAIL;
        cache_store(folder, path);
        cached_base(folder, path);  // another thread may have stored it first
    }
    char scratch[kPartStringSize];
    const char* sub = path_part_text(sub_path, scratch, sizeof scratch);
    if (*sub) {
        join_part(path, sub);
        path_strip_trailing_backslash(path);
    }
    if (directory_exist(path) != 0) directory_create_recursive(path);
    const char* name = path_part_text(file_name, scratch, sizeof scratch);
    if (file_is_full_path(name)) lstrcpynA(path, name, kBaseSize);
    else join_part(path, name);
    lstrcpynA(output, path, static_cast<int>(size));
    return 0;
}

APPFRAME_API DWORD APPFRAME_CALL file_shell_path_make_temp(DWORD, char* output, DWORD size, const char* sub_path,
                                                           const char* file_name) {
    char sub[MAX_PATH];
    path_resource_string(kStringTemporaryFolder, sub, sizeof sub);
    char scratch[kPartStringSize];
    const char* caller = path_part_text(sub_path, scratch, sizeof scratch);
    if (*caller) {
        size_t used = std::strlen(sub);
        if (used + 1 < sizeof sub) {
            sub[used] = '/';
            lstrcpynA(sub + used + 1, caller, static_cast<int>(sizeof sub - used - 1));
        }
    }
    return file_shell_path_make(kRoamingAppData, 0, output, size, sub, file_name);
}
