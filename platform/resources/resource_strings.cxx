// Numbered strings from the registered resource libraries and the language
// library, and the table of registered libraries. No lock: the table changes on
// the main thread only, while nothing looks strings up.
#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "appframe/memory.h"
#include "appframe/resources.h"
#include "platform/files/path_hooks.hxx"
#include "platform/platform_hooks.hxx"
#include "platform/resources/resources.hxx"

namespace platform {
namespace {

constexpr DWORD kAllocStringSize = 1024;
constexpr const char* kResourceLibraryExtension = ".fll";

// Registration appends; lookups run from the last entry to the first.
std::vector<HMODULE> g_libraries;

struct StringLookup {
    DWORD number;
    char* buffer;
    int size;
    int length;
};

bool has_string(HMODULE module, void* context) {
    auto& lookup = *static_cast<StringLookup*>(context);
    lookup.length = LoadStringA(module, lookup.number, lookup.buffer, lookup.size);
    return lookup.length > 0;
}

}  // namespace

HMODULE resource_library_search(bool (*ask)(HMODULE module, void* context), void* context) {
    for (auto it = g_libraries.rbegin(); it != g_libraries.rend(); ++it)
        if (ask(*it, context)) return *it;
    HMODULE language = language_module();
    return language && ask(language, context) ? language : nullptr;
}

void resource_file_table_free() { std::vector<HMODULE>().swap(g_libraries); }

}  // namespace platform

using namespace platform;

APPFRAME_API DWORD APPFRAME_CALL resource_string_get(DWORD number, char* buffer, DWORD size) {
    // The system's string loader treats a size of 0 differently from one system to the next.
    if (!buffer || size == 0) return 0;
    StringLookup lookup{number, buffer, static_cast<int>(std::min<DWORD>(size, INT_MAX)), 0};
    if (resource_library_search(has_string, &lookup)) return static_cast<DWORD>(lookup.length);
    buffer[0] = '\0';
    return 0;
}

APPFRAME_API DWORD APPFRAME_CALL resource_string_get_alloc(DWORD number, char** text) {
    if (!text) return 0;
    *text = nullptr;
    char buffer[kAllocStringSize];
    const DWORD length = resource_string_get(number, buffer, sizeof buffer);
    if (length == 0) return 0;
    memory_alloc(MEMORY_POOL_LIBRARY, length + 1, reinterpret_cast<void**>(text), 0);
    if (!*text) return 0;
    std::memcpy(*text, buffer, length + 1);
    return length;
}

APPFRAME_API DWORD APPFRAME_CALL resource_file_register(const char* name, HMODULE* module) {
    if (module) *module = nullptr;
    if (!name) return APPFRAME_FAIL;
    // The resource libraries' folder: the application folder and the folder's string.
    char folder[MAX_PATH];
    lstrcpynA(folder, application_folder().c_str(), MAX_PATH);
    const size_t used = std::strlen(folder);
    if (used + 1 < MAX_PATH) resource_string_get(kStringResourceFolder, folder + used, MAX_PATH - used);
    char path[MAX_PATH];
    file_path_make_n(path, "", folder, name, MAX_PATH);
    const size_t length = std::strlen(path);
    if (length + std::strlen(kResourceLibraryExtension) >= MAX_PATH) return APPFRAME_FAIL;
    std::strcpy(path + length, kResourceLibraryExtension);
    HMODULE loaded = LoadLibraryA(path);
    if (!loaded) return APPFRAME_FAIL;
    g_libraries.push_back(loaded);
    if (module) *module = loaded;
    return APPFRAME_OK;
}

APPFRAME_API DWORD APPFRAME_CALL resource_file_register_self(HMODULE module, HMODULE* registered) {
    if (registered) *registered = nullptr;
    // A null handle would make every lookup search the host program first.
    if (!module) return APPFRAME_FAIL;
    g_libraries.push_back(module);
    if (registered) *registered = module;
    return APPFRAME_OK;
}

APPFRAME_API DWORD APPFRAME_CALL resource_file_unregister(HMODULE module) {
    auto it = std::find(g_libraries.rbegin(), g_libraries.rend(), module);
    if (!module || it == g_libraries.rend()) return APPFRAME_FAIL;
    g_libraries.erase(std::next(it).base());
    return APPFRAME_OK;
}
