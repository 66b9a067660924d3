// The library's clock and the counter it reads.
#pragma once

#include "appframe/clock.h"

namespace platform {

// The one clock of the library, constructed when the library is loaded.
Clock& library_clock();

// The counter behind every Clock: the performance counter unless tests replace it.
struct ClockCounter {
    UINT64 (*read)();
    UINT64 (*frequency)();
};
// Replaces the counter (null restores the performance counter); affects clocks
// from their next reading, so tests construct a Clock of their own after it.
void set_clock_counter(const ClockCounter* counter);

}  // namespace platform
