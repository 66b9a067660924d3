// Memory manager: the one private heap of the library and its callers.
#pragma once

#include "appframe/base.h"

// Allocations of this pool may fail back to the caller; every other pool ends
// the process when memory is exhausted.
#define MEMORY_POOL_MAY_FAIL 4
#define MEMORY_POOL_LIBRARY 1

typedef int(__cdecl* MEMORY_COMPARE_PROC)(const void* a, const void* b);

APPFRAME_API DWORD APPFRAME_CALL memory_init(void);
APPFRAME_API DWORD APPFRAME_CALL memory_deinit(void);
APPFRAME_API HANDLE APPFRAME_CALL memory_get_heaphandle(void);
APPFRAME_API DWORD APPFRAME_CALL memory_alloc_new(int pool, DWORD bytes, void** out, int zero);
APPFRAME_API DWORD APPFRAME_CALL memory_alloc(int pool, DWORD bytes, void** out, int zero);
APPFRAME_API DWORD APPFRAME_CALL memory_realloc(int pool, DWORD bytes, void** block);
APPFRAME_API DWORD APPFRAME_CALL memory_free(void** block);
APPFRAME_API DWORD APPFRAME_CALL memory_copy(void* dest, const void* src, DWORD bytes);
APPFRAME_API DWORD APPFRAME_CALL memory_set(void* dest, int value, DWORD bytes);
APPFRAME_API int APPFRAME_CALL memory_compare(const void* first, const void* second, DWORD bytes);
APPFRAME_API DWORD APPFRAME_CALL memory_swap(void* first, void* second, DWORD bytes);
APPFRAME_API int APPFRAME_CALL memory_search(const void* key, const void* base, DWORD count, DWORD size,
                                             MEMORY_COMPARE_PROC compare, void** place);
APPFRAME_API DWORD APPFRAME_CALL memory_sort(void* base, DWORD count, DWORD size, MEMORY_COMPARE_PROC compare);
APPFRAME_API int APPFRAME_CALL memory_validate(void);
APPFRAME_API DWORD APPFRAME_CALL memory_size_get(int pool, DWORD* size);
APPFRAME_API DWORD APPFRAME_CALL memory_size_set(int pool, DWORD size);
