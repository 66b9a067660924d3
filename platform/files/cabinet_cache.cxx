// The cabinets in use: finding the cabinet a path leads through, the list of
// opened cabinets with their indexes and its ageing, and the registration of
// this layer with the file functions.
#include <cstring>
#include <list>

#include "appframe/paths.h"
#include "platform/files/cabinet_folders.hxx"
#include "platform/files/cabinet_hooks.hxx"
#include "platform/files/cabinets.hxx"
#include "platform/files/file_system.hxx"

namespace platform {
namespace {

constexpr DWORD kIdleMilliseconds = 300000;
constexpr DWORD kMostCabinets = 1000;

CriticalSection g_lock;
std::list<std::shared_ptr<CabinetNode>> g_nodes;  // most recently used first
DWORD g_index_reads = 0;

bool is_separator(char c) { return c == '\\' || c == '/'; }

// cabinet = the first length characters of path plus ".CAB"; false when it does not fit.
bool cabinet_name(char* cabinet, const char* path, size_t length) {
    if (length + 5 > MAX_PATH) return false;
    std::memcpy(cabinet, path, length);
    std::memcpy(cabinet + length, ".CAB", 5);
    return true;
}

// The attributes of a cabinet path, asked for as the caller spelt it or with a
// lower-case ".cab" (the case the file system ignores): Wine finds a name spelt
// as on disk at once, and any other only by walking the folder's names.
// The file's stamp comes with them, in the same call.
DWORD attributes_as_spelt(const char* cabinet, const char* spelt_extension, CabinetStamp* stamp) {
    char probe[MAX_PATH];
    const size_t length = std::strlen(cabinet);
    std::memcpy(probe, cabinet, length + 1);
    std::memcpy(probe + length - 3, spelt_extension, 3);
    return cabinet_file_stamp(probe, stamp);
}

bool is_file(const char* cabinet, const char* spelt_extension, CabinetStamp* stamp) {
    const DWORD attributes = attributes_as_spelt(cabinet, spelt_extension, stamp);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The path as the file system spells the file's own name, for opening it.
void spelt_on_disk(const char* path, char* file) {
    std::strcpy(file, path);
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(path, &found);
    if (search == INVALID_HANDLE_VALUE) return;
    FindClose(search);
    char* name = file;
    for (char* p = file; *p; ++p)
        if (is_separator(*p)) name = p + 1;
    if (static_cast<size_t>(name - file) + std::strlen(found.cFileName) < MAX_PATH) std::strcpy(name, found.cFileName);
}

bool set_inner(char* inner, const char* text) {
    const size_t length = std::strlen(text);
    if (length >= MAX_PATH) return false;
    std::memcpy(inner, text, length + 1);
    return true;
}

}  // namespace

bool split_cabinet_path(const char* path, char* cabinet, char* inner, CabinetStamp* stamp) {
    if (!path) return false;
    long last_dot = -1, last_separator = -1;
    const long length = static_cast<long>(std::strlen(path));
    for (long i = 0; i < length; ++i) {
        if (is_separator(path[i])) last_separator = i;
        if (path[i] != '.') continue;
        last_dot = i;
        // Only a whole ".cab" part names a cabinet ("x.cabinet\..." does not).
        const char after = i + 4 <= length ? path[i + 4] : '\0';
        if (_strnicmp(path + i + 1, "cab", 3) != 0 || (after != '\0' && !is_separator(after))) continue;
        if (!cabinet_name(cabinet, path, i)) return false;
        const DWORD attributes = attributes_as_spelt(cabinet, path + i + 1, stamp);
        if (attributes == INVALID_FILE_ATTRIBUTES) return false;
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) continue;  // a folder named like a cabinet
        return set_inner(inner, after ? path + i + 5 : "");
    }
    if (last_dot > last_separator) {  // the last part has an extension: a member of the folder's cabinet
        if (last_separator <= 0 || !cabinet_name(cabinet, path, last_separator)) return false;
        return is_file(cabinet, "cab", stamp) && set_inner(inner, path + last_separator + 1);
    }
    return cabinet_name(cabinet, path, length) && is_file(cabinet, "cab", stamp) && set_inner(inner, "");
}

// A node of the file as it now is, its index read.
static std::shared_ptr<CabinetNode> make_node(const char* qualified, const CabinetStamp& stamp, DWORD now) {
    static DWORD serials = 0;
    auto node = std::make_shared<CabinetNode>();
    node->last_use = now;
    node->serial = ++serials;
    node->stamp = stamp;
    std::strcpy(node->path, qualified);
    spelt_on_disk(qualified, node->file);
    ++g_index_reads;
    // An unusable file stays listed with no files, so that it is not read again until it ages out or changes.
    cabinet_index_read(*node);
    return node;
}

std::shared_ptr<CabinetNode> cabinet_lookup(const char* path, char* inner) {
    char cabinet[MAX_PATH], qualified[MAX_PATH];
    CabinetStamp stamp;
    if (!split_cabinet_path(path, cabinet, inner, &stamp)) return nullptr;
    if (file_path_qualify(qualified, MAX_PATH, cabinet, FILETYPE_NONE) != 0) return nullptr;
    const DWORD now = file_clock_now();
    DWORD stale = 0;  // the serial of a node whose file was written since
    std::shared_ptr<CabinetNode> node;
    {
        CriticalSectionLock hold(g_lock);
        for (auto it = g_nodes.begin(); it != g_nodes.end(); ++it) {
            if (_stricmp((*it)->path, qualified) != 0) continue;
            if ((*it)->stamp == stamp) {
                (*it)->last_use = now;
                g_nodes.splice(g_nodes.begin(), g_nodes, it);
                return g_nodes.front();
            }
            // Written since its index was read: the index and the folder bytes
            // kept are another file's. A holder of the old node keeps it whole.
            stale = (*it)->serial;
            g_nodes.erase(it);
            break;
        }
        node = make_node(qualified, stamp, now);
        g_nodes.push_front(node);
    }
    if (stale) {
        CriticalSectionLock hold(cabinet_extraction_lock());
        folder_cache_forget(stale);
    }
    return node;
}

bool cabinet_of(const char* path, char* cabinet) {
    char inner[MAX_PATH];
    return split_cabinet_path(path, cabinet, inner, nullptr);
}

CriticalSection& cabinet_list_lock() { return g_lock; }

DWORD cabinet_cache_count() {
    CriticalSectionLock hold(g_lock);
    return static_cast<DWORD>(g_nodes.size());
}

DWORD cabinet_index_reads() {
    CriticalSectionLock hold(g_lock);
    return g_index_reads;
}

// A node still held by a search outlives its place in the list.
void cabinet_cache_age(DWORD now) {
    {
        CriticalSectionLock hold(cabinet_extraction_lock());
        folder_cache_age(now);
    }
    CriticalSectionLock hold(g_lock);
    DWORD place = 0;
    for (auto it = g_nodes.begin(); it != g_nodes.end();) {
        const bool drop = ++place > kMostCabinets || now - (*it)->last_use > kIdleMilliseconds;
        it = drop ? g_nodes.erase(it) : std::next(it);
    }
}

void cabinet_system_init() { cabinet_member_context_create(); }

void cabinet_system_shutdown() {
    {
        CriticalSectionLock hold(g_lock);
        g_nodes.clear();
    }
    {
        CriticalSectionLock hold(cabinet_extraction_lock());
        folder_cache_clear();
    }
    cabinet_member_context_destroy();
}

namespace {

const CabinetFileSystem kCabinetLayer = {cabinet_system_init, cabinet_system_shutdown, cabinet_file_open,
                                         cabinet_file_attributes, cabinet_file_copy, cabinet_find_first,
                                         cabinet_find_next, cabinet_find_close, cabinet_cache_age,
                                         cabinet_of};

struct Registration {
    Registration() { cabinet_file_system_register(); }
} g_registration;

}  // namespace

void cabinet_file_system_register() { set_cabinet_file_system(&kCabinetLayer); }

}  // namespace platform
