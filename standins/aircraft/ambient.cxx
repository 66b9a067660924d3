// The ambient variables (ambient.hxx), in any unit of their kinds.
#include "standins/aircraft/ambient.hxx"

#include "standins/aircraft/control.h"
#include "standins/aircraft/unit_scale.hxx"
#include "standins/support/read_path.hxx"

namespace {

constexpr int kUnitsCelsius = 124, kUnitsMillibars = 130, kUnitsInchesOfMercury = 131;
constexpr double kMillibarsPerInch = 33.86388666666671, kKnot = 1852.0 / 3600.0;

STANDIN_AMBIENT_SOURCE g_source = nullptr;  // set by the weather module at its start, main thread

// The base value (degrees, metres per second, metres, Celsius, millibars) in the asked units; false when they
// are not of its kind.
STANDIN_READ_PATH bool in_units(int kind, double base, int units, double* value) {
    if (kind == standin::kUnitNone) {
        if (units == kUnitsCelsius) return *value = base, true;
        return false;
    }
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
        case kTemperature: return in_units(kUnitNone, weather.temperature_celsius, units, value);
        case kSeaLevelPressure:
            if (units == kUnitsMillibars) return *value = weather.sea_level_millibars, true;
            if (units == kUnitsInchesOfMercury) return *value = weather.sea_level_millibars / kMillibarsPerInch, true;
            return false;
    }
    return false;
}

}  // namespace standin::ambient

MODULE_FUNCTION void MODULE_CALL standin_aircraft_set_ambient_source(STANDIN_AMBIENT_SOURCE source) {
    g_source = source;
}
