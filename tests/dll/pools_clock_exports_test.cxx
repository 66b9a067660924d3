// The clock as the host and the other modules see it, through the export table.
#include "appframe/clock.h"
#include "test_support/library.hxx"

namespace {
using ClockGetProc = Clock*(__stdcall*)();
using SecondsProc = double(__stdcall*)();
using MillisecondsProc = DWORD(__stdcall*)();
}  // namespace

TEST_F(LibraryExports, ClockFunctionsAreExportedUndecorated) {
    expect_exports({"application_ClockGet", "application_elapsed_seconds_f64_get",
                    "application_elapsed_milliseconds_u32_get", "application_real_frame_delta_seconds_f64_get"});
    EXPECT_EQ(nullptr, proc<FARPROC>("application_ClockGet@0"));
}

TEST_F(LibraryExports, ClockRecordAndElapsedTimeAgreeAcrossTheBoundary) {
    auto get = proc<ClockGetProc>("application_ClockGet");
    auto seconds = proc<SecondsProc>("application_elapsed_seconds_f64_get");
    auto milliseconds = proc<MillisecondsProc>("application_elapsed_milliseconds_u32_get");
    ASSERT_TRUE(get && seconds && milliseconds);
    Clock* clock = get();
    ASSERT_NE(nullptr, clock);
    EXPECT_EQ(clock, get());
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    EXPECT_EQ(UINT64(frequency.QuadPart), clock->counter_frequency);
    EXPECT_EQ(4 * clock->counter_frequency, clock->largest_gap);
    EXPECT_EQ(1.0, clock->rate);

    UINT64 raw = clock->Update();
    double first = clock->ElapsedSeconds();
    double s = seconds();
    DWORD ms = milliseconds();
    double last = seconds();
    EXPECT_GE(clock->Update(), raw);
    EXPECT_LE(first, s);
    EXPECT_LE(DWORD(s * 1000.0), ms);
    EXPECT_LE(ms / 1000.0, last);
}

TEST_F(LibraryExports, ClockOperationsKeepTheirSlotOrder) {
    Clock* clock = proc<ClockGetProc>("application_ClockGet")();
    auto real_delta = proc<SecondsProc>("application_real_frame_delta_seconds_f64_get");
    ASSERT_TRUE(clock && real_delta);
    UINT64 counts = clock->counts_per_clock_second;
    clock->SetRate(0.0);  // refused
    EXPECT_EQ(1.0, clock->rate);
    clock->SetRate(2.0);
    EXPECT_EQ(2.0, clock->rate);
    EXPECT_EQ(clock->counter_frequency / 2, clock->counts_per_clock_second);
    clock->SetRate(1.0);
    EXPECT_EQ(counts, clock->counts_per_clock_second);

    clock->SetFixedStep(1);
    EXPECT_EQ(1, clock->fixed_step);
    clock->hold = 1;  // the host's own flag
    clock->SetFrameTicks(77);
    EXPECT_EQ(77, clock->frame_ticks);
    EXPECT_EQ(77 / 256.0, clock->frame_seconds);
    double step = clock->FrameStep();
    EXPECT_GE(step, 0.0);
    EXPECT_LE(step, 255 / 256.0);
    EXPECT_EQ(77, clock->frame_ticks);
    clock->Resync(5);
    EXPECT_EQ(5, clock->step_accumulator);
    EXPECT_EQ(77, clock->frame_ticks);
    EXPECT_EQ(clock->real_frame_delta, real_delta());
    EXPECT_GE(real_delta(), 0.0);
    clock->hold = 0;
    clock->SetFixedStep(0);
}
