#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include "appframe/clock.h"
#include "platform/clock/clock_internal.hxx"

namespace {

// A counter the tests move by hand.
constexpr UINT64 kFrequency = 10000000;
UINT64 g_now = 1000;
UINT64 g_frequency = kFrequency;
UINT64 fake_read() { return g_now; }
UINT64 fake_frequency() { return g_frequency; }
const platform::ClockCounter kFakeCounter = {fake_read, fake_frequency};

class ClockTest : public testing::Test {
protected:
    void SetUp() override {
        g_now = 1000;
        g_frequency = kFrequency;
        platform::set_clock_counter(&kFakeCounter);
        clock_.emplace();
    }
    void TearDown() override {
        clock_.reset();
        platform::set_clock_counter(nullptr);
    }
    static void advance(double seconds) { g_now += UINT64(seconds * double(g_frequency)); }
    Clock& clock() { return *clock_; }

private:
    std::optional<Clock> clock_;
};

}  // namespace

TEST_F(ClockTest, StartsAtZeroWithRateOneAndAFractionOfOne) {
    EXPECT_EQ(kFrequency, clock().counter_frequency);
    EXPECT_EQ(kFrequency, clock().counts_per_clock_second);
    EXPECT_EQ(4 * kFrequency, clock().largest_gap);
    EXPECT_EQ(1.0, clock().rate);
    EXPECT_EQ(1u, clock().fraction);
    EXPECT_EQ(0, clock().ticks);
    EXPECT_DOUBLE_EQ(1.0 / 256.0 / double(kFrequency), clock().seconds_per_fraction_unit);
    EXPECT_EQ(0, clock().whole_tick | clock().hold | clock().fixed_step);
}

TEST_F(ClockTest, CountsIntervalsShorterThanFourSecondsOnly) {
    advance(1.5);
    EXPECT_EQ(UINT64(1.5 * kFrequency), clock().Update());
    EXPECT_EQ(384, clock().ticks);
    advance(3.999);  // just under the gap: counted
    clock().Update();
    EXPECT_NEAR(5.499, clock().ElapsedSeconds(), 1e-6);
    // A gap of 4 s or more stands the clock still and picks up a new frequency.
    g_frequency = 2 * kFrequency;
    g_now += 4 * kFrequency;
    UINT64 raw = clock().raw_counts;
    EXPECT_EQ(raw, clock().Update());
    EXPECT_NEAR(5.499, clock().ElapsedSeconds(), 1e-6);
    EXPECT_EQ(2 * kFrequency, clock().counter_frequency);
    EXPECT_EQ(2 * kFrequency, clock().counts_per_clock_second);
    EXPECT_EQ(8 * kFrequency, clock().largest_gap);
    advance(1.0);  // at the new frequency
    clock().Update();
    EXPECT_NEAR(6.499, clock().ElapsedSeconds(), 1e-6);
}

TEST_F(ClockTest, RateScalesTheTicksWithoutTheElapsedTimeJumpingBack) {
    advance(0.3);
    clock().Update();
    clock().SetRate(2.0);
    EXPECT_EQ(kFrequency / 2, clock().counts_per_clock_second);
    INT32 before = clock().ticks;
    advance(1.0);
    clock().Update();
    EXPECT_EQ(before + 512, clock().ticks);
    // Rate changes in the middle of a tick keep the part of the tick already run.
    const double rates[] = {0.37, 3.0, 1.0 / 3.0, 1.0, 7.5};
    for (double r : rates) {
        advance(0.0123);
        clock().Update();
        double was = clock().ElapsedSeconds();
        clock().SetRate(r);
        EXPECT_EQ(r, clock().rate);
        EXPECT_GE(clock().ElapsedSeconds(), was) << r;
        EXPECT_NEAR(was, clock().ElapsedSeconds(), 1e-6) << r;
    }
}

TEST_F(ClockTest, RefusesRatesThatWouldStopOrBreakTheClock) {
    clock().SetRate(2.0);
    const double refused[] = {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(),
                              std::numeric_limits<double>::infinity(), 2.0 * kFrequency, 1e-300};
    for (double r : refused) {
        clock().SetRate(r);
        EXPECT_EQ(2.0, clock().rate) << r;
        EXPECT_EQ(kFrequency / 2, clock().counts_per_clock_second) << r;
    }
    advance(1.0);
    clock().Update();
    EXPECT_EQ(512, clock().ticks);
    clock().SetRate(double(kFrequency));  // exactly one count per clock second is still a clock
    EXPECT_EQ(1u, clock().counts_per_clock_second);
}

TEST_F(ClockTest, ALongFrameAdvancesTheFrameTimeByAtMost255Ticks) {
    struct Mode {
        const char* name;
        BYTE whole_tick, fixed_step;
        double next_step;  // after a further quarter second
        INT32 next_ticks;  // 0: the smooth time line truncates its seconds, not checked
    } modes[] = {
        {"smooth", 0, 0, 0.25, 0},
        {"whole ticks", 1, 0, 0.25, 255 + 64},
        {"fixed step", 0, 1, 255 / 256.0, 510},  // catches up the ticks left behind
    };
    for (const Mode& m : modes) {
        SCOPED_TRACE(m.name);
        Clock c;
        c.whole_tick = m.whole_tick;
        c.SetFixedStep(m.fixed_step);
        c.SetFrameTicks(0);
        advance(2.0);
        EXPECT_DOUBLE_EQ(0.99609375, c.FrameStep());
        EXPECT_DOUBLE_EQ(0.99609375, c.frame_delta);
        EXPECT_DOUBLE_EQ(0.99609375, c.frame_seconds);
        EXPECT_EQ(255, c.frame_ticks);
        EXPECT_NEAR(2.0, c.real_frame_delta, 1e-6);
        EXPECT_NEAR(2.0, c.elapsed_at_last_step, 1e-6);
        advance(0.25);
        EXPECT_NEAR(m.next_step, c.FrameStep(), 1e-9);
        EXPECT_NEAR(0.99609375 + m.next_step, c.frame_seconds, 1e-9);
        EXPECT_NEAR(0.25, c.real_frame_delta, 1e-9);
        if (m.next_ticks) {
            EXPECT_EQ(m.next_ticks, c.frame_ticks);
        }
    }
}

TEST_F(ClockTest, FixedStepCatchesUpAndHoldKeepsTheFrameTimeStill) {
    clock().SetFixedStep(1);
    clock().SetFrameTicks(100);
    EXPECT_DOUBLE_EQ(100 / 256.0, clock().frame_seconds);
    advance(2.0);  // 512 ticks: taken as 255 now and the rest at the next steps
    EXPECT_DOUBLE_EQ(255 / 256.0, clock().FrameStep());
    EXPECT_DOUBLE_EQ(255 / 256.0, clock().FrameStep());
    EXPECT_DOUBLE_EQ(2 / 256.0, clock().FrameStep());
    EXPECT_DOUBLE_EQ(0.0, clock().FrameStep());
    EXPECT_EQ(100 + 512, clock().frame_ticks);
    clock().hold = 1;
    advance(0.5);
    EXPECT_DOUBLE_EQ(128 / 256.0, clock().FrameStep());
    EXPECT_EQ(100 + 512, clock().frame_ticks);
    EXPECT_EQ(100 + 512, clock().step_accumulator);
    clock().hold = 0;
    advance(0.25);  // the held half second is not made up
    EXPECT_DOUBLE_EQ(64 / 256.0, clock().FrameStep());
    EXPECT_EQ(100 + 512 + 64, clock().frame_ticks);
}

TEST_F(ClockTest, ResyncRestartsTheStepFromNow) {
    clock().SetFixedStep(1);
    clock().SetFrameTicks(0);
    advance(0.5);
    clock().Resync(0);  // the half second is forgotten
    advance(0.25);
    EXPECT_DOUBLE_EQ(64 / 256.0, clock().FrameStep());
    EXPECT_NEAR(0.25, clock().real_frame_delta, 1e-6);
}

TEST_F(ClockTest, ExportsReadTheLibraryClock) {
    Clock& library = *application_ClockGet();
    EXPECT_EQ(&platform::library_clock(), &library);
    application_elapsed_seconds_f64_get();  // the jump to the fake counter is a long gap: dropped
    double seconds = application_elapsed_seconds_f64_get();
    DWORD ms = application_elapsed_milliseconds_u32_get();
    advance(1.5);
    EXPECT_NEAR(seconds + 1.5, application_elapsed_seconds_f64_get(), 1e-6);
    EXPECT_EQ(ms + 1500, application_elapsed_milliseconds_u32_get());
    library.FrameStep();
    advance(0.125);
    library.FrameStep();
    EXPECT_NEAR(0.125, application_real_frame_delta_seconds_f64_get(), 1e-6);
    EXPECT_EQ(library.real_frame_delta, application_real_frame_delta_seconds_f64_get());
    // Past 2^32 milliseconds the count wraps.
    INT32 ticks = library.ticks;
    library.ticks = 0x7FFFFF00;
    DWORD expected = DWORD(UINT64(std::floor(0x7FFFFF00 / 256.0 * 1000.0 +
                                             double(library.fraction) * library.seconds_per_fraction_unit * 1000.0)));
    EXPECT_EQ(expected, application_elapsed_milliseconds_u32_get());
    library.ticks = ticks;
}
