// An aircraft's systems (systems.hxx): what each of the controls' events does to them, and their seconds.
#include "standins/aircraft/systems.hxx"

#include <cmath>
#include <type_traits>

#include "standins/aircraft/unit_scale.hxx"
#include "standins/support/control_events.hxx"
#include "standins/support/read_path.hxx"

namespace standin::systems {
namespace {

constexpr int kUnitsNumber = 50, kUnitsPercent = 52;
// The steps of the autopilot's INC and DEC events.
constexpr double kAltitudeStepFeet = 100.0, kHeadingStepDegrees = 1.0, kAirspeedStepKnots = 1.0;
// The autopilot's settings take these ranges (feet, knots); a heading wraps into 0 to 360.
constexpr double kLowestTargetFeet = -2000.0, kHighestTargetFeet = 100000.0, kFastestTargetKnots = 1000.0;

double axis(DWORD data, double low) {
    const double position = static_cast<int32_t>(data) / kAxisFull;
    return position < low ? low : position > 1.0 ? 1.0 : position;
}
double clamped(double value, double low, double high) { return value < low ? low : value > high ? high : value; }
double altitude_within(double feet) { return clamped(feet, kLowestTargetFeet, kHighestTargetFeet); }
double airspeed_within(double knots) { return clamped(knots, 0.0, kFastestTargetKnots); }

// The variable's place in the systems: a number kept as a ratio, or a switch (of a const or a writable Systems);
// a measure (kind >= 0) is kept in its own unit, base units per unit in scale, within low to high.
template <typename S, typename Number = std::conditional_t<std::is_const_v<S>, const double, double>,
          typename Flag = std::conditional_t<std::is_const_v<S>, const bool, bool>>
struct Slot {
    Number* number = nullptr;
    Flag* flag = nullptr;
    double low = 0.0, high = 1.0;
    bool read_only = false;
    int kind = kUnitNone;
    double scale = 1.0;
};

template <typename S>
Slot<S> slot_of(S& s, DWORD variable, int index) {
    if ((variable == kThrottle || variable == kCombustion) && (index == 0 || index == 1)) {  // engine 1
        if (variable == kThrottle) return {&s.throttle, nullptr};
        return {nullptr, &s.combustion, 0.0, 1.0, true};
    }
    if (index != 0) return {};
    switch (variable) {
        case kGearHandle: return {nullptr, &s.gear_down};
        case kParkingBrake: return {nullptr, &s.parking_brake};
        case kAutopilotMaster: return {nullptr, &s.autopilot};
        case kAltitudeLock: return {nullptr, &s.altitude_hold};
        case kHeadingLock: return {nullptr, &s.heading_hold};
        case kAirspeedHold: return {nullptr, &s.airspeed_hold};
        case kLandingLight: return {nullptr, &s.landing_light};
        case kStrobeLight: return {nullptr, &s.strobes};
        case kStallWarning: return {nullptr, &s.stall_warning, 0.0, 1.0, true};
        case kElevator: return {&s.elevator, nullptr, -1.0};
        case kAileron: return {&s.aileron, nullptr, -1.0};
        case kRudder: return {&s.rudder, nullptr, -1.0};
        case kFlapsLeft:
        case kFlapsRight: return {&s.flaps_extended, nullptr, 0.0, 1.0, true};
        case kAltitudeLockVar:
            return {&s.altitude_target, nullptr, kLowestTargetFeet, kHighestTargetFeet, false, kUnitLength,
                    flight_model::kFoot};
        case kHeadingLockDir:
            return {&s.heading_target, nullptr, 0.0, 360.0, false, kUnitAngle, flight_model::kRadiansPerDegree};
        case kAirspeedHoldVar:
            return {&s.airspeed_target, nullptr, 0.0, kFastestTargetKnots, false, kUnitSpeed, flight_model::kKnot};
        case kFuelLeft: return {&s.fuel[0], nullptr, 0.0, kTankGallons, false, kUnitVolume, unit_scale(160).scale};
        case kFuelRight: return {&s.fuel[1], nullptr, 0.0, kTankGallons, false, kUnitVolume, unit_scale(160).scale};
    }
    return {};
}

// The read-only fuel measures: the capacities and the total, in gallons.
bool fuel_measure(const Systems& s, DWORD variable, int index, double* gallons) {
    if (index != 0) return false;
    switch (variable) {
        case kFuelLeftCapacity:
        case kFuelRightCapacity: return *gallons = kTankGallons, true;
        case kFuelTotalCapacity: return *gallons = 2 * kTankGallons, true;
        case kFuelTotal: return *gallons = s.fuel[0] + s.fuel[1], true;
    }
    return false;
}

STANDIN_READ_PATH double per_unit(int units) {
    return units == kUnitsPercent ? 100.0 : units == kUnitsNumber ? 1.0 : 0.0;
}

bool engine_rpm(DWORD variable, int units, int index) {
    return variable == kEngineRpm && units == kUnitsNumber && index >= 0 && index < kEngineIndexes;
}

}  // namespace

bool Systems::act(uint32_t event, DWORD data) {
    using namespace standin::controls;
    switch (event) {
        case kGearToggle: gear_down = !gear_down; return true;
        case kGearUp: gear_down = false; return true;
        case kGearDown: gear_down = true; return true;
        case kFlapsUp: flaps = 0; return true;
        case kFlapsDown: flaps = kFlapsPositions - 1; return true;
        case kFlapsIncrease: flaps += flaps < kFlapsPositions - 1 ? 1 : 0; return true;
        case kFlapsDecrease: flaps -= flaps > 0 ? 1 : 0; return true;
        case kFlapsSet: flaps = static_cast<int>(std::lround(axis(data, 0.0) * (kFlapsPositions - 1))); return true;
        case kParkingBrakes: parking_brake = !parking_brake; return true;
        case kParkingBrakeSet: parking_brake = data != 0; return true;
        case kThrottleFull: throttle = 1.0; return true;
        case kThrottleCut: throttle = 0.0; return true;
        case kThrottleSet: throttle = axis(data, 0.0); return true;
        case kApMaster: autopilot = !autopilot; return true;
        case kApMasterOn: autopilot = true; return true;
        case kApMasterOff: autopilot = false; return true;
        case kApAltHold: altitude_hold = !altitude_hold; return true;
        case kApAltHoldOn: altitude_hold = true; return true;
        case kApAltHoldOff: altitude_hold = false; return true;
        case kApAltVarSet: altitude_target = altitude_within(static_cast<int32_t>(data)); return true;
        case kApAltVarIncrease: altitude_target = altitude_within(altitude_target + kAltitudeStepFeet); return true;
        case kApAltVarDecrease: altitude_target = altitude_within(altitude_target - kAltitudeStepFeet); return true;
        case kApHdgHold: heading_hold = !heading_hold; return true;
        case kApHdgHoldOn: heading_hold = true; return true;
        case kApHdgHoldOff: heading_hold = false; return true;
        case kHeadingBugSet: heading_target = flight_model::wrap_degrees(static_cast<int32_t>(data)); return true;
        case kHeadingBugIncrease:
            heading_target = flight_model::wrap_degrees(heading_target + kHeadingStepDegrees);
            return true;
        case kHeadingBugDecrease:
            heading_target = flight_model::wrap_degrees(heading_target - kHeadingStepDegrees);
            return true;
        case kApAirspeedHold: airspeed_hold = !airspeed_hold; return true;
        case kApAirspeedOn: airspeed_hold = true; return true;
        case kApAirspeedOff: airspeed_hold = false; return true;
        case kApSpdVarSet: airspeed_target = airspeed_within(static_cast<int32_t>(data)); return true;
        case kApSpdVarIncrease: airspeed_target = airspeed_within(airspeed_target + kAirspeedStepKnots); return true;
        case kApSpdVarDecrease: airspeed_target = airspeed_within(airspeed_target - kAirspeedStepKnots); return true;
        case kLandingLightsToggle: landing_light = !landing_light; return true;
        case kStrobesToggle: strobes = !strobes; return true;
        case kElevatorSet: elevator = axis(data, -1.0); return true;
        case kAileronSet: aileron = axis(data, -1.0); return true;
        case kRudderSet: rudder = axis(data, -1.0); return true;
    }
    return false;
}

STANDIN_READ_PATH bool Systems::read(DWORD variable, int units, int index, double* value) const {
    if (engine_rpm(variable, units, index)) return *value = rpm[index], true;
    double gallons = 0.0;
    const auto slot = slot_of(*this, variable, index);
    const bool fuel = !slot.number && !slot.flag && fuel_measure(*this, variable, index, &gallons);
    if (fuel || slot.kind != kUnitNone) {
        const UnitScale asked = unit_scale(units);
        if (asked.kind != (fuel ? kUnitVolume : slot.kind)) return false;
        *value = (fuel ? gallons * unit_scale(160).scale : *slot.number * slot.scale) / asked.scale;
        return true;
    }
    const double scale = per_unit(units);
    if (scale == 0.0) return false;
    if ((variable == kFlapsIndex || variable == kFlapsPercent) && index == 0) {
        *value = (variable == kFlapsIndex ? flaps : flaps / static_cast<double>(kFlapsPositions - 1)) * scale;
        return true;
    }
    if (!slot.number && !slot.flag) return false;
    *value = (slot.number ? *slot.number : *slot.flag ? 1.0 : 0.0) * scale;
    return true;
}

int Systems::write(DWORD variable, int units, int index, double value) {
    if (engine_rpm(variable, units, index)) {
        if (!std::isfinite(value)) return 1;
        rpm[index] = value;
        rpm_held[index] = true;
        return 0;
    }
    double gallons = 0.0;
    if (fuel_measure(*this, variable, index, &gallons)) return 1;  // the capacities and the total: read only
    const bool flaps_variable = (variable == kFlapsIndex || variable == kFlapsPercent) && index == 0;
    const auto slot = slot_of(*this, variable, index);
    if (!flaps_variable && !slot.number && !slot.flag) return -1;
    if (slot.read_only || !std::isfinite(value)) return 1;
    if (slot.kind != kUnitNone) {
        const UnitScale given = unit_scale(units);
        if (given.kind != slot.kind || !finite_in_every_unit(value, units)) return 1;
        double own = value * given.scale / slot.scale;
        if (variable == kHeadingLockDir) own = flight_model::wrap_degrees(own);
        if (own < slot.low || own > slot.high) return 1;
        *slot.number = own;
        return 0;
    }
    const double scale = per_unit(units);
    if (scale == 0.0) return 1;
    const double ratio = value / scale;
    if (flaps_variable) {
        // The handle stops at its positions: a percent between them takes the nearest.
        const double position = variable == kFlapsIndex ? ratio : ratio * (kFlapsPositions - 1);
        if (position < -0.5 || position > kFlapsPositions - 0.5) return 1;
        flaps = static_cast<int>(std::lround(position));
        return 0;
    }
    if (slot.flag) {
        *slot.flag = ratio != 0.0;
        return 0;
    }
    if (ratio < slot.low || ratio > slot.high) return 1;
    *slot.number = ratio;
    return 0;
}

void Systems::run(double seconds, bool may_run) {
    const double handle = flaps / static_cast<double>(kFlapsPositions - 1), travel = kFlapsTravelPerSecond * seconds;
    flaps_extended = flaps_extended < handle ? std::fmin(handle, flaps_extended + travel)
                                             : std::fmax(handle, flaps_extended - travel);
    combustion = may_run && fuel[0] + fuel[1] > 0.0;
    if (combustion) {
        const double per_hour = kIdleGallonsPerHour + (kFullGallonsPerHour - kIdleGallonsPerHour) * throttle;
        double burn = per_hour * seconds / 3600.0;
        // In equal parts from the tanks that hold fuel; what one lacks, the other gives.
        const double share = burn / ((fuel[0] > 0.0) + (fuel[1] > 0.0));
        for (double& tank : fuel) {
            const double taken = std::fmin(tank, share);
            tank -= taken, burn -= taken;
        }
        for (double& tank : fuel) {
            const double taken = std::fmin(tank, burn);
            tank -= taken, burn -= taken;
        }
    }
    const bool moved = throttle != rpm_throttle;
    rpm_throttle = throttle;
    const double settles = combustion ? kIdleRpm + (kFullThrottleRpm - kIdleRpm) * throttle : 0.0;
    for (int i = 0; i < kEngineIndexes; ++i) {
        if (moved || !combustion) rpm_held[i] = false;
        if (!rpm_held[i]) rpm[i] += (settles - rpm[i]) * (1.0 - std::exp(-seconds / kRpmLagSeconds));
    }
}

flight_model::Controls Systems::controls() const {
    flight_model::Controls c{throttle, elevator, aileron, rudder, gear_down, parking_brake};
    c.flaps = flaps_extended;
    c.engine_running = combustion;
    c.holds = {autopilot && altitude_hold, autopilot && heading_hold, autopilot && airspeed_hold,
               altitude_target,          heading_target,          airspeed_target};
    return c;
}

Systems airborne() {
    Systems s;
    s.gear_down = false;
    s.throttle = 0.75;
    s.rpm[0] = s.rpm[1] = kIdleRpm + (kFullThrottleRpm - kIdleRpm) * s.throttle;
    s.altitude_target = 5000.0;
    s.heading_target = 270.0;
    s.airspeed_target = 120.0;
    return s;
}

}  // namespace standin::systems
