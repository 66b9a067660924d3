// An aircraft's systems as the controls' events set them: gear, flaps, parking brake, throttle, autopilot (its
// master and its altitude, heading and airspeed holds), landing lights and strobes, the control surfaces, the
// fuel tanks and the engine. The user's aircraft and every created aircraft hold one each; an event delivered to
// an object acts on that object's systems alone, and each aircraft's flight runs its systems (run) and flies by
// them (controls).
#pragma once

#include <cstdint>

#include "modules/aircraft.h"
#include "standins/aircraft/flight_model.hxx"

namespace standin::systems {

// Variables of the systems (as the vehicle-simulation module names them).
constexpr DWORD kEngineRpm = 300, kGearHandle = 610, kFlapsIndex = 611, kFlapsPercent = 612, kParkingBrake = 613,
                kThrottle = 614, kAutopilotMaster = 615, kLandingLight = 616, kStrobeLight = 617, kElevator = 618,
                kAileron = 619, kRudder = 620, kFlapsLeft = 621, kFlapsRight = 622, kStallWarning = 623,
                kAltitudeLock = 640, kAltitudeLockVar = 641, kHeadingLock = 642, kHeadingLockDir = 643,
                kAirspeedHold = 644, kAirspeedHoldVar = 645, kFuelLeft = 646, kFuelRight = 647,
                kFuelLeftCapacity = 648, kFuelRightCapacity = 649, kFuelTotal = 650, kFuelTotalCapacity = 651,
                kCombustion = 652;
constexpr int kFlapsPositions = 4;           // handle index 0 (up) to 3 (full)
constexpr double kAxisFull = 16383.0;        // the data of THROTTLE_SET and the *_SET surface events at full travel
// The flaps run to the handle's position at kFlapsTravelPerSecond of their travel a second.
constexpr double kFlapsTravelPerSecond = 0.25;
// Two main tanks of kTankGallons each, full at the start, from which the engine burns kIdleGallonsPerHour with
// the throttle closed to kFullGallonsPerHour open, from each tank that holds fuel in equal parts.
constexpr double kTankGallons = 26.0, kIdleGallonsPerHour = 2.0, kFullGallonsPerHour = 12.0;
// The engine turns at kIdleRpm with the throttle closed, kFullThrottleRpm open, reached with a lag of
// kRpmLagSeconds; stopped (out of fuel, or crashed) it runs down to 0 with the same lag.
constexpr double kIdleRpm = 700.0, kFullThrottleRpm = 2400.0, kRpmLagSeconds = 1.0;
constexpr int kEngineIndexes = 2;  // GENERAL ENG RPM index 0 and 1: the one engine

struct Systems {
    bool gear_down = true;
    int flaps = 0;
    double flaps_extended = 0.0;  // where the flaps are, 0 up to 1 full
    bool parking_brake = false;
    double throttle = 0.0;  // 0 to 1
    bool autopilot = false;
    // The holds the master engages and their settings: feet, degrees true, knots true.
    bool altitude_hold = false, heading_hold = false, airspeed_hold = false;
    double altitude_target = 0.0, heading_target = 0.0, airspeed_target = 0.0;
    bool landing_light = false;
    bool strobes = false;
    double elevator = 0.0, aileron = 0.0, rudder = 0.0;  // -1 to 1
    double fuel[2] = {kTankGallons, kTankGallons};       // left and right main tanks, gallons
    bool combustion = true;                              // the engine runs
    double rpm[kEngineIndexes] = {kIdleRpm, kIdleRpm};
    bool rpm_held[kEngineIndexes] = {};  // a written RPM holds until the throttle moves
    double rpm_throttle = -1.0;          // the throttle the engine last followed
    bool stall_warning = false;          // the flight's, after its last step

    // True when the event is one of the systems' (it acted, or it left them as they were).
    bool act(uint32_t event, DWORD data);
    // False for a variable, units or index the systems do not hold. Switches and ratios read in "number"
    // (1 = on, full) or "percent" (100); the autopilot's settings and the fuel in any unit of their kind
    // (feet, degrees, knots, gallons); the RPM in "number".
    bool read(DWORD variable, int units, int index, double* value) const;
    // 0 written; 1 refused (read-only, not finite or out of its range); -1 not a systems variable.
    int write(DWORD variable, int units, int index, double value);
    // The seconds of the systems: the flaps run, the engine burns fuel and follows the throttle; it runs while
    // it may (not crashed) and a tank holds fuel.
    void run(double seconds, bool may_run);
    // What the flight flies by: the controls, the flaps where they are, the engine and the holds engaged.
    flight_model::Controls controls() const;
};

// The user's aircraft in flight: gear up, throttle at cruise, the engine turning at its RPM, the autopilot's
// settings where the flight is.
Systems airborne();

}  // namespace standin::systems
