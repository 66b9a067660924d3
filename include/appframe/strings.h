// 8-bit string helpers: comparisons, bounded copies that never split a
// double-byte character, duplication, stripping, float parsing and field splitting.
// Buffer sizes are in bytes and include the terminating zero.
#pragma once

#include "appframe/base.h"

// One field found by the splitters: points into the caller's text, which the
// splitter rewrites in place.
typedef struct SUBSTRING {
    char* text;
    DWORD length;
} SUBSTRING;

APPFRAME_API int APPFRAME_CALL string_compare(const char* a, const char* b);
APPFRAME_API int APPFRAME_CALL string_compare_n(const char* a, const char* b, DWORD n);
APPFRAME_API int APPFRAME_CALL string_compare_ignore_case(const char* a, const char* b);
APPFRAME_API int APPFRAME_CALL string_compare_ignore_case_n(const char* a, const char* b, DWORD n);
APPFRAME_API int APPFRAME_CALL string_compare_ui_sort(const char* a, const char* b);
APPFRAME_API char* APPFRAME_CALL string_copy_n(char* destination, const char* source, DWORD size);
APPFRAME_API char* APPFRAME_CALL string_concatenate_n(char* destination, const char* source, DWORD size);
APPFRAME_API char* APPFRAME_CALL string_duplicate(const char* text);
APPFRAME_API DWORD APPFRAME_CALL string_length(const char* text);
APPFRAME_API char* APPFRAME_CALL string_strip_char(char* text, char character);
APPFRAME_API BOOL APPFRAME_CALL string_to_float(const char* text, float* value);
APPFRAME_API void APPFRAME_CALL parse_substrings(char* text, SUBSTRING* fields, DWORD count);
APPFRAME_API void APPFRAME_CALL parse_substrings_delimiter(char* text, SUBSTRING* fields, DWORD count,
                                                          char delimiter);
