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
};

namespace standin::weather {

// The nearest station's within its reach, else the global one (degrees; longitude -180 to 360).
WEATHER_OBSERVATION* observation_at(double latitude, double longitude);
// The global observation, then every station's.
void for_each_observation(const std::function<void(WEATHER_OBSERVATION&)>& change);
// No dynamic weather, from step 0 again (standin_weather_reset).
void dynamic_reset();

}  // namespace standin::weather
