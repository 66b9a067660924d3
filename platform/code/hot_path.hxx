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
// Asks for every line of the run at once, into the processor's second-level cache: after the main thread's sleep
// between frames the run is out of its caches, and the first walk of a frame met it a line at a time, each miss
// after the one before. A hint: it never faults, and what it asks for may never come.
void hot_path_warm();

}  // namespace platform
