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
                   kSimRateDecrease = 0x10026, kSimRateSet = 0x10027, kFlapsSet = 0x10028, kApAltHold = 0x10029,
                   kApAltHoldOn = 0x1002A, kApAltHoldOff = 0x1002B, kApAltVarSet = 0x1002C, kApAltVarIncrease = 0x1002D,
                   kApAltVarDecrease = 0x1002E, kApHdgHold = 0x1002F, kApHdgHoldOn = 0x10030, kApHdgHoldOff = 0x10031,
                   kHeadingBugSet = 0x10032, kHeadingBugIncrease = 0x10033, kHeadingBugDecrease = 0x10034,
                   kApAirspeedHold = 0x10035, kApAirspeedOn = 0x10036, kApAirspeedOff = 0x10037,
                   kApSpdVarSet = 0x10038, kApSpdVarIncrease = 0x10039, kApSpdVarDecrease = 0x1003A;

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
    {"FLAPS_SET", kFlapsSet},
    {"AP_ALT_HOLD", kApAltHold},
    {"AP_ALT_HOLD_ON", kApAltHoldOn},
    {"AP_ALT_HOLD_OFF", kApAltHoldOff},
    {"AP_ALT_VAR_SET_ENGLISH", kApAltVarSet},
    {"AP_ALT_VAR_INC", kApAltVarIncrease},
    {"AP_ALT_VAR_DEC", kApAltVarDecrease},
    {"AP_HDG_HOLD", kApHdgHold},
    {"AP_HDG_HOLD_ON", kApHdgHoldOn},
    {"AP_HDG_HOLD_OFF", kApHdgHoldOff},
    {"HEADING_BUG_SET", kHeadingBugSet},
    {"HEADING_BUG_INC", kHeadingBugIncrease},
    {"HEADING_BUG_DEC", kHeadingBugDecrease},
    {"AP_AIRSPEED_HOLD", kApAirspeedHold},
    {"AP_AIRSPEED_ON", kApAirspeedOn},
    {"AP_AIRSPEED_OFF", kApAirspeedOff},
    {"AP_SPD_VAR_SET", kApSpdVarSet},
    {"AP_SPD_VAR_INC", kApSpdVarIncrease},
    {"AP_SPD_VAR_DEC", kApSpdVarDecrease},
};

}  // namespace standin::controls
