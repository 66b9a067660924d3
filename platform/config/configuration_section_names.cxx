// Names of indexed sections: "name.0", "name.1", ... (indexes printed signed).
#include <cstdio>
#include <cstring>

#include "appframe/configuration.h"
#include "appframe/memory.h"

APPFRAME_API char* APPFRAME_CALL construct_section_name(const char* name, int index) {
    if (!name) return nullptr;
    char suffix[100];
    std::snprintf(suffix, sizeof suffix, ".%d", index);
    const size_t name_length = std::strlen(name);
    const size_t suffix_length = std::strlen(suffix);
    char* joined = nullptr;
    memory_alloc(MEMORY_POOL_LIBRARY, static_cast<DWORD>(name_length + suffix_length + 1),
                 reinterpret_cast<void**>(&joined), 0);
    if (!joined) return nullptr;
    std::memcpy(joined, name, name_length);
    std::memcpy(joined + name_length, suffix, suffix_length + 1);
    return joined;
}

APPFRAME_API void APPFRAME_CALL construct_section_name_1(const char* name, int index, char* buffer, DWORD size) {
    if (buffer && size) std::snprintf(buffer, size, "%s.%d", name ? name : "", index);
}

APPFRAME_API void APPFRAME_CALL construct_section_name_2(const char* name, int index, int second, char* buffer,
                                                         DWORD size) {
    if (buffer && size) std::snprintf(buffer, size, "%s.%d.%d", name ? name : "", index, second);
}
