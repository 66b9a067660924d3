// Control surface of the traffic stand-in, for tests. Its calls go to the shared
// log (standins/log/control.h) under "traffic".
//
// The manager's aircraft: an uncontrolled aircraft created in flight flies
// along its heading at its true airspeed; one created on the ground stays. A
// parked ATC aircraft stands at its airport of the facilities stand-in's world
// (refused with reason 1 when the world has no such airport). An en-route ATC
// aircraft starts at its plan position (leg number and fraction) of its flight
// plan file's waypoints and flies them at 250 knots, staying at the last.
#pragma once

#include "modules/traffic.h"

// The reason the next parked ATC aircraft are refused with (1 to 5); 0 creates them.
MODULE_FUNCTION void MODULE_CALL standin_traffic_set_parked_refusal(DWORD reason);
// Flies the manager's aircraft through that many simulation frames of 1/30 s
// (the initialised module does it at every frame of the simulation scheduler).
MODULE_FUNCTION void MODULE_CALL standin_traffic_advance(DWORD frames);
// One of the manager's aircraft flies a plan it was given (AISetAircraftFlightPlan): from where it
// is to the plan's first waypoint and on, at its airspeed or, standing, at 250 knots.
MODULE_FUNCTION void MODULE_CALL standin_traffic_fly_plan(OBJID id, IATCFlightPlan* plan);
// Lets go of the aircraft the manager created.
MODULE_FUNCTION void MODULE_CALL standin_traffic_reset(void);

// Back to the densities at load (settings.cxx).
MODULE_FUNCTION void MODULE_CALL standin_traffic_settings_reset(void);
