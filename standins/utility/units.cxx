// Units names and conversions. A group's base unit has factor 1; a value in a
// unit times its factor gives the value in the base unit.
#include <cstring>

#include "modules/utility.h"
#include "standins/utility/control.h"

namespace {

enum Group { kLength, kAngle, kAngularRate, kAngularAcceleration, kSpeed, kAcceleration, kRatio, kTime, kTemperature, kPressure, kVolume };

struct Unit {
    int code;
    Group group;
    double factor;
    const char* names[6];
};

constexpr double kDegree = 0.017453292519943295;
constexpr double kFoot = 0.3048;

const Unit kUnits[] = {
    {UNITS_METERS, kLength, 1.0, {"meter", "meters", "metre", "metres", "m"}},
    {UNITS_FEET, kLength, kFoot, {"foot", "feet", "ft"}},
    {UNITS_KILOMETERS, kLength, 1000.0, {"kilometer", "kilometers", "kilometre", "kilometres", "km"}},
    {UNITS_NAUTICAL_MILES, kLength, 1852.0, {"nautical mile", "nautical miles", "nmile", "nmiles", "nm"}},
    {UNITS_RADIANS_PER_SECOND, kAngularRate, 1.0, {"radian per second", "radians per second", "rad/s"}},
    {UNITS_DEGREES_PER_SECOND, kAngularRate, kDegree, {"degree per second", "degrees per second", "deg/s"}},
    {UNITS_NUMBER, kRatio, 1.0, {"number", "numbers", "bool", "boolean", "enum", "scalar"}},
    {UNITS_PERCENT, kRatio, 0.01, {"percent", "percentage"}},
    {UNITS_DEGREES, kAngle, kDegree, {"degree", "degrees", "deg"}},
    {UNITS_RADIANS, kAngle, 1.0, {"radian", "radians", "rad"}},
    {UNITS_FEET_PER_SECOND, kSpeed, kFoot, {"foot per second", "feet per second", "ft/s"}},
    {UNITS_METERS_PER_SECOND, kSpeed, 1.0, {"meter per second", "meters per second", "metres per second", "m/s"}},
    {UNITS_FEET_PER_MINUTE, kSpeed, kFoot / 60.0, {"foot per minute", "feet per minute", "ft/min", "fpm"}},
    {UNITS_FEET_PER_SECOND_SQUARED, kAcceleration, kFoot, {"feet per second squared", "ft/s2"}},
    {UNITS_METERS_PER_SECOND_SQUARED, kAcceleration, 1.0, {"meters per second squared", "metres per second squared", "m/s2"}},
    {UNITS_KNOTS, kSpeed, 1852.0 / 3600.0, {"knot", "knots", "kt", "kts"}},
    {UNITS_KILOMETERS_PER_HOUR, kSpeed, 1000.0 / 3600.0, {"kilometer per hour", "kilometers per hour", "km/h", "kph"}},
    {UNITS_MILES_PER_HOUR, kSpeed, 1609.344 / 3600.0, {"mile per hour", "miles per hour", "mph"}},
    {UNITS_RADIANS_PER_SECOND_SQUARED, kAngularAcceleration, 1.0, {"radians per second squared", "rad/s2"}},
    {UNITS_DEGREES_PER_SECOND_SQUARED, kAngularAcceleration, kDegree, {"degrees per second squared", "deg/s2"}},
    {UNITS_SECONDS, kTime, 1.0, {"second", "seconds", "sec", "secs", "s"}},
    {UNITS_MINUTES, kTime, 60.0, {"minute", "minutes", "min", "mins"}},
    {UNITS_HOURS, kTime, 3600.0, {"hour", "hours", "hr", "hrs"}},
    {UNITS_DAYS, kTime, 86400.0, {"day", "days"}},
    {UNITS_CELSIUS, kTemperature, 1.0, {"celsius", "degree celsius", "degrees celsius"}},
    {UNITS_MILLIBARS, kPressure, 1.0, {"millibar", "millibars", "mbar", "hectopascal", "hectopascals", "hpa"}},
    {UNITS_GALLONS, kVolume, 3.785411784, {"gallon", "gallons", "gal"}},
    {UNITS_LITERS, kVolume, 1.0, {"liter", "liters", "litre", "litres", "l"}},
    {UNITS_INCHES_OF_MERCURY, kPressure, 33.86388666666671, {"inch of mercury", "inches of mercury", "inhg"}},
};

const Unit* find(int code) {
    for (const Unit& unit : kUnits) {
        if (unit.code == code) return &unit;
    }
    return nullptr;
}

}  // namespace

UTILITY_FUNCTION int UTILITY_CALL GetUnitsEnum(const char* name) {
    if (!name) return -1;
    for (const Unit& unit : kUnits) {
        for (const char* known : unit.names) {
            if (known && lstrcmpiA(known, name) == 0) return unit.code;
        }
    }
    return -1;
}

UTILITY_FUNCTION int UTILITY_CALL standin_utility_unit_name(int index, char* buffer, int size) {
    for (const Unit& unit : kUnits) {
        for (const char* known : unit.names) {
            if (known && index-- == 0) {
                if (buffer && size > 0) lstrcpynA(buffer, known, size);
                return unit.code;
            }
        }
    }
    return -1;
}

UTILITY_FUNCTION double UTILITY_CALL ConvertUnits(double value, int to_units, int from_units) {
    const Unit* to = find(to_units);
    const Unit* from = find(from_units);
    if (!to || !from || to->group != from->group || to == from) return value;
    return value * from->factor / to->factor;
}
