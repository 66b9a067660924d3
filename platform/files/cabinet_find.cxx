// Folder searches inside a cabinet: the members directly in one folder of the
// cabinet whose name and extension match the pattern.
#include <shlwapi.h>

#include <cstdlib>
#include <cstring>

#include "platform/files/cabinet_library.hxx"
#include "platform/files/cabinets.hxx"

namespace platform {
namespace {

constexpr DWORD kSearchTag = 0x48435243;  // marks a live search object

struct CabinetSearch {
    DWORD tag = kSearchTag;
    std::shared_ptr<CabinetNode> node;  // keeps the index alive should ageing drop the node
    DWORD examined = 0;
    DWORD entry = 0;
    char folder[MAX_PATH] = {}, name[MAX_PATH] = {}, extension[MAX_PATH] = {};
};

struct NameParts {
    char folder[MAX_PATH] = {}, name[MAX_PATH] = {}, extension[MAX_PATH] = {};
};

bool split(const char* path, NameParts& parts) {
    return _splitpath_s(path, nullptr, 0, parts.folder, MAX_PATH, parts.name, MAX_PATH, parts.extension,
                        MAX_PATH) == 0;
}

bool matches(const CabinetSearch& search, const char* stored) {
    NameParts parts;
    if (!split(stored, parts) || _stricmp(parts.folder, search.folder) != 0) return false;
    if (search.extension[1] != '*' && _stricmp(parts.extension, search.extension) != 0) return false;
    // The name part follows the same wildcard rules as a search on disk.
    return std::strcmp(search.name, "*") == 0 || PathMatchSpecA(parts.name, search.name);
}

void fill(const CabinetEntry& entry, WIN32_FIND_DATAA* record) {
    std::memset(record, 0, sizeof *record);
    record->dwFileAttributes = kMemberAttributes;
    lstrcpynA(record->cFileName, entry.name, MAX_PATH);
    record->nFileSizeLow = entry.size;
    record->ftLastWriteTime = cabinet_dos_time_to_utc(entry.date, entry.time);
}

// Moves on to the next matching entry and fills the record; false at the end.
bool advance(CabinetSearch& search, WIN32_FIND_DATAA* record) {
    CriticalSectionLock hold(cabinet_list_lock());
    const CabinetNode& node = *search.node;
    while (search.examined < node.file_count) {
        const DWORD at = search.examined == 0 ? node.first_file : cabinet_entry_next(node, search.entry);
        search.entry = at;
        ++search.examined;
        const CabinetEntry entry = cabinet_entry_at(node, at);
        if (!matches(search, entry.name)) continue;
        fill(entry, record);
        return true;
    }
    return false;
}

CabinetSearch* live(void* handle) {
    auto* search = static_cast<CabinetSearch*>(handle);
    return handle && handle != INVALID_HANDLE_VALUE && search->tag == kSearchTag ? search : nullptr;
}

}  // namespace

void* cabinet_find_first(const char* pattern, WIN32_FIND_DATAA* record) {
    char inner[MAX_PATH];
    std::shared_ptr<CabinetNode> node = cabinet_lookup(pattern, inner);
    if (!node || !record) return nullptr;
    auto* search = new CabinetSearch;
    search->node = node;
    NameParts parts;
    if (split(inner, parts)) {
        std::memcpy(search->folder, parts.folder, MAX_PATH);
        std::memcpy(search->name, parts.name, MAX_PATH);
        std::memcpy(search->extension, parts.extension, MAX_PATH);
        if (advance(*search, record)) return search;
    }
    delete search;
    return nullptr;
}

bool cabinet_find_next(void* handle, WIN32_FIND_DATAA* record) {
    CabinetSearch* search = live(handle);
    return search && record && advance(*search, record);
}

void cabinet_find_close(void* handle) {
    CabinetSearch* search = live(handle);
    if (!search) return;
    search->tag = 0;
    delete search;
}

}  // namespace platform
