// The controls module's own events by id: the controls stand-in knows them by name, and the modules that act on
// them (the aircraft's systems, its weapons, the pause and the view) take them by these ids.
#pragma once

#include <cstdint>

namespace standin::controls {

constexpr uint32_t kThrottleFull = 0x10001, kParkingBrakes = 0x10002, kGearToggle = 0x10003, kFlapsUp = 0x10004,
                   kFlapsDown = 0x10005, kPauseToggle = 0x10006, kApMaster = 0x10007, kBeginEventBatch = 0x1000A,
                   kEndEventBatch = 0x1000B, kPauseOn = 0x10010, kPauseOff = 0x10011, kPauseSet = 0x10012,
                   kViewMode = 0x10013, kWeaponFire = 0x10014, kCountermeasureFire = 0x10015, kGearUp = 0x10016,
                   kGearDown = 0x10017, kFlapsIncrease = 0x10018, kFlapsDecrease = 0x10019, kThrottleCut = 0x1001A,
                   kThrottleSet = 0x1001B, kLandingLightsToggle = 0x1001C, kStrobesToggle = 0x1001D,
                   kElevatorSet = 0x1001E, kAileronSet = 0x1001F, kRudderSet = 0x10020, kParkingBrakeSet = 0x10021,
                   kApMasterOn = 0x10022, kApMasterOff = 0x10023, kSimRate = 0x10024, kSimRateIncrease = 0x10025,
                   kSimRateDecrease = 0x10026, kSimRateSet = 0x10027;

struct NamedControl {
    const char* name;
    uint32_t id;
};
constexpr NamedControl kNamedControls[] = {
    {"THROTTLE_FULL", kThrottleFull},
    {"PARKING_BRAKES", kParkingBrakes},
    {"GEAR_TOGGLE", kGearToggle},
    {"FLAPS_UP", kFlapsUp},
    {"FLAPS_DOWN", kFlapsDown},
    {"PAUSE_TOGGLE", kPauseToggle},
    {"AP_MASTER", kApMaster},
    {"BEGIN_EVENT_BATCH", kBeginEventBatch},
    {"END_EVENT_BATCH", kEndEventBatch},
    {"PAUSE_ON", kPauseOn},
    {"PAUSE_OFF", kPauseOff},
    {"PAUSE_SET", kPauseSet},
    {"VIEW_MODE", kViewMode},
    {"WEAPON_FIRE", kWeaponFire},
    {"COUNTERMEASURE_FIRE", kCountermeasureFire},
    {"GEAR_UP", kGearUp},
    {"GEAR_DOWN", kGearDown},
    {"FLAPS_INCR", kFlapsIncrease},
    {"FLAPS_DECR", kFlapsDecrease},
    {"THROTTLE_CUT", kThrottleCut},
    {"THROTTLE_SET", kThrottleSet},
    {"LANDING_LIGHTS_TOGGLE", kLandingLightsToggle},
    {"STROBES_TOGGLE", kStrobesToggle},
    {"ELEVATOR_SET", kElevatorSet},
    {"AILERON_SET", kAileronSet},
    {"RUDDER_SET", kRudderSet},
    {"PARKING_BRAKE_SET", kParkingBrakeSet},
    {"AUTOPILOT_ON", kApMasterOn},
    {"AUTOPILOT_OFF", kApMasterOff},
    {"SIM_RATE", kSimRate},
    {"SIM_RATE_INCR", kSimRateIncrease},
    {"SIM_RATE_DECR", kSimRateDecrease},
    {"SIM_RATE_SET", kSimRateSet},
};

}  // namespace standin::controls
