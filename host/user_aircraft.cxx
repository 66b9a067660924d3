#include "host/user_aircraft.hxx"

#include <windows.h>

namespace host {

namespace {

using SetNumber = void(__stdcall*)(DWORD variable, int units, int index, double value);
using Advance = void(__stdcall*)(DWORD frames);
Advance g_advance = nullptr;
// The flight is given per simulated frame of 1/30 s and advanced by the millisecond,
// so that every host frame that takes time moves it.
constexpr double kPerMillisecond = 30.0 / 1000.0;
unsigned long g_ms_since_start = 0, g_start_ms = 0;
bool g_started = false;

// The simulation's frames, 30 a second, through the simulation-scheduler stand-in: they
// run its frame callbacks (the VelaLink requests of every simulation frame among them).
// After a stall it catches up by at most a second of frames.
Advance g_run_simulation_frames = nullptr;
constexpr unsigned long kSimulationFrameMs = 1000 / 30, kMostSimulationFramesAtOnce = 30;
unsigned long g_simulation_frames = 0;

// Variable ids and units codes of the aircraft and utility modules.
constexpr DWORD kLatitude = 139, kLongitude = 140, kAltitude = 141, kHeading = 146;
constexpr DWORD kAirspeedTrue = 104, kAirspeedIndicated = 106;
constexpr int kMeters = 0, kFeet = 1, kDegrees = 65, kRadians = 66, kKnots = 85;
constexpr double kPi = 3.14159265358979323846;

struct Flight {
    DWORD variable;
    int units;
    double start;
    double per_frame;
};

// A climbing left turn north-west of the field: one row per variable and units.
constexpr Flight kFlight[] = {
    {kAltitude, kFeet, 5000.0, 0.5},
    {kAltitude, kMeters, 5000.0 * 0.3048, 0.5 * 0.3048},
    {kLatitude, kDegrees, 52.45, 0.00002},
    {kLatitude, kRadians, 52.45 * kPi / 180, 0.00002 * kPi / 180},
    {kLongitude, kDegrees, -1.55, -0.00003},
    {kLongitude, kRadians, -1.55 * kPi / 180, -0.00003 * kPi / 180},
    {kHeading, kDegrees, 270.0, -0.05},
    {kHeading, kRadians, 270.0 * kPi / 180, -0.05 * kPi / 180},
    {kAirspeedTrue, kKnots, 120.0, 0.01},
    {kAirspeedIndicated, kKnots, 112.0, 0.01},
};

}  // namespace

bool user_aircraft_start() {
    HMODULE aircraft = GetModuleHandleA("aircraft.dll");
    if (!aircraft) return false;
    auto set_number = reinterpret_cast<SetNumber>(
        reinterpret_cast<void*>(GetProcAddress(aircraft, "standin_aircraft_object_set_number")));
    auto set_motion = reinterpret_cast<SetNumber>(
        reinterpret_cast<void*>(GetProcAddress(aircraft, "standin_aircraft_object_set_motion")));
    g_advance =
        reinterpret_cast<Advance>(reinterpret_cast<void*>(GetProcAddress(aircraft, "standin_aircraft_object_advance")));
    using LogReads = void(__stdcall*)(BOOL log);
    auto log_reads =
        reinterpret_cast<LogReads>(reinterpret_cast<void*>(GetProcAddress(aircraft, "standin_aircraft_object_log_reads")));
    if (!set_number || !set_motion || !g_advance) return g_advance = nullptr, false;
    if (HMODULE scheduler = GetModuleHandleA("simscheduler.dll"))
        g_run_simulation_frames = reinterpret_cast<Advance>(
            reinterpret_cast<void*>(GetProcAddress(scheduler, "standin_simscheduler_run_frames")));
    // Clients read the flight at every frame; nobody reads the stand-in's log of it here.
    if (log_reads) log_reads(FALSE);
    for (const Flight& f : kFlight) {
        set_number(f.variable, f.units, 0, f.start);
        set_motion(f.variable, f.units, 0, f.per_frame * kPerMillisecond);
    }
    return true;
}

void user_aircraft_frame(unsigned long now_ms) {
    if (!g_advance) return;
    if (!g_started) g_started = true, g_start_ms = now_ms;
    const unsigned long due = now_ms - g_start_ms;
    if (due > g_ms_since_start) g_advance(due - g_ms_since_start), g_ms_since_start = due;
    const unsigned long frames = due / kSimulationFrameMs - g_simulation_frames;
    if (frames == 0 || !g_run_simulation_frames) return;
    g_simulation_frames += frames;
    g_run_simulation_frames(frames < kMostSimulationFramesAtOnce ? frames : kMostSimulationFramesAtOnce);
}

}  // namespace host
