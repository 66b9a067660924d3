// The walks' clock: the time-stamp counter scaled and anchored, against the counter it stands for.
#include <gtest/gtest.h>

#include <intrin.h>

#include "velalink/services/requests/work_clock.hxx"

namespace {

using velalink::StampClock;

constexpr LONGLONG kSpan = 1000000;  // the rate's span, in counter ticks

TEST(StampClock, EstimatesFromTheLastAnchorAtTheMeasuredRateAndOnlyWithinReach) {
    StampClock clock;
    clock.set_reach(200000);
    LONGLONG at = 0;
    clock.anchor(1000, 5000, kSpan);
    EXPECT_FALSE(clock.estimate(5100, &at));  // no rate yet: a real reading
    clock.anchor(1000 + kSpan / 20, 5000 + 3 * (kSpan / 20), kSpan);
    EXPECT_FALSE(clock.estimate(5000 + 3 * (kSpan / 20) + 30, &at));  // less than a tenth of the span
    // 3 stamps a tick, from the second anchor on.
    const LONGLONG counter = 1000 + kSpan / 10;
    const uint64_t stamp = 5000 + 3 * (kSpan / 10);
    clock.anchor(counter, stamp, kSpan);
    struct Case {
        int64_t stamps_past;
        bool estimated;
        LONGLONG expected;
    };
    const Case cases[] = {
        {0, true, counter},
        {3, true, counter + 1},
        {300000, true, counter + 100000},
        {599997, true, counter + 199999},   // the reach
        {600003, false, 0},                 // past it
        {-1, false, 0},                     // before the anchor: another processor's counter
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stamps_past);
        const bool estimated = clock.estimate(uint64_t(int64_t(stamp) + c.stamps_past), &at);
        EXPECT_EQ(c.estimated, estimated);
        if (estimated) {
            EXPECT_NEAR(double(c.expected), double(at), 1.0);
        }
    }
    // A later anchor moves the base; the rate is measured again once a whole span has passed: 2 a tick.
    clock.anchor(counter + 1000, stamp + 3000, kSpan);
    ASSERT_TRUE(clock.estimate(stamp + 3300, &at));
    EXPECT_NEAR(double(counter + 1100), double(at), 1.0);
    clock.anchor(counter + kSpan, stamp + 2 * uint64_t(kSpan), kSpan);
    ASSERT_TRUE(clock.estimate(stamp + 2 * uint64_t(kSpan) + 2000, &at));
    EXPECT_NEAR(double(counter + kSpan + 1000), double(at), 1.0);
    // A time-stamp counter that went back (another processor's): estimates from the new anchor, at the rate
    // measured, and the rate's span starts again there.
    clock.anchor(counter + kSpan + 10, 100, kSpan);
    ASSERT_TRUE(clock.estimate(130, &at));
    EXPECT_NEAR(double(counter + kSpan + 25), double(at), 1.0);
    EXPECT_FALSE(clock.estimate(99, &at));
}

// Across the reach, at the rates a machine shows (a counter of 10 MHz beside a time-stamp counter of some
// GHz) and at rates of several ticks a stamp, the estimate is the rate's product within a tick.
TEST(StampClock, EstimatesWithinATickOfTheRateOverTheWholeReach) {
    const struct {
        LONGLONG span;     // counter ticks between the anchors that measure the rate
        uint64_t stamps;   // time-stamp ticks between them
    } rates[] = {{kSpan, 3 * uint64_t(kSpan)}, {kSpan, 299792458}, {kSpan, 312500000 + 7}, {5 * kSpan, 2 * uint64_t(kSpan)}};
    for (const auto& rate : rates) {
        SCOPED_TRACE(rate.stamps);
        StampClock clock;
        clock.set_reach(200000);
        const uint64_t base = 1234567;
        clock.anchor(1000, base, kSpan);
        clock.anchor(1000 + rate.span, base + rate.stamps, kSpan);
        const double per_stamp = double(rate.span) / double(rate.stamps);
        const uint64_t reach = uint64_t(200000 / per_stamp);
        for (uint64_t past : {uint64_t(0), uint64_t(1), uint64_t(977), reach / 3, reach - 1, reach}) {
            LONGLONG at = 0;
            ASSERT_TRUE(clock.estimate(base + rate.stamps + past, &at)) << past;
            EXPECT_NEAR(double(1000 + rate.span) + double(past) * per_stamp, double(at), 1.0) << past;
        }
    }
}

// The clock as the shares read it stays between two readings of the performance counter taken around it
// (within the anchor's reach of error at most a few microseconds) and never goes back.
TEST(WorkClock, StaysBetweenTheCountersReadingsAroundItAndNeverGoesBack) {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    const LONGLONG slack = frequency.QuadPart * 3 / 10000;  // 300 us: far more than the rate's error over the reach
    LONGLONG last = velalink::work_clock_read();
    LARGE_INTEGER start;
    QueryPerformanceCounter(&start);
    int estimated = 0;
    // A second and a half of readings: the first rate, and one measured again over a whole span.
    for (LARGE_INTEGER before = start; before.QuadPart - start.QuadPart < frequency.QuadPart * 3 / 2;) {
        QueryPerformanceCounter(&before);
        const uint64_t stamp = __rdtsc();
        const LONGLONG now = velalink::work_clock_now();
        const uint64_t stamp_after = __rdtsc();
        LARGE_INTEGER after;
        QueryPerformanceCounter(&after);
        ASSERT_GE(now, last);
        ASSERT_GE(now, before.QuadPart - slack);
        ASSERT_LE(now, after.QuadPart + slack);
        last = now;
        estimated += stamp_after - stamp < 200;  // no system call between the stamps: an estimate
        for (int spin = 0; spin < 2000; ++spin) asm volatile("");
    }
    EXPECT_GT(estimated, 0);  // the clock did take its readings from the time-stamp counter
}

}  // namespace
