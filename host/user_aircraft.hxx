// The user aircraft's flight while the host runs. The simulator's own
// aircraft module moves its user object every simulated frame; the stand-in
// aircraft container keeps whatever it is given and moves it only when told.
// When the library runs with that stand-in, the host plays the simulation's
// part: it gives the user object a steady climbing turn and advances it with
// the time that passed at every host frame, so that VelaLink clients reading
// the user aircraft see values that change from frame to frame. With the
// simulation-scheduler stand-in it also runs the simulation's frames, 30 a
// second, and with them the scheduler's frame callbacks.
#pragma once

namespace host {

// Seeds the flight; false (and nothing done) when the aircraft module is not the stand-in.
bool user_aircraft_start();
// Advances the flight to the given tick count (milliseconds).
void user_aircraft_frame(unsigned long now_ms);

}  // namespace host
