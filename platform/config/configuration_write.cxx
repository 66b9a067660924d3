// The configuration writers: values go straight to the file through the
// system's profile functions, after the file's cached document was dropped.
#include <cstdio>
#include <cstring>

#include "appframe/configuration.h"
#include "appframe/memory.h"
#include "platform/config/configuration.hxx"

using namespace platform;

namespace {

constexpr DWORD kArrayTextSize = 1024;
// Room for any "%f" of a double (the largest has 309 integer digits).
constexpr DWORD kNumberTextSize = 400;

// The flush form of the profile write: the system writes out its cached copy of the file.
BOOL flush_system_copy(const char* full_name) {
    return WritePrivateProfileStringA(nullptr, nullptr, nullptr, full_name);
}

// One profile write; a read-only file gets one more attempt with the attribute
// cleared for the moment, and keeps it afterwards.
bool write_profile(const char* section, const char* key, const char* value, const char* full_name) {
    if (WritePrivateProfileStringA(section, key, value, full_name)) return true;
    const DWORD attributes = GetFileAttributesA(full_name);
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_READONLY)) return false;
    flush_system_copy(full_name);
    SetFileAttributesA(full_name, attributes & ~FILE_ATTRIBUTE_READONLY);
    flush_system_copy(full_name);
    const bool written = WritePrivateProfileStringA(section, key, value, full_name) != FALSE;
    flush_system_copy(full_name);
    SetFileAttributesA(full_name, attributes | FILE_ATTRIBUTE_READONLY);
    flush_system_copy(full_name);
    return written;
}

// The lock is held from dropping the document until the file is written, so that
// no reader can cache the old contents again in between.
DWORD write_full_name(const char* section, const char* key, const char* value, const char* full_name) {
    CriticalSectionLock guard(configuration_lock());
    settings_cache_drop(full_name, FILETYPE_NONE);
    return write_profile(section, key, value, full_name) ? APPFRAME_OK : APPFRAME_FAIL;
}

void format_int(char* text, DWORD value) { std::snprintf(text, kNumberTextSize, "%d", static_cast<int>(value)); }
void format_double(char* text, double value) { std::snprintf(text, kNumberTextSize, "%f", value); }

// The values formatted one by one and joined with "," in a memory-manager block,
// cut at 1023 characters; then written.
template <typename T, typename Format, typename Write>
DWORD write_array(const T* values, DWORD count, Format format, Write write) {
    if (!values && count) return APPFRAME_FAIL;
    char* text = nullptr;
    memory_alloc(MEMORY_POOL_LIBRARY, kArrayTextSize, reinterpret_cast<void**>(&text), 0);
    if (!text) return APPFRAME_FAIL;
    DWORD used = 0;
    text[0] = '\0';
    for (DWORD i = 0; i < count && used + 1 < kArrayTextSize; ++i) {
        char item[kNumberTextSize];
        format(item, values[i]);
        if (i) text[used++] = ',';
        lstrcpynA(text + used, item, static_cast<int>(kArrayTextSize - used));
        used += static_cast<DWORD>(std::strlen(text + used));
    }
    text[used] = '\0';
    DWORD result = write(text);
    memory_free(reinterpret_cast<void**>(&text));
    return result;
}

}  // namespace

namespace platform {

DWORD settings_write(const char* section, const char* key, const char* value, const char* file, FILETYPE type) {
    if (type == kFileTypeFlight) return APPFRAME_FAIL;
    char full_name[MAX_PATH];
    if (!configuration_full_name(file, type, full_name)) return APPFRAME_FAIL;
    return write_full_name(section, key, value, full_name);
}

DWORD settings_file_write(const char* section, const char* key, const char* value) {
    char full_name[MAX_PATH];
    // Without a settings file path the system would pick a file of its own.
    if (!settings_file_path(full_name)) return APPFRAME_FAIL;
    return write_full_name(section, key, value, full_name);
}

}  // namespace platform

// A value without its section or key would delete a whole section, or more.
#define REQUIRE_SECTION_AND_KEY \
    if (!section || !key) return APPFRAME_FAIL

APPFRAME_API DWORD APPFRAME_CALL configuration_int_set_private(const char* section, const char* key, DWORD value,
                                                               const char* file, FILETYPE type) {
    REQUIRE_SECTION_AND_KEY;
    char text[kNumberTextSize];
    format_int(text, value);
    return settings_write(section, key, text, file, type);
}

APPFRAME_API DWORD APPFRAME_CALL configuration_int_set(const char* section, const char* key, DWORD value) {
    REQUIRE_SECTION_AND_KEY;
    char text[kNumberTextSize];
    format_int(text, value);
    return settings_file_write(section, key, text);
}

APPFRAME_API DWORD APPFRAME_CALL configuration_int_set_16(const char* section, const char* key, WORD value) {
    return configuration_int_set(section, key, value);
}

APPFRAME_API DWORD APPFRAME_CALL configuration_int_set_8(const char* section, const char* key, BYTE value) {
    return configuration_int_set(section, key, value);
}

APPFRAME_API DWORD APPFRAME_CALL configuration_float_set_private(const char* section, const char* key,
                                                                 double value, const char* file, FILETYPE type) {
    REQUIRE_SECTION_AND_KEY;
    char text[kNumberTextSize];
    format_double(text, value);
    return settings_write(section, key, text, file, type);
}

APPFRAME_API DWORD APPFRAME_CALL configuration_float_set(const char* section, const char* key, double value) {
    REQUIRE_SECTION_AND_KEY;
    char text[kNumberTextSize];
    format_double(text, value);
    return settings_file_write(section, key, text);
}

APPFRAME_API DWORD APPFRAME_CALL configuration_string_set_private(const char* section, const char* key,
                                                                  const char* text, const char* file,
                                                                  FILETYPE type) {
    REQUIRE_SECTION_AND_KEY;
    return settings_write(section, key, text, file, type);
}

APPFRAME_API DWORD APPFRAME_CALL configuration_string_set(const char* section, const char* key, const char* text) {
    REQUIRE_SECTION_AND_KEY;
    return settings_file_write(section, key, text);
}

APPFRAME_API DWORD APPFRAME_CALL configuration_int_array_set_private(const char* section, const char* key,
                                                                     const DWORD* values, DWORD count,
                                                                     const char* file, FILETYPE type) {
    REQUIRE_SECTION_AND_KEY;
    return write_array(values, count, format_int,
                       [&](const char* text) { return settings_write(section, key, text, file, type); });
}

APPFRAME_API DWORD APPFRAME_CALL configuration_int_array_set(const char* section, const char* key,
                                                             const DWORD* values, DWORD count) {
    REQUIRE_SECTION_AND_KEY;
    return write_array(values, count, format_int,
                       [&](const char* text) { return settings_file_write(section, key, text); });
}

APPFRAME_API DWORD APPFRAME_CALL configuration_float_array_set_private(const char* section, const char* key,
                                                                       const double* values, DWORD count,
                                                                       const char* file, FILETYPE type) {
    REQUIRE_SECTION_AND_KEY;
    return write_array(values, count, format_double,
                       [&](const char* text) { return settings_write(section, key, text, file, type); });
}

APPFRAME_API DWORD APPFRAME_CALL configuration_float_array_set(const char* section, const char* key,
                                                               const double* values, DWORD count) {
    REQUIRE_SECTION_AND_KEY;
    return write_array(values, count, format_double,
                       [&](const char* text) { return settings_file_write(section, key, text); });
}

APPFRAME_API DWORD APPFRAME_CALL configuration_section_clear_private(const char* section, const char* file,
                                                                     FILETYPE type) {
    // A null section as well would be the flush form of the profile write.
    if (!section) return APPFRAME_FAIL;
    return settings_write(section, nullptr, nullptr, file, type);
}

APPFRAME_API DWORD APPFRAME_CALL configuration_section_clear(const char* section) {
    if (!section) return APPFRAME_FAIL;
    return settings_file_write(section, nullptr, nullptr);
}

APPFRAME_API DWORD APPFRAME_CALL configuration_flush(const char* file, FILETYPE type) {
    char full_name[MAX_PATH];
    if (!configuration_full_name(file, type, full_name)) return APPFRAME_FAIL;
    CriticalSectionLock guard(configuration_lock());
    settings_cache_drop(full_name, FILETYPE_NONE);
    // Some systems answer the flush form with FALSE although their writes are
    // immediate; what counts is that the file's written contents are on disk.
    if (flush_system_copy(full_name)) return APPFRAME_OK;
    return GetFileAttributesA(full_name) != INVALID_FILE_ATTRIBUTES ? APPFRAME_OK : APPFRAME_FAIL;
}
