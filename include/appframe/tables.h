// Keyed tables (caller-owned arrays of fixed-size entries, safe to delete from
// while enumerating) and string tables (interned, reference-counted strings
// with optional user data per string).
#pragma once

#include <stddef.h>

#include "appframe/base.h"

// The caller allocates a TABLE (usually static), sets grow_step and
// entry_length before the first use and leaves every other field 0.
typedef struct TABLE {
    LONG count;
    DWORD capacity;
    LONG grow_step;
    DWORD entry_length;
    LONG enumeration_depth;
    DWORD deferred_delete;
    void* entries;
} TABLE;

#ifdef __cplusplus
static_assert(sizeof(TABLE) == 28, "TABLE layout");
static_assert(offsetof(TABLE, entries) == 24, "TABLE layout");
#endif

// Returns non-null to end the enumeration with that value.
typedef void*(APPFRAME_CALL* TABLE_ENUM_PROC)(void* entry, void* context);

APPFRAME_API void* APPFRAME_CALL table_create_entry(void* table);
APPFRAME_API void APPFRAME_CALL table_delete_entry(void* table, void* entry);
APPFRAME_API void APPFRAME_CALL table_delete_all(void* table);
APPFRAME_API void APPFRAME_CALL table_deinit(void* table);
APPFRAME_API void* APPFRAME_CALL table_enumerate_entry(void* table, void* context, TABLE_ENUM_PROC callback);
APPFRAME_API void* APPFRAME_CALL table_enumerate_entry_reverse(void* table, void* context, TABLE_ENUM_PROC callback);
APPFRAME_API void* APPFRAME_CALL table_find_entry(void* table, DWORD key_offset, const void* key, DWORD key_size,
                                                  BOOL by_pointer);
APPFRAME_API void* APPFRAME_CALL table_find_index(void* table, DWORD index);

typedef struct _StringTable _StringTable;

#define STRTBL_CASE_SENSITIVE 1
#define STRTBL_LOCKING 2

typedef void(APPFRAME_CALL* STRTBL_ENUM_PROC)(_StringTable* table, void* context, const char* text,
                                               DWORD reference_count, void* user_data);

APPFRAME_API DWORD APPFRAME_CALL strtbl_create(int bucket_count, DWORD user_data_size, DWORD flags,
                                               _StringTable** table);
APPFRAME_API DWORD APPFRAME_CALL strtbl_destroy(_StringTable** table);
APPFRAME_API const char* APPFRAME_CALL strtbl_add(_StringTable* table, const char* text);
APPFRAME_API const char* APPFRAME_CALL strtbl_find(_StringTable* table, const char* text);
APPFRAME_API const char* APPFRAME_CALL strtbl_remove(_StringTable* table, const char* text);
APPFRAME_API const char* APPFRAME_CALL strtbl_purge(_StringTable* table, const char* text);
APPFRAME_API void* APPFRAME_CALL strtbl_get_data_ptr(_StringTable* table, const char* text);
APPFRAME_API void APPFRAME_CALL strtbl_enum(_StringTable* table, STRTBL_ENUM_PROC callback, void* context);
