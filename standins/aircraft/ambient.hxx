// The weather around an object as its ambient variables read it: what the
// weather module answers for where the object is (standin_aircraft_set_ambient_source).
#pragma once

#include "modules/aircraft.h"

namespace standin::ambient {

// Variables of the weather around an object (as the vehicle-simulation module names them).
constexpr DWORD kWindDirection = 630, kWindVelocity = 631, kVisibility = 632, kTemperature = 633,
                kSeaLevelPressure = 634;

inline bool holds(DWORD variable) { return variable >= kWindDirection && variable <= kSeaLevelPressure; }
// False for units not of the variable's kind, an index but 0, or no weather to ask.
bool read(const LATLONALT& at, DWORD variable, int units, int index, double* value);
// The air's motion at the place, metres per second toward the east and the north; calm without weather to ask.
void wind(const LATLONALT& at, double* east, double* north);

}  // namespace standin::ambient
