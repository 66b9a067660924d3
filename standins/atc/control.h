// Control surface of the air-traffic-control stand-in, for tests. Its calls go
// to the shared log (standins/log/control.h) under "atc".
#pragma once

#include "modules/atc.h"

// A flight plan's waypoint: degrees, feet.
typedef struct STANDIN_ATC_WAYPOINT {
    double latitude, longitude, altitude_feet;
} STANDIN_ATC_WAYPOINT;
// The waypoints of a plan of this module loaded from a file (<name>.pln), up to most copied; their number.
MODULE_FUNCTION int MODULE_CALL standin_atc_plan_waypoints(IATCFlightPlan* plan, STANDIN_ATC_WAYPOINT* waypoints,
                                                           int most);

// The waypoints of a plan file's bytes in memory, read as a plan's Load reads
// the file (the same parse), up to most copied; their number, -1 when refused.
MODULE_FUNCTION int MODULE_CALL standin_atc_parse_plan(const char* bytes, int size, STANDIN_ATC_WAYPOINT* waypoints,
                                                       int most);

// A flight plan that loads under this name (without extension) from now on, besides plan files.
MODULE_FUNCTION void MODULE_CALL standin_atc_add_flight_plan(const char* name);
// No plan loads any more.
MODULE_FUNCTION void MODULE_CALL standin_atc_reset(void);
// Plans made and not yet freed.
MODULE_FUNCTION int MODULE_CALL standin_atc_flight_plans_alive(void);
