// Comparisons, duplication, length, stripping and float parsing of 8-bit strings.
#include "appframe/strings.h"

#include <mbstring.h>

#include <cstring>
#include <sstream>

#include "appframe/memory.h"

APPFRAME_API int APPFRAME_CALL string_compare(const char* a, const char* b) {
    const int result = std::strcmp(a, b);  // compares the bytes as unsigned
    return result < 0 ? -1 : result > 0 ? 1 : 0;
}

APPFRAME_API int APPFRAME_CALL string_compare_n(const char* a, const char* b, DWORD n) {
    return std::strncmp(a, b, n);
}

APPFRAME_API int APPFRAME_CALL string_compare_ignore_case(const char* a, const char* b) {
    return _mbsicmp(reinterpret_cast<const unsigned char*>(a), reinterpret_cast<const unsigned char*>(b));
}

APPFRAME_API int APPFRAME_CALL string_compare_ignore_case_n(const char* a, const char* b, DWORD n) {
    return _mbsnbicmp(reinterpret_cast<const unsigned char*>(a), reinterpret_cast<const unsigned char*>(b), n);
}

APPFRAME_API int APPFRAME_CALL string_compare_ui_sort(const char* a, const char* b) {
    switch (CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE | NORM_IGNOREWIDTH | SORT_STRINGSORT, a, -1, b, -1)) {
    case CSTR_LESS_THAN: return -1;
    case CSTR_GREATER_THAN: return 1;
    default: return 0;  // equal, or the comparison failed
    }
}

APPFRAME_API char* APPFRAME_CALL string_duplicate(const char* text) {
    if (!text) return nullptr;
    const size_t bytes = std::strlen(text) + 1;
    void* copy = nullptr;
    memory_alloc(MEMORY_POOL_LIBRARY, static_cast<DWORD>(bytes), &copy, 0);
    std::memcpy(copy, text, bytes);
    return static_cast<char*>(copy);
}

APPFRAME_API DWORD APPFRAME_CALL string_length(const char* text) {
    return text ? static_cast<DWORD>(std::strlen(text)) : 0;
}

APPFRAME_API char* APPFRAME_CALL string_strip_char(char* text, char character) {
    if (!text) return nullptr;
    const size_t length = std::strlen(text);
    size_t out = 0;
    for (size_t in = 0; in < length; ++in) {
        if (text[in] != character) text[out++] = text[in];
    }
    text[out] = '\0';
    return text;
}

APPFRAME_API BOOL APPFRAME_CALL string_to_float(const char* text, float* value) {
    if (!text) return FALSE;
    std::istringstream stream(text);
    stream >> *value;
    if (stream.fail() || stream.bad()) return FALSE;
    return stream.peek() == std::char_traits<char>::eof();  // nothing may follow the number
}
