// The user aircraft's flight while the host runs. The simulator's own
// aircraft module moves its user object every simulated frame; the stand-in
// aircraft module flies it from one state only by the time it is handed. When
// the library runs with that stand-in, the host plays the simulation's part:
// it starts the flight (a steady climbing turn) and hands it the time that
// passed at every host frame, so that VelaLink clients reading the user
// aircraft see values that change from frame to frame. With the
// simulation-scheduler stand-in it also runs the simulation's frames, 30 a
// second, and with them the scheduler's frame callbacks. While the simulation
// is paused, neither the flight nor the simulation's frames advance; else both
// run at the simulation rate the scheduler stand-in was asked for.
#pragma once

namespace host {

// Starts the flight; false (and nothing done) when the aircraft module is not the stand-in.
bool user_aircraft_start();
// Advances the flight to the given tick count (milliseconds); paused, the time passes unflown. clock_ms: a
// clock of milliseconds that bounds the simulation frames one call runs.
void user_aircraft_frame(unsigned long now_ms, bool paused, double (*clock_ms)());
// The simulation rate: 1 real time (and without the simulation-scheduler stand-in), 0.25 to 128.
double simulation_rate();
// Whether the simulation is paused (the global-data stand-in's pause; false without it).
bool simulation_paused();

}  // namespace host
