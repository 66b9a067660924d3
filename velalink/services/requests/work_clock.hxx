// The clock the work shares charge walks by, in performance-counter ticks.
// Under Wine each reading of the performance counter is a system call (about
// 0.18 us), and a frame of many light sessions took one for every walk: the
// clock between real readings is the time-stamp counter, scaled by the rate
// the last real readings showed and anchored at the last of them. Main thread.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <cstdint>

namespace velalink {

// A real reading is taken once the last anchor is this old (and whenever the time-stamp counter went back).
constexpr LONGLONG kWorkClockAnchorUs = 20000;
// The time-stamp counter's rate is measured again over spans of at least this.
constexpr LONGLONG kWorkClockRateSpanUs = 1000000;

// Now in performance-counter ticks: from the time-stamp counter when an anchor is recent, else a real
// reading (which anchors). Never less than what it returned before.
LONGLONG work_clock_now();
// A real reading of the performance counter, which anchors the clock (each frame's first work takes one).
LONGLONG work_clock_read();
// work_clock_now at a time-stamp counter reading the caller just took (it times something else by it too: a
// reading costs tens of nanoseconds on some machines).
LONGLONG work_clock_at(uint64_t stamp);

// The arithmetic, apart from the counters (tests): an anchor pair, and the estimate for a stamp.
class StampClock {
public:
    // The performance counter and the time-stamp counter read together; rate_span: the counter ticks over
    // which the rate is measured again.
    void anchor(LONGLONG counter, uint64_t stamp, LONGLONG rate_span);
    // The counter's value at the stamp, or false when only a real reading will do: no rate yet, the stamp
    // before the anchor (another processor's counter) or further than `reach` stamps past it.
    bool estimate(uint64_t stamp, LONGLONG* counter) const;
    void set_reach(LONGLONG counter_ticks);

private:
    LONGLONG counter_ = 0;  // the anchor
    uint64_t stamp_ = 0;
    LONGLONG rate_counter_ = 0;  // where the rate's span began
    uint64_t rate_stamp_ = 0;
    bool rate_begun_ = false;
    double ticks_per_stamp_ = 0;  // 0: not measured yet
    uint64_t reach_stamps_ = 0;
    LONGLONG reach_ticks_ = 0;
    // The rate in 32.32 fixed point, for the estimate's one multiplication of integers: on a 32-bit processor a
    // double's conversions from and to 64-bit integers go through the x87 unit, its memory and two changes of its
    // control word, which cost about as much as a reading of the performance counter. 0: the double is used.
    uint64_t ticks_per_stamp_fixed_ = 0;
    void fix_rate();
};

}  // namespace velalink
