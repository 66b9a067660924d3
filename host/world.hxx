// What the host's world holds besides the user aircraft's flight, for clients
// to find under the host as they would in the simulator: a small mission in the
// scene world (a goal, a mission objective over it, a flight segment ending at a
// landing trigger), attach points on the user aircraft, the lighting's shadow
// switches, and the clock's time of day ("ZULU TIME"), which runs with the
// simulation from the start of the flight session. Each part is set up only when
// the module that holds it is the project's stand-in.
#pragma once

namespace host {

// Sets the world up; the parts whose stand-in is not loaded are left out.
void world_start();
// Advances the time of day to the tick count (milliseconds), at the simulation rate; paused, the time passes and
// the clock stands.
void world_frame(unsigned long now_ms, bool paused);

}  // namespace host
