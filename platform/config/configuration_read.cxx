// The configuration readers. Each holds the configuration lock for its whole run
// and reads from the file's cached document; an absent key leaves the caller's
// value untouched.
#include <cstdlib>
#include <cstring>

#include "appframe/configuration.h"
#include "platform/config/configuration.hxx"
#include "platform/config/ini_value_rules.hxx"

using namespace platform;

namespace {

constexpr DWORD kValueSize = 1024;

// The key's text as written into a kValueSize buffer; false when it delivers nothing.
bool read_value(const char* section, const char* key, const char* file, FILETYPE type, char* text) {
    IniFile* document = settings_cache_get(file, type);
    text[0] = '\0';
    if (document) document->GetString(section, key, text, kValueSize);
    return text[0] != '\0';
}

// Stores exactly count values read one after another from the text, each followed
// by any commas and blanks; once the text runs out or holds no number, zeros.
template <typename T, typename Parse>
DWORD read_array(const char* section, const char* key, T* values, DWORD count, const char* file, FILETYPE type,
                 Parse parse) {
    if (!section || !key || !values || count == 0) return APPFRAME_FAIL;
    CriticalSectionLock guard(configuration_lock());
    char text[kValueSize];
    if (!read_value(section, key, file, type, text)) return APPFRAME_OK;
    char* p = text;
    bool more = true;
    for (DWORD i = 0; i < count; ++i) {
        T value = 0;
        if (more) {
            char* end = p;
            value = parse(p, &end);
            if (end == p) {
                more = false;
                value = 0;
            } else {
                p = end + std::strspn(end, ", \t");
            }
        }
        values[i] = value;
    }
    return APPFRAME_OK;
}

// A yes/no question to the file's document; 0 for a null argument.
template <typename Ask>
BOOL ask_document(const char* file, FILETYPE type, Ask ask) {
    CriticalSectionLock guard(configuration_lock());
    IniFile* document = settings_cache_get(file, type);
    return document && ask(*document) ? TRUE : FALSE;
}

}  // namespace

APPFRAME_API DWORD APPFRAME_CALL configuration_int_get_private(const char* section, const char* key, DWORD* value,
                                                               const char* file, FILETYPE type) {
    if (!section || !key || !value) return APPFRAME_FAIL;
    CriticalSectionLock guard(configuration_lock());
    char text[kValueSize];
    if (read_value(section, key, file, type, text)) *value = static_cast<DWORD>(std::atoi(text));
    return APPFRAME_OK;
}

APPFRAME_API DWORD APPFRAME_CALL configuration_int_get(const char* section, const char* key, DWORD* value) {
    return configuration_int_get_private(section, key, value, nullptr, FILETYPE_NONE);
}

APPFRAME_API DWORD APPFRAME_CALL configuration_int_get_16(const char* section, const char* key, WORD* value) {
    if (!value) return APPFRAME_FAIL;
    DWORD wide = *value;
    DWORD result = configuration_int_get(section, key, &wide);
    if (result == APPFRAME_OK) *value = static_cast<WORD>(wide);
    return result;
}

APPFRAME_API DWORD APPFRAME_CALL configuration_int_get_8(const char* section, const char* key, BYTE* value) {
    if (!value) return APPFRAME_FAIL;
    DWORD wide = *value;
    DWORD result = configuration_int_get(section, key, &wide);
    if (result == APPFRAME_OK) *value = static_cast<BYTE>(wide);
    return result;
}

APPFRAME_API DWORD APPFRAME_CALL configuration_float_get_private(const char* section, const char* key,
                                                                 double* value, const char* file, FILETYPE type) {
    if (!section || !key || !value) return APPFRAME_FAIL;
    CriticalSectionLock guard(configuration_lock());
    char text[kValueSize];
    if (read_value(section, key, file, type, text)) *value = std::strtod(text, nullptr);
    return APPFRAME_OK;
}

APPFRAME_API DWORD APPFRAME_CALL configuration_float_get(const char* section, const char* key, double* value) {
    return configuration_float_get_private(section, key, value, nullptr, FILETYPE_NONE);
}

APPFRAME_API DWORD APPFRAME_CALL configuration_string_get_private(const char* section, const char* key,
                                                                  char* buffer, DWORD size, const char* file,
                                                                  FILETYPE type) {
    if (!section || !key || !buffer || size == 0) return 0;
    CriticalSectionLock guard(configuration_lock());
    IniFile* document = settings_cache_get(file, type);
    if (!document) return 0;
    DWORD delivered = document->GetString(section, key, buffer, size);
    return apply_value_rules(document->GetFileName(), type, buffer, size, delivered);
}

APPFRAME_API DWORD APPFRAME_CALL configuration_string_get(const char* section, const char* key, char* buffer,
                                                          DWORD size) {
    return configuration_string_get_private(section, key, buffer, size, nullptr, FILETYPE_NONE);
}

APPFRAME_API DWORD APPFRAME_CALL configuration_int_array_get_private(const char* section, const char* key,
                                                                     DWORD* values, DWORD count,
                                                                     const char* file, FILETYPE type) {
    // Base 0: "0x10" is 16 and "010" is 8.
    return read_array(section, key, values, count, file, type,
                      [](const char* p, char** end) { return static_cast<DWORD>(std::strtoul(p, end, 0)); });
}

APPFRAME_API DWORD APPFRAME_CALL configuration_int_array_get(const char* section, const char* key, DWORD* values,
                                                             DWORD count) {
    return configuration_int_array_get_private(section, key, values, count, nullptr, FILETYPE_NONE);
}

APPFRAME_API DWORD APPFRAME_CALL configuration_float_array_get_private(const char* section, const char* key,
                                                                       double* values, DWORD count,
                                                                       const char* file, FILETYPE type) {
    return read_array(section, key, values, count, file, type,
                      [](const char* p, char** end) { return std::strtod(p, end); });
}

APPFRAME_API DWORD APPFRAME_CALL configuration_float_array_get(const char* section, const char* key,
                                                               double* values, DWORD count) {
    return configuration_float_array_get_private(section, key, values, count, nullptr, FILETYPE_NONE);
}

APPFRAME_API BOOL APPFRAME_CALL configuration_keyword_exists_private(const char* section, const char* key,
                                                                     const char* file, FILETYPE type) {
    if (!section || !key) return FALSE;
    return ask_document(file, type, [&](IniFile& d) { return d.KeyExists(section, key) != 0; });
}

APPFRAME_API BOOL APPFRAME_CALL configuration_keyword_exists(const char* section, const char* key) {
    return configuration_keyword_exists_private(section, key, nullptr, FILETYPE_NONE);
}

APPFRAME_API BOOL APPFRAME_CALL configuration_section_exists_private(const char* section, const char* file,
                                                                     FILETYPE type) {
    if (!section) return FALSE;
    return ask_document(file, type, [&](IniFile& d) { return d.SectionExists(section) != 0; });
}

APPFRAME_API BOOL APPFRAME_CALL configuration_section_exists(const char* section) {
    return configuration_section_exists_private(section, nullptr, FILETYPE_NONE);
}

APPFRAME_API DWORD APPFRAME_CALL configuration_sections_get_private(char* buffer, DWORD size, const char* file,
                                                                    FILETYPE type) {
    if (!buffer || size == 0) return 0;
    CriticalSectionLock guard(configuration_lock());
    IniFile* document = settings_cache_get(file, type);
    return document ? document->GetSectionNames(buffer, size) : 0;
}

APPFRAME_API DWORD APPFRAME_CALL configuration_get_index_section_count(const char* name, const char* file,
                                                                       FILETYPE type) {
    if (!name) return 0;
    CriticalSectionLock guard(configuration_lock());
    IniFile* document = settings_cache_get(file, type);
    return document ? document->GetIndexSectionCount(name) : 0;
}
