// An aircraft's systems (systems.hxx): what each of the controls' events does to them.
#include "standins/aircraft/systems.hxx"

#include <cmath>
#include <type_traits>

#include "standins/support/control_events.hxx"
#include "standins/support/read_path.hxx"

namespace standin::systems {
namespace {

constexpr int kUnitsNumber = 50, kUnitsPercent = 52;

double axis(DWORD data, double low) {
    const double position = static_cast<int32_t>(data) / kAxisFull;
    return position < low ? low : position > 1.0 ? 1.0 : position;
}

// The variable's place in the systems: a number kept as a ratio, or a switch (of a const or a writable Systems).
template <typename S, typename Number = std::conditional_t<std::is_const_v<S>, const double, double>,
          typename Flag = std::conditional_t<std::is_const_v<S>, const bool, bool>>
struct Slot {
    Number* number = nullptr;
    Flag* flag = nullptr;
    double low = 0.0;  // the range's lower end (the upper is 1)
};

template <typename S>
Slot<S> slot_of(S& s, DWORD variable, int index) {
    if (variable == kThrottle && (index == 0 || index == 1)) return {&s.throttle, nullptr, 0.0};  // engine 1
    if (index != 0) return {};
    switch (variable) {
        case kGearHandle: return {nullptr, &s.gear_down};
        case kParkingBrake: return {nullptr, &s.parking_brake};
        case kAutopilotMaster: return {nullptr, &s.autopilot};
        case kLandingLight: return {nullptr, &s.landing_light};
        case kStrobeLight: return {nullptr, &s.strobes};
        case kElevator: return {&s.elevator, nullptr, -1.0};
        case kAileron: return {&s.aileron, nullptr, -1.0};
        case kRudder: return {&s.rudder, nullptr, -1.0};
    }
    return {};
}

STANDIN_READ_PATH double per_unit(int units) {
    return units == kUnitsPercent ? 100.0 : units == kUnitsNumber ? 1.0 : 0.0;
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
        case kParkingBrakes: parking_brake = !parking_brake; return true;
        case kParkingBrakeSet: parking_brake = data != 0; return true;
        case kThrottleFull: throttle = 1.0; return true;
        case kThrottleCut: throttle = 0.0; return true;
        case kThrottleSet: throttle = axis(data, 0.0); return true;
        case kApMaster: autopilot = !autopilot; return true;
        case kApMasterOn: autopilot = true; return true;
        case kApMasterOff: autopilot = false; return true;
        case kLandingLightsToggle: landing_light = !landing_light; return true;
        case kStrobesToggle: strobes = !strobes; return true;
        case kElevatorSet: elevator = axis(data, -1.0); return true;
        case kAileronSet: aileron = axis(data, -1.0); return true;
        case kRudderSet: rudder = axis(data, -1.0); return true;
    }
    return false;
}

STANDIN_READ_PATH bool Systems::read(DWORD variable, int units, int index, double* value) const {
    const double scale = per_unit(units);
    if (scale == 0.0) return false;
    if ((variable == kFlapsIndex || variable == kFlapsPercent) && index == 0) {
        *value = (variable == kFlapsIndex ? flaps : flaps / static_cast<double>(kFlapsPositions - 1)) * scale;
        return true;
    }
    const auto slot = slot_of(*this, variable, index);
    if (!slot.number && !slot.flag) return false;
    *value = (slot.number ? *slot.number : *slot.flag ? 1.0 : 0.0) * scale;
    return true;
}

int Systems::write(DWORD variable, int units, int index, double value) {
    const double scale = per_unit(units);
    const bool flaps_variable = (variable == kFlapsIndex || variable == kFlapsPercent) && index == 0;
    const auto slot = slot_of(*this, variable, index);
    if (!flaps_variable && !slot.number && !slot.flag) return -1;
    if (scale == 0.0 || !std::isfinite(value)) return 1;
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
    if (ratio < slot.low || ratio > 1.0) return 1;
    *slot.number = ratio;
    return 0;
}

Systems airborne() {
    Systems s;
    s.gear_down = false;
    s.throttle = 0.75;
    return s;
}

}  // namespace standin::systems
