// Units of one kind convert into each other: the kind and the size of one unit in the kind's base.
#pragma once

#include <cmath>

namespace standin {

enum UnitKind { kUnitNone = -1, kUnitLength = 0, kUnitAngle = 1, kUnitSpeed = 2, kUnitTime = 3, kUnitVolume = 4 };

struct UnitScale {
    int kind;
    double scale;  // base units (metres, radians, metres per second, seconds, litres) per unit
};

inline UnitScale unit_scale(int units) {
    switch (units) {
        case 0: return {kUnitLength, 1.0};                    // metres
        case 1: return {kUnitLength, 0.3048};                 // feet
        case 2: return {kUnitLength, 1000.0};                 // kilometres
        case 3: return {kUnitLength, 1852.0};                 // nautical miles
        case 65: return {kUnitAngle, 0.017453292519943295};   // degrees
        case 66: return {kUnitAngle, 1.0};                    // radians
        case 74: return {kUnitSpeed, 0.3048};                 // feet per second
        case 75: return {kUnitSpeed, 1.0};                    // metres per second
        case 77: return {kUnitSpeed, 0.3048 / 60.0};          // feet per minute
        case 85: return {kUnitSpeed, 1852.0 / 3600.0};        // knots
        case 87: return {kUnitSpeed, 1000.0 / 3600.0};        // kilometres per hour
        case 88: return {kUnitSpeed, 1609.344 / 3600.0};      // miles per hour
        case 117: return {kUnitTime, 1.0};                    // seconds
        case 118: return {kUnitTime, 60.0};                   // minutes
        case 119: return {kUnitTime, 3600.0};                 // hours
        case 120: return {kUnitTime, 86400.0};                // days
        case 160: return {kUnitVolume, 3.785411784};          // gallons
        case 161: return {kUnitVolume, 1.0};                  // litres
    }
    return {kUnitNone, 1.0};
}

// Whether a value given in units reads finite in every unit of its kind (degrees, feet, kilometres
// per hour, seconds and litres are the smallest units of their kinds): one that does not is refused by the writers.
inline bool finite_in_every_unit(double value, int units) {
    const UnitScale given = unit_scale(units);
    constexpr double kSmallest[] = {0.3048, 0.017453292519943295, 1000.0 / 3600.0, 1.0, 1.0};  // length ... volume
    const double base = value * given.scale;
    return std::isfinite(base) && (given.kind < 0 || std::isfinite(base / kSmallest[given.kind]));
}

}  // namespace standin
