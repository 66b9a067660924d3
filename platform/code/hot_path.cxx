#include "platform/code/hot_path.hxx"

#include <xmmintrin.h>

#include <cstdint>

namespace platform {

// Markers in the sections that sort right before and right after the run; each returns a value of its own,
// so that no pass folds the two into one.
extern "C" __attribute__((section(".text$hos"), used, noinline)) int appframe_hot_path_begin_mark() { return 1; }
extern "C" __attribute__((section(".text$hou"), used, noinline)) int appframe_hot_path_end_mark() { return 2; }

const void* hot_path_begin() { return reinterpret_cast<const void*>(&appframe_hot_path_begin_mark); }
const void* hot_path_end() { return reinterpret_cast<const void*>(&appframe_hot_path_end_mark); }

void hot_path_warm() {
    const uintptr_t end = reinterpret_cast<uintptr_t>(hot_path_end());
    for (uintptr_t line = reinterpret_cast<uintptr_t>(hot_path_begin()) & ~uintptr_t(63); line < end; line += 64)
        _mm_prefetch(reinterpret_cast<const char*>(line), _MM_HINT_T1);
}

}  // namespace platform
