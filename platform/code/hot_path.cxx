#include "platform/code/hot_path.hxx"

namespace platform {

// Markers in the sections that sort right before and right after the run; each returns a value of its own,
// so that no pass folds the two into one.
extern "C" __attribute__((section(".text$hos"), used, noinline)) int appframe_hot_path_begin_mark() { return 1; }
extern "C" __attribute__((section(".text$hou"), used, noinline)) int appframe_hot_path_end_mark() { return 2; }

const void* hot_path_begin() { return reinterpret_cast<const void*>(&appframe_hot_path_begin_mark); }
const void* hot_path_end() { return reinterpret_cast<const void*>(&appframe_hot_path_end_mark); }

}  // namespace platform
