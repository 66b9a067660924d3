// The memory manager: one private heap, no bookkeeping of its own.
#include "appframe/memory.h"

#include <malloc.h>

#include <cstdlib>
#include <cstring>

#include "platform/memory/memory_internal.hxx"
#include "platform/platform_hooks.hxx"
#include "platform/resources/message_box.hxx"

namespace {

constexpr DWORD kInitialHeapSize = 0x800000;
constexpr DWORD kEventOutOfMemory = 0x2000C;
constexpr UINT kStringOutOfMemory = 8;

HANDLE g_heap = nullptr;
DWORD g_initialised = 0;
LONG g_init_count = 0;
char g_failure_text[260];
// Per thread: two threads sorting at once must each keep their own comparator.
thread_local MEMORY_COMPARE_PROC g_sort_callback = nullptr;

void enable_lfh(HANDLE heap) {
    ULONG lfh = 2;
    if (heap) HeapSetInformation(heap, HeapCompatibilityInformation, &lfh, sizeof lfh);
}

void ensure_initialised() {
    if (!g_initialised) memory_init();
}

void notify_host_out_of_memory() {
    if (platform::HostEventProc proc = platform::host_event_proc()) proc(kEventOutOfMemory, 0, 0, nullptr);
}

}  // namespace

namespace platform {

[[noreturn]] void memory_fatal_exhausted() {
    HMODULE source = language_module();
    if (!source) source = GetModuleHandleA(nullptr);
    g_failure_text[0] = '\0';
    if (LoadStringA(source, kStringOutOfMemory, g_failure_text, sizeof g_failure_text) <= 0)
        g_failure_text[0] = '\0';
    show_message_box(nullptr, g_failure_text, nullptr, MB_OK | MB_ICONERROR);
    TerminateProcess(GetCurrentProcess(), 1);
    ExitProcess(1);  // not reached; keeps [[noreturn]] honest
}

LONG memory_init_count() { return g_init_count; }

}  // namespace platform

APPFRAME_API DWORD APPFRAME_CALL memory_init(void) {
    if (!g_initialised) {
        g_heap = HeapCreate(0, kInitialHeapSize, 0);
        enable_lfh(g_heap);
        enable_lfh(GetProcessHeap());
        enable_lfh(reinterpret_cast<HANDLE>(_get_heap_handle()));
        g_initialised = 1;
    }
    ++g_init_count;
    return 0;
}

APPFRAME_API DWORD APPFRAME_CALL memory_deinit(void) {
    if (--g_init_count == 0) {
        if (g_heap && HeapDestroy(g_heap)) g_heap = nullptr;
        g_initialised = 0;
    }
    return 0;
}

APPFRAME_API HANDLE APPFRAME_CALL memory_get_heaphandle(void) { return g_heap; }

namespace {

// The heap refused a block: the host is told (it may free some) and the heap is
// asked once more; a block no pool may go without ends the process.
[[gnu::noinline, gnu::cold]] DWORD alloc_again(int pool, DWORD bytes, void** out, DWORD flags) {
    if (pool == MEMORY_POOL_MAY_FAIL) return APPFRAME_FAIL;
    notify_host_out_of_memory();
    *out = HeapAlloc(g_heap, flags, bytes);
    if (*out) return 0;
    platform::memory_fatal_exhausted();
}

// Both exports' body: the heap's call, with the rare paths out of line.
[[gnu::always_inline]] inline DWORD alloc_block(int pool, DWORD bytes, void** out, int zero) {
    if (__builtin_expect(!g_initialised, 0)) memory_init();
    const DWORD flags = zero ? HEAP_ZERO_MEMORY : 0;
    void* block = HeapAlloc(g_heap, flags, bytes);
    *out = block;
    if (__builtin_expect(block != nullptr, 1)) return 0;
    return alloc_again(pool, bytes, out, flags);
}

}  // namespace

APPFRAME_API DWORD APPFRAME_CALL memory_alloc_new(int pool, DWORD bytes, void** out, int zero) {
    return alloc_block(pool, bytes, out, zero);
}

APPFRAME_API DWORD APPFRAME_CALL memory_alloc(int pool, DWORD bytes, void** out, int zero) {
    return alloc_block(pool, bytes, out, zero);
}

APPFRAME_API DWORD APPFRAME_CALL memory_realloc(int pool, DWORD bytes, void** block) {
    ensure_initialised();
    if (!*block) return memory_alloc_new(pool, bytes, block, 0);
    void* moved = HeapReAlloc(g_heap, 0, *block, bytes);
    if (moved) {
        *block = moved;
        return 0;
    }
    if (pool == MEMORY_POOL_MAY_FAIL) return APPFRAME_FAIL;
    notify_host_out_of_memory();
    moved = HeapReAlloc(g_heap, 0, *block, bytes);
    if (moved) {
        *block = moved;
        return 0;
    }
    platform::memory_fatal_exhausted();
}

APPFRAME_API DWORD APPFRAME_CALL memory_free(void** block) {
    if (block && *block) {
        HeapFree(g_heap, 0, *block);
        *block = nullptr;
    }
    return 0;
}

APPFRAME_API DWORD APPFRAME_CALL memory_copy(void* dest, const void* src, DWORD bytes) {
    std::memmove(dest, src, bytes);
    return 0;
}

APPFRAME_API DWORD APPFRAME_CALL memory_set(void* dest, int value, DWORD bytes) {
    std::memset(dest, value & 0xFF, bytes);
    return 0;
}

APPFRAME_API int APPFRAME_CALL memory_compare(const void* first, const void* second, DWORD bytes) {
    const auto* a = static_cast<const unsigned char*>(first);
    const auto* b = static_cast<const unsigned char*>(second);
    DWORD i = 0;
    // A word at a time while four bytes remain; the first unequal word falls
    // through to the byte loop, which finds the first differing byte.
    while (bytes - i >= 4) {
        DWORD wa, wb;
        std::memcpy(&wa, a + i, 4);
        std::memcpy(&wb, b + i, 4);
        if (wa != wb) break;
        i += 4;
    }
    for (; i < bytes; ++i) {
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    }
    return 0;
}

APPFRAME_API DWORD APPFRAME_CALL memory_swap(void* first, void* second, DWORD bytes) {
    ensure_initialised();
    void* temp = nullptr;
    memory_alloc_new(MEMORY_POOL_LIBRARY, bytes ? bytes : 1, &temp, 0);
    std::memcpy(temp, first, bytes);
    std::memmove(first, second, bytes);
    std::memcpy(second, temp, bytes);
    memory_free(&temp);
    return 0;
}

APPFRAME_API int APPFRAME_CALL memory_search(const void* key, const void* base, DWORD count, DWORD size,
                                             MEMORY_COMPARE_PROC compare, void** place) {
    const auto* bytes = static_cast<const unsigned char*>(base);
    DWORD low = 0, high = count;
    while (low < high) {
        DWORD middle = low + (high - low) / 2;
        if (compare(key, bytes + middle * size) > 0)
            low = middle + 1;
        else
            high = middle;
    }
    *place = const_cast<unsigned char*>(bytes + low * size);
    if (low == count) return 0;
    return compare(key, *place) == 0 ? 1 : 0;
}

static int __cdecl sort_adapter(const void* a, const void* b) { return g_sort_callback(a, b); }

APPFRAME_API DWORD APPFRAME_CALL memory_sort(void* base, DWORD count, DWORD size, MEMORY_COMPARE_PROC compare) {
    g_sort_callback = compare;
    std::qsort(base, count, size, sort_adapter);
    return 0;
}

APPFRAME_API int APPFRAME_CALL memory_validate(void) {
    HANDLE heaps[64];
    DWORD n = GetProcessHeaps(64, heaps);
    if (n > 64) return 1;
    int ok = 1;
    for (DWORD i = 0; i < n; ++i) {
        if (!HeapValidate(heaps[i], 0, nullptr)) ok = 0;
    }
    return ok;
}

APPFRAME_API DWORD APPFRAME_CALL memory_size_get(int, DWORD*) { return APPFRAME_FAIL; }
APPFRAME_API DWORD APPFRAME_CALL memory_size_set(int, DWORD) { return APPFRAME_FAIL; }
