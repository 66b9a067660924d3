// The application clock. Elapsed time is integer arithmetic on the counter
// (whole ticks plus a remainder), so no precision is lost over long runs.
#include "appframe/clock.h"

#include <algorithm>
#include <cstddef>

#include "platform/clock/clock_internal.hxx"

namespace {

const platform::ClockCounter* g_counter = nullptr;

UINT64 read_counter() {
    if (g_counter) return g_counter->read();
    LARGE_INTEGER value;
    QueryPerformanceCounter(&value);
    return UINT64(value.QuadPart);
}

UINT64 read_frequency() {
    if (g_counter) return g_counter->frequency();
    LARGE_INTEGER value;
    QueryPerformanceFrequency(&value);
    return UINT64(value.QuadPart);
}

// Tick counts wrap rather than overflow (the 32-bit ticks run out after 97 days).
INT32 wrapping_add(INT32 a, INT32 b) { return INT32(UINT32(a) + UINT32(b)); }

constexpr double kLongestSmoothStep = 255.0 / 256.0;

}  // namespace

namespace platform {

Clock& library_clock() {
    static Clock clock;
    return clock;
}

void set_clock_counter(const ClockCounter* counter) { g_counter = counter; }

}  // namespace platform

namespace {
[[maybe_unused]] Clock& g_clock_at_load = platform::library_clock();
}

Clock::Clock()
    : whole_tick(0), hold(0), counter_frequency(read_frequency()), counts_per_clock_second(0),
      last_reading(read_counter()), largest_gap(4 * counter_frequency), raw_counts(0), fraction(0), ticks(0),
      frequency(double(counter_frequency)), seconds_per_count(1.0 / frequency),
      milliseconds_per_count(1000.0 / frequency), rate(0.0), seconds_per_fraction_unit(0.0), frame_delta(0.0),
      real_frame_delta(0.0), ticks_at_last_step(0), frame_start(0.0), elapsed_at_last_step(0.0), fixed_step(0),
      step_accumulator(0), frame_ticks(0), frame_seconds(0.0) {
    Clock::SetRate(1.0);  // rescales the empty fraction to 1
}

UINT64 Clock::Update() {
    UINT64 reading = read_counter();
    UINT64 delta = reading - last_reading;
    last_reading = reading;
    if (delta >= largest_gap) {
        // A long stall (a debugger, a suspended machine) is not counted.
        RefreshFrequency();
        return raw_counts;
    }
    raw_counts += delta;
    fraction += delta * 256;
    ticks = wrapping_add(ticks, INT32(fraction / counts_per_clock_second));
    fraction %= counts_per_clock_second;
    return raw_counts;
}

void Clock::RefreshFrequency() {
    UINT64 now = read_frequency();
    if (now == counter_frequency) return;
    counter_frequency = now;
    largest_gap = 4 * now;
    frequency = double(now);
    seconds_per_count = 1.0 / frequency;
    milliseconds_per_count = 1000.0 / frequency;
    SetRate(rate);
}

void Clock::SetRate(double r) {
    // Refused: no rate, a negative one, or one that leaves no whole count (or
    // more than 64 bits of them) per clock second.
    if (!(r > 0.0)) return;
    double counts = frequency / r;
    if (!(counts >= 1.0 && counts < 18446744073709551616.0)) return;
    rate = r;
    counts_per_clock_second = UINT64(counts);
    double unit = (1.0 / 256.0) / double(counts_per_clock_second);
    fraction = UINT64(double(fraction) * seconds_per_fraction_unit / unit) + 1;
    seconds_per_fraction_unit = unit;
    double now = ElapsedSeconds();
    if (elapsed_at_last_step > now) elapsed_at_last_step = now;  // keeps the next real frame delta >= 0
}

double Clock::FrameStep() {
    Update();
    double t = ElapsedSeconds();
    INT32 d = wrapping_add(ticks, -ticks_at_last_step);
    ticks_at_last_step = ticks;
    real_frame_delta = t - elapsed_at_last_step;
    elapsed_at_last_step = t;

    if (fixed_step) {
        step_accumulator = wrapping_add(step_accumulator, d);
        INT32 s = std::clamp(wrapping_add(step_accumulator, -frame_ticks), 0, 255);
        frame_start = ticks / 256.0;
        if (!hold) {
            frame_ticks = wrapping_add(frame_ticks, s);
            frame_seconds = frame_ticks / 256.0;
        } else {
            step_accumulator = frame_ticks;
        }
        frame_delta = s / 256.0;
        return frame_delta;
    }
    if (whole_tick) {
        INT32 s = d >= 256 ? 255 : d;
        frame_start = ticks / 256.0;
        frame_ticks = wrapping_add(frame_ticks, s);
        frame_seconds = frame_ticks / 256.0;
        step_accumulator = s;
        frame_delta = s / 256.0;
        return frame_delta;
    }
    double s = std::min(real_frame_delta, kLongestSmoothStep);
    frame_seconds += s;
    frame_start = t;
    frame_ticks = INT32(frame_seconds * 256.0);
    step_accumulator = d;
    frame_delta = s;
    return frame_delta;
}

void Clock::SetFrameTicks(int n) {
    frame_ticks = n;
    frame_seconds = n / 256.0;
    Resync(n);
}

void Clock::Resync(int n) {
    step_accumulator = n;
    Update();
    ticks_at_last_step = ticks;
    elapsed_at_last_step = ElapsedSeconds();
}

void Clock::SetFixedStep(BYTE flag) { fixed_step = flag; }

// The record's layout as other modules see it (offsetof on a class with virtual functions).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(Clock, whole_tick) == 4 && offsetof(Clock, hold) == 5);
static_assert(offsetof(Clock, counter_frequency) == 8 && offsetof(Clock, fraction) == 48);
static_assert(offsetof(Clock, ticks) == 56 && offsetof(Clock, frequency) == 64);
static_assert(offsetof(Clock, real_frame_delta) == 112 && offsetof(Clock, ticks_at_last_step) == 120);
static_assert(offsetof(Clock, frame_start) == 128 && offsetof(Clock, fixed_step) == 144);
static_assert(offsetof(Clock, step_accumulator) == 148 && offsetof(Clock, frame_ticks) == 152);
static_assert(offsetof(Clock, frame_seconds) == 160 && sizeof(Clock) == 168);
#pragma GCC diagnostic pop

APPFRAME_API Clock* APPFRAME_CALL application_ClockGet(void) { return &platform::library_clock(); }

APPFRAME_API double APPFRAME_CALL application_elapsed_seconds_f64_get(void) {
    Clock& clock = platform::library_clock();
    clock.Update();
    return clock.ElapsedSeconds();
}

APPFRAME_API DWORD APPFRAME_CALL application_elapsed_milliseconds_u32_get(void) {
    Clock& clock = platform::library_clock();
    clock.Update();
    double ms = double(clock.fraction) * clock.seconds_per_fraction_unit * 1000.0 + clock.ticks * (1.0 / 256.0) * 1000.0;
    return DWORD(INT64(ms));  // wraps modulo 2^32 past 49.7 days instead of overflowing the conversion
}

APPFRAME_API double APPFRAME_CALL application_real_frame_delta_seconds_f64_get(void) {
    return platform::library_clock().real_frame_delta;
}
