// Code a frame's walks run for every answer (the shares' run of the walks, the walk itself, the datum cache,
// the message's build and its hand-over) is kept together in the library's text: the linker sorts the
// `.text$` sections by name and lays every unit's `.text$hot` in one run, so that the first walk after the
// main thread's sleep between frames meets a few pages of code, not one or two in each of its sources' objects.
// Only for a unit's own functions: an inline or template function has a section of its own (GCC refuses the
// attribute there with a section type conflict).
#pragma once

#define APPFRAME_HOT_PATH __attribute__((section(".text$hot")))

namespace platform {

// The run's bounds in the image: its first byte and the one past its last.
const void* hot_path_begin();
const void* hot_path_end();

}  // namespace platform
