// Settings in INI syntax: the per-user settings file and, with the _private
// forms, any INI-style file given by name and FILETYPE (a null name means the
// settings file). Reads come from parsed copies kept in a small cache; writes go
// to the file and drop its cached copy.
//
// Readers leave the value untouched when the key is absent: callers preset their
// defaults. Results: 0 (APPFRAME_OK) or -1 (APPFRAME_FAIL) unless said otherwise.
#pragma once

#include "appframe/base.h"
#include "appframe/paths.h"

APPFRAME_API DWORD APPFRAME_CALL configuration_int_get(const char* section, const char* key, DWORD* value);
APPFRAME_API DWORD APPFRAME_CALL configuration_int_get_16(const char* section, const char* key, WORD* value);
APPFRAME_API DWORD APPFRAME_CALL configuration_int_get_8(const char* section, const char* key, BYTE* value);
APPFRAME_API DWORD APPFRAME_CALL configuration_int_get_private(const char* section, const char* key, DWORD* value,
                                                               const char* file, FILETYPE type);
APPFRAME_API DWORD APPFRAME_CALL configuration_float_get(const char* section, const char* key, double* value);
APPFRAME_API DWORD APPFRAME_CALL configuration_float_get_private(const char* section, const char* key,
                                                                 double* value, const char* file, FILETYPE type);
// Length of the text delivered; 0 when absent or empty, for a null argument or size 0.
APPFRAME_API DWORD APPFRAME_CALL configuration_string_get(const char* section, const char* key, char* buffer,
                                                          DWORD size);
APPFRAME_API DWORD APPFRAME_CALL configuration_string_get_private(const char* section, const char* key,
                                                                  char* buffer, DWORD size, const char* file,
                                                                  FILETYPE type);
// Exactly count values are stored when the key has a value: those it lacks become 0.
APPFRAME_API DWORD APPFRAME_CALL configuration_int_array_get(const char* section, const char* key, DWORD* values,
                                                             DWORD count);
APPFRAME_API DWORD APPFRAME_CALL configuration_int_array_get_private(const char* section, const char* key,
                                                                     DWORD* values, DWORD count,
                                                                     const char* file, FILETYPE type);
APPFRAME_API DWORD APPFRAME_CALL configuration_float_array_get(const char* section, const char* key,
                                                               double* values, DWORD count);
APPFRAME_API DWORD APPFRAME_CALL configuration_float_array_get_private(const char* section, const char* key,
                                                                       double* values, DWORD count,
                                                                       const char* file, FILETYPE type);
APPFRAME_API BOOL APPFRAME_CALL configuration_keyword_exists(const char* section, const char* key);
APPFRAME_API BOOL APPFRAME_CALL configuration_keyword_exists_private(const char* section, const char* key,
                                                                     const char* file, FILETYPE type);
APPFRAME_API BOOL APPFRAME_CALL configuration_section_exists(const char* section);
APPFRAME_API BOOL APPFRAME_CALL configuration_section_exists_private(const char* section, const char* file,
                                                                     FILETYPE type);
// Section names in file order, each NUL-ended, and one more NUL; bytes written, 0 when none.
APPFRAME_API DWORD APPFRAME_CALL configuration_sections_get_private(char* buffer, DWORD size, const char* file,
                                                                    FILETYPE type);
// Number of consecutive sections name.0, name.1, ...
APPFRAME_API DWORD APPFRAME_CALL configuration_get_index_section_count(const char* name, const char* file,
                                                                       FILETYPE type);

// Integers are written as "%d" (above 2147483647 as negative numbers, read back to
// the same 32 bits), doubles as "%f", arrays joined with ",".
APPFRAME_API DWORD APPFRAME_CALL configuration_int_set(const char* section, const char* key, DWORD value);
APPFRAME_API DWORD APPFRAME_CALL configuration_int_set_16(const char* section, const char* key, WORD value);
APPFRAME_API DWORD APPFRAME_CALL configuration_int_set_8(const char* section, const char* key, BYTE value);
APPFRAME_API DWORD APPFRAME_CALL configuration_int_set_private(const char* section, const char* key, DWORD value,
                                                               const char* file, FILETYPE type);
APPFRAME_API DWORD APPFRAME_CALL configuration_float_set(const char* section, const char* key, double value);
APPFRAME_API DWORD APPFRAME_CALL configuration_float_set_private(const char* section, const char* key,
                                                                 double value, const char* file, FILETYPE type);
// A null text deletes the key.
APPFRAME_API DWORD APPFRAME_CALL configuration_string_set(const char* section, const char* key, const char* text);
APPFRAME_API DWORD APPFRAME_CALL configuration_string_set_private(const char* section, const char* key,
                                                                  const char* text, const char* file,
                                                                  FILETYPE type);
APPFRAME_API DWORD APPFRAME_CALL configuration_int_array_set(const char* section, const char* key,
                                                             const DWORD* values, DWORD count);
APPFRAME_API DWORD APPFRAME_CALL configuration_int_array_set_private(const char* section, const char* key,
                                                                     const DWORD* values, DWORD count,
                                                                     const char* file, FILETYPE type);
APPFRAME_API DWORD APPFRAME_CALL configuration_float_array_set(const char* section, const char* key,
                                                               const double* values, DWORD count);
APPFRAME_API DWORD APPFRAME_CALL configuration_float_array_set_private(const char* section, const char* key,
                                                                       const double* values, DWORD count,
                                                                       const char* file, FILETYPE type);
// Deletes the whole section.
APPFRAME_API DWORD APPFRAME_CALL configuration_section_clear(const char* section);
APPFRAME_API DWORD APPFRAME_CALL configuration_section_clear_private(const char* section, const char* file,
                                                                     FILETYPE type);
// Drops the file's cached copy and has the system write out its own; the next read parses the file again.
APPFRAME_API DWORD APPFRAME_CALL configuration_flush(const char* file, FILETYPE type);

// "name.index" in a new memory-manager block (the caller frees it with memory_free); null for a null name.
APPFRAME_API char* APPFRAME_CALL construct_section_name(const char* name, int index);
// "name.index" and "name.index.second" into the buffer, cut to its size.
APPFRAME_API void APPFRAME_CALL construct_section_name_1(const char* name, int index, char* buffer, DWORD size);
APPFRAME_API void APPFRAME_CALL construct_section_name_2(const char* name, int index, int second, char* buffer,
                                                         DWORD size);
