// What the weather's own parts share (observations.cxx): the observation that holds at a place, and every
// observation the module keeps, for the dynamic weather (dynamic.cxx) to change.
#pragma once

#include <functional>
#include <string>

#include "standins/aircraft/control.h"

struct WEATHER_OBSERVATION {
    std::string metar;
    // What the ambient variables read of it, and the METAR that was read from (dynamic.cxx).
    std::string read_from;
    STANDIN_AMBIENT ambient{};
    // A change under way (change.cxx): the weather it said when the change began, the METAR it goes to, and the
    // simulation frames the change takes and has taken; none while change_frames is 0.
    STANDIN_AMBIENT from{};
    std::string target;
    unsigned long long change_frames = 0, changed_frames = 0;
};

namespace standin::weather {

// The nearest station's within its reach, else the global one (degrees; longitude -180 to 360).
WEATHER_OBSERVATION* observation_at(double latitude, double longitude);
// The global observation, then every station's.
void for_each_observation(const std::function<void(WEATHER_OBSERVATION&)>& change);
// No dynamic weather, from step 0 again (standin_weather_reset).
void dynamic_reset();
// The weather a METAR reports (dynamic.cxx).
STANDIN_AMBIENT ambient_of_metar(const std::string& metar);
// The observation goes to the target METAR over the seconds of simulation frames (at once for 0); the frame's
// step of every change under way (change.cxx).
void begin_change(WEATHER_OBSERVATION& observation, const std::string& target, unsigned long seconds);
void step_changes();

}  // namespace standin::weather
