// The application clock: the performance counter turned into clock time in ticks
// of 1/256 second, at an adjustable rate, with a frame time line that the host
// advances once per frame. One object for the life of the library.
#pragma once

#include "appframe/base.h"

#ifdef __cplusplus

// The record handed out by application_ClockGet; other modules read its fields
// (and the host sets the whole-tick and hold flags), so its layout is fixed.
class Clock {
public:
    Clock();

    // Counts the time since the last reading; returns the raw counts.
    virtual UINT64 Update();
    // Re-reads the counter frequency.
    virtual void RefreshFrequency();
    // Clock seconds per real second; a rate of 0 or below, or one that leaves no
    // whole count per clock second, is refused and the rate stays.
    virtual void SetRate(double rate);
    // Advances the frame time; returns the frame delta in seconds.
    virtual double FrameStep();
    virtual void SetFrameTicks(int ticks);
    virtual void Resync(int ticks);
    virtual void SetFixedStep(BYTE flag);

    // Elapsed clock seconds as of the last reading.
    double ElapsedSeconds() const { return ticks / 256.0 + double(fraction) * seconds_per_fraction_unit; }

    BYTE whole_tick;                   // frame steps advance in whole ticks (not in fixed-step mode)
    BYTE hold;                         // fixed-step mode: the frame time stands
    UINT64 counter_frequency;          // counter counts per second
    UINT64 counts_per_clock_second;    // counter frequency / rate
    UINT64 last_reading;
    UINT64 largest_gap;                // a longer interval between two readings is not counted
    UINT64 raw_counts;                 // all counted intervals, in counter counts
    UINT64 fraction;                   // not yet whole ticks, in 1/256 counts
    INT32 ticks;                       // elapsed clock time in 1/256 second
    double frequency;
    double seconds_per_count;
    double milliseconds_per_count;
    double rate;
    double seconds_per_fraction_unit;
    double frame_delta;                // seconds of the last frame step
    double real_frame_delta;           // real seconds between the last two frame steps
    INT32 ticks_at_last_step;
    double frame_start;
    double elapsed_at_last_step;
    BYTE fixed_step;
    INT32 step_accumulator;            // ticks
    INT32 frame_ticks;                 // frame time in 1/256 second
    double frame_seconds;
};

#else
typedef struct Clock Clock;
#endif

APPFRAME_API Clock* APPFRAME_CALL application_ClockGet(void);
// Updates the clock, then the elapsed clock seconds.
APPFRAME_API double APPFRAME_CALL application_elapsed_seconds_f64_get(void);
// Updates the clock, then the elapsed clock milliseconds, wrapping modulo 2^32.
APPFRAME_API DWORD APPFRAME_CALL application_elapsed_milliseconds_u32_get(void);
// The real frame delta of the last frame step (no update).
APPFRAME_API double APPFRAME_CALL application_real_frame_delta_seconds_f64_get(void);
