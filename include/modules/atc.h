// The air-traffic-control module as the library calls it: its entry points. A module of its
// own (stand-in: standins/atc/); the library imports it.
#pragma once

#include "modules/module_api.h"

MODULE_FUNCTION void MODULE_CALL atc_module_init(void);
MODULE_FUNCTION void MODULE_CALL atc_module_deinit(void);

// Flight plans (modules/flight_plan.h). A new plan holds one reference, released by the caller.
#include "modules/flight_plan.h"
MODULE_FUNCTION ATC_FlightPlan* MODULE_CALL ATC_FlightPlan_New(void);
