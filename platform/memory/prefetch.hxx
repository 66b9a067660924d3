// Asking the memory for cache lines ahead of their use: a hint that never
// faults, so an address that may have gone meanwhile costs nothing. A line
// about to be written (or taken by an interlocked operation) is asked for
// with the intent to write where the processor offers it, so that a line
// another thread wrote last is not fetched twice (shared, then owned).
#pragma once

#include <xmmintrin.h>

#include <cstddef>
#include <cstdint>

namespace platform {

// Whether the processor has the prefetch for writing (set once at load).
extern const bool g_prefetch_write;

inline void prefetch_read(const void* address) {
    _mm_prefetch(static_cast<const char*>(address), _MM_HINT_T0);
}

inline void prefetch_write(const void* address) {
    if (g_prefetch_write)
        __asm__ volatile("prefetchw %0" : : "m"(*static_cast<const char*>(address)));
    else
        _mm_prefetch(static_cast<const char*>(address), _MM_HINT_T0);
}

// Every line of [address, address + size), at most `most` of them.
inline void prefetch_lines(const void* address, size_t size, bool write, size_t most = 4) {
    const auto first = reinterpret_cast<uintptr_t>(address) & ~uintptr_t(63);
    const auto end = reinterpret_cast<uintptr_t>(address) + size;
    for (uintptr_t line = first; line < end && most > 0; line += 64, --most) {
        if (write)
            prefetch_write(reinterpret_cast<const void*>(line));
        else
            prefetch_read(reinterpret_cast<const void*>(line));
    }
}

}  // namespace platform
