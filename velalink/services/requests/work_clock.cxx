#include "velalink/services/requests/work_clock.hxx"

#include <intrin.h>

#include "platform/code/hot_path.hxx"
#include "platform/threads/main_turn.hxx"

namespace velalink {

void StampClock::anchor(LONGLONG counter, uint64_t stamp, LONGLONG rate_span) {
    counter_ = counter;
    stamp_ = stamp;
    if (!rate_begun_ || stamp < rate_stamp_ || counter < rate_counter_) {
        rate_begun_ = true;
        rate_counter_ = counter, rate_stamp_ = stamp;
        return;
    }
    // The first rate after a short span (a tenth of the full one), then over whole spans.
    const LONGLONG span = counter - rate_counter_;
    if (span < (ticks_per_stamp_ > 0 ? rate_span : rate_span / 10) || stamp == rate_stamp_) return;
    ticks_per_stamp_ = double(span) / double(stamp - rate_stamp_);
    rate_counter_ = counter, rate_stamp_ = stamp;
    reach_stamps_ = uint64_t(double(reach_ticks_) / ticks_per_stamp_);
    fix_rate();
}

void StampClock::set_reach(LONGLONG counter_ticks) {
    reach_ticks_ = counter_ticks;
    if (ticks_per_stamp_ > 0) reach_stamps_ = uint64_t(double(reach_ticks_) / ticks_per_stamp_);
    fix_rate();
}

void StampClock::fix_rate() {
    // Within reach the product is at most reach_ticks_ * 2^32 (and a little): below 2^63 while the reach is
    // under 2^30 ticks (about 100 s at 10 MHz), and the fixed rate's rounding costs under a tick there.
    const double fixed = ticks_per_stamp_ * 4294967296.0;
    ticks_per_stamp_fixed_ = ticks_per_stamp_ > 0 && reach_ticks_ < (LONGLONG(1) << 30) && fixed >= 1 && fixed < 9.0e18
                                 ? uint64_t(fixed + 0.5)
                                 : 0;
}

APPFRAME_HOT_PATH bool StampClock::estimate(uint64_t stamp, LONGLONG* counter) const {
    if (ticks_per_stamp_ <= 0 || stamp < stamp_ || stamp - stamp_ > reach_stamps_) return false;
    if (ticks_per_stamp_fixed_)
        *counter = counter_ + LONGLONG(((stamp - stamp_) * ticks_per_stamp_fixed_) >> 32);
    else
        *counter = counter_ + LONGLONG(double(stamp - stamp_) * ticks_per_stamp_);
    return true;
}

namespace {

// A pair whose stamps lie further apart than this (tens of microseconds) was preempted between its
// readings: too loose to anchor the clock or to measure its rate by.
constexpr uint64_t kLoosestPair = 1u << 16;

struct Clock {
    StampClock stamps;
    LONGLONG rate_span = 0;
    LONGLONG last = 0;  // the largest value returned
    Clock() {
        const LONGLONG frequency = platform::performance_counter_frequency();
        rate_span = kWorkClockRateSpanUs * frequency / 1000000;
        stamps.set_reach(kWorkClockAnchorUs * frequency / 1000000);
    }
};

APPFRAME_HOT_PATH Clock& clock() {
    static Clock c;
    return c;
}

APPFRAME_HOT_PATH LONGLONG kept(Clock& c, LONGLONG value) {
    if (value > c.last) c.last = value;
    return c.last;
}

}  // namespace

APPFRAME_HOT_PATH LONGLONG work_clock_read() {
    Clock& c = clock();
    LARGE_INTEGER counter;
    // The pair is taken again when something came between its readings (the thread was preempted).
    for (int tries = 0; tries < 3; ++tries) {
        const uint64_t before = __rdtsc();
        QueryPerformanceCounter(&counter);
        const uint64_t after = __rdtsc();
        if (after - before < kLoosestPair) {
            c.stamps.anchor(counter.QuadPart, before + (after - before) / 2, c.rate_span);
            break;
        }
    }
    // Three loose pairs: the reading stands, the clock keeps its anchor (and soon reads again).
    return kept(c, counter.QuadPart);
}

APPFRAME_HOT_PATH LONGLONG work_clock_at(uint64_t stamp) {
    Clock& c = clock();
    LONGLONG now = 0;
    if (c.stamps.estimate(stamp, &now)) return kept(c, now);
    return work_clock_read();
}

APPFRAME_HOT_PATH LONGLONG work_clock_now() { return work_clock_at(__rdtsc()); }

}  // namespace velalink
