#include "host/user_aircraft.hxx"

#include <windows.h>

namespace host {

namespace {

using Start = void(__stdcall*)();
using Advance = void(__stdcall*)(DWORD);
Advance g_advance = nullptr;
unsigned long g_last_ms = 0;
bool g_started = false;

// The simulation's frames, 30 a second, through the simulation-scheduler stand-in: they
// run its frame callbacks (the VelaLink requests of every simulation frame among them,
// the objects clients made in flight). After a stall it catches up over the host frames
// that follow: each runs the simulation frames due while they have taken less than
// kSimulationFramesBudgetMs (one at least), and at most a second of them waits. Run all
// at once, a second of frames of many objects took longer than the second it caught up,
// and every frame after it ran a second of frames again: frames of half a second.
// At a rate above real time as many more are due, and a second of them at that rate may wait.
Advance g_run_simulation_frames = nullptr;
constexpr unsigned long kSimulationFrameMs = 1000 / 30, kMostSimulationFramesOwed = 30;
constexpr double kSimulationFramesBudgetMs = 8;
unsigned long g_simulation_ms = 0;
double g_unflown_ms = 0;  // the simulation's time short of a whole millisecond, carried to the next frame

template <typename T>
T export_of(HMODULE module, const char* name) {
    return reinterpret_cast<T>(reinterpret_cast<void*>(module ? GetProcAddress(module, name) : nullptr));
}

}  // namespace

bool user_aircraft_start() {
    HMODULE aircraft = GetModuleHandleA("aircraft.dll");
    auto start = export_of<Start>(aircraft, "standin_aircraft_flight_start");
    g_advance = export_of<Advance>(aircraft, "standin_aircraft_flight_advance");
    using LogReads = void(__stdcall*)(BOOL log);
    auto log_reads = export_of<LogReads>(aircraft, "standin_aircraft_object_log_reads");
    if (!start || !g_advance) return g_advance = nullptr, false;
    g_run_simulation_frames =
        export_of<Advance>(GetModuleHandleA("simscheduler.dll"), "standin_simscheduler_run_frames");
    // Clients read the flight at every frame; nobody reads the stand-in's log of it here.
    if (log_reads) log_reads(FALSE);
    start();
    return true;
}

double simulation_rate() {
    using Rate = double(__stdcall*)();
    static const auto rate = export_of<Rate>(GetModuleHandleA("simscheduler.dll"), "standin_simscheduler_rate");
    return rate ? rate() : 1.0;
}

bool simulation_paused() {
    using Paused = BOOL(__stdcall*)();
    static const auto paused = export_of<Paused>(GetModuleHandleA("globaldata.dll"), "standin_globaldata_paused");
    return paused && paused();
}

void user_aircraft_frame(unsigned long now_ms, bool paused, double (*clock_ms)()) {
    if (!g_advance) return;
    if (!g_started) g_started = true, g_last_ms = now_ms;
    const unsigned long passed = now_ms - g_last_ms;
    g_last_ms = now_ms;
    if (paused || passed == 0) return;
    const double rate = simulation_rate();
    g_unflown_ms += passed * rate;
    const auto flown = static_cast<unsigned long>(g_unflown_ms);
    g_unflown_ms -= flown;
    if (flown == 0) return;
    g_advance(flown);
    if (!g_run_simulation_frames) return;
    g_simulation_ms += flown;
    const auto most_owed = static_cast<unsigned long>(kMostSimulationFramesOwed * (rate > 1 ? rate : 1)) * kSimulationFrameMs;
    if (g_simulation_ms > most_owed) g_simulation_ms = most_owed + g_simulation_ms % kSimulationFrameMs;
    const double began = clock_ms();
    for (bool first = true; g_simulation_ms >= kSimulationFrameMs; first = false) {
        if (!first && clock_ms() - began >= kSimulationFramesBudgetMs) break;
        g_run_simulation_frames(1);
        g_simulation_ms -= kSimulationFrameMs;
    }
}

}  // namespace host
