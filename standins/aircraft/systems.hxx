// An aircraft's systems as the controls' events set them: gear, flaps, parking
// brake, throttle, autopilot master, landing lights and strobes, and the control
// surfaces. The user's aircraft and every created aircraft hold one each; an
// event delivered to an object acts on that object's systems alone.
#pragma once

#include <cstdint>

#include "modules/aircraft.h"

namespace standin::systems {

// Variables of the systems (as the vehicle-simulation module names them).
constexpr DWORD kGearHandle = 610, kFlapsIndex = 611, kFlapsPercent = 612, kParkingBrake = 613, kThrottle = 614,
                kAutopilotMaster = 615, kLandingLight = 616, kStrobeLight = 617, kElevator = 618, kAileron = 619,
                kRudder = 620;
constexpr int kFlapsPositions = 4;           // handle index 0 (up) to 3 (full)
constexpr double kAxisFull = 16383.0;        // the data of THROTTLE_SET and the *_SET surface events at full travel

struct Systems {
    bool gear_down = true;
    int flaps = 0;
    bool parking_brake = false;
    double throttle = 0.0;  // 0 to 1
    bool autopilot = false;
    bool landing_light = false;
    bool strobes = false;
    double elevator = 0.0, aileron = 0.0, rudder = 0.0;  // -1 to 1

    // True when the event is one of the systems' (it acted, or it left them as they were).
    bool act(uint32_t event, DWORD data);
    // False for a variable, units or index the systems do not hold. Every value is a ratio: read in "number"
    // (1 = on, full) or "percent" (100).
    bool read(DWORD variable, int units, int index, double* value) const;
    // 0 written; 1 refused (not finite or out of its range); -1 not a systems variable.
    int write(DWORD variable, int units, int index, double value);
};

// The user's aircraft in flight: gear up, throttle at cruise.
Systems airborne();

}  // namespace standin::systems
