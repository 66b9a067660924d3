// The ambient variables (ambient.hxx), in any unit of their kinds.
#include "standins/aircraft/ambient.hxx"

#include <cmath>

#include "standins/aircraft/control.h"
#include "standins/aircraft/unit_scale.hxx"
#include "standins/support/read_path.hxx"

namespace {

constexpr int kUnitsCelsius = 124, kUnitsMillibars = 130, kUnitsInchesOfMercury = 131;
constexpr double kMillibarsPerInch = 33.86388666666671, kKnot = 1852.0 / 3600.0;

STANDIN_AMBIENT_SOURCE g_source = nullptr;  // set by the weather module at its start, main thread

// The value in its kind's base unit (radians, metres per second, metres) in the asked units; false when they
// are not of that kind.
STANDIN_READ_PATH bool in_units(int kind, double base, int units, double* value) {
    const standin::UnitScale asked = standin::unit_scale(units);
    if (asked.kind != kind) return false;
    *value = base / asked.scale;
    return true;
}

}  // namespace

namespace standin::ambient {

STANDIN_READ_PATH bool read(const LATLONALT& at, DWORD variable, int units, int index, double* value) {
    STANDIN_AMBIENT weather{};
    if (index != 0 || !g_source || !g_source(&at, &weather)) return false;
    switch (variable) {
        case kWindDirection:
            return in_units(kUnitAngle, weather.wind_direction_degrees * 0.017453292519943295, units, value);
        case kWindVelocity: return in_units(kUnitSpeed, weather.wind_knots * kKnot, units, value);
        case kVisibility: return in_units(kUnitLength, weather.visibility_metres, units, value);
        case kTemperature:
            if (units != kUnitsCelsius) return false;
            *value = weather.temperature_celsius;
            return true;
        case kSeaLevelPressure:
            if (units != kUnitsMillibars && units != kUnitsInchesOfMercury) return false;
            *value = weather.sea_level_millibars / (units == kUnitsMillibars ? 1.0 : kMillibarsPerInch);
            return true;
    }
    return false;
}

void wind(const LATLONALT& at, double* east, double* north) {
    STANDIN_AMBIENT weather{};
    *east = *north = 0.0;
    if (!g_source || !g_source(&at, &weather)) return;
    // The direction is where it blows from.
    const double from = weather.wind_direction_degrees * 0.017453292519943295, speed = weather.wind_knots * kKnot;
    *east = -speed * std::sin(from);
    *north = -speed * std::cos(from);
}

}  // namespace standin::ambient

MODULE_FUNCTION void MODULE_CALL standin_aircraft_set_ambient_source(STANDIN_AMBIENT_SOURCE source) {
    g_source = source;
}
