// Simulator events as the simulator's modules raise them: a run of one of the
// library's chains, the event chain 16 for the simulator's own events. Nothing
// happens when the library's chains cannot be found (a test program that does
// not reference chain_execute).
#pragma once

namespace standin {

constexpr int kChainSimEvents = 16;

void run_chain(int chain, unsigned code, void* pointer);
inline void raise_sim_event(unsigned code, void* pointer = nullptr) { run_chain(kChainSimEvents, code, pointer); }

// The simulator events the stand-ins raise, by their codes on chain 16.
constexpr unsigned kEventHoldStart = 32, kEventHoldEnd = 33;  // the simulation stands while held
constexpr unsigned kEventFlightSaved = 38, kEventFlightLoaded = 40, kEventAircraftLoaded = 44;
constexpr unsigned kEventPositionChanged = 51, kEventPaused = 56, kEventUnpaused = 57;
constexpr unsigned kEventCrashed = 129, kEventCrashReset = 130;
constexpr unsigned kEventFlightPlanActivated = 288, kEventFlightPlanDeactivated = 289;
constexpr unsigned kEventWeatherModeChanged = 312;
constexpr unsigned kEventWeaponFired = 357, kEventWeaponDetonated = 358, kEventCountermeasureFired = 359,
                   kEventObjectDamagedByWeapon = 360;  // data: the module's record of it
constexpr unsigned kEventPlaybackStateChanged = 361;  // data: 2 while a recording plays
constexpr unsigned kEventRecorderStateChanged = 368;  // data: 1 while the recorder records
constexpr unsigned kEventFlightAnalysisDiagramsGenerated = 608;  // data: a byte, 1 when diagrams were made

}  // namespace standin
