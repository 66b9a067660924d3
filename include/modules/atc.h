// The air-traffic-control module as the library calls it: its entry points. A module of its
// own (stand-in: standins/atc/); the library imports it.
#pragma once

#include "modules/module_api.h"

MODULE_FUNCTION void MODULE_CALL atc_module_init(void);
MODULE_FUNCTION void MODULE_CALL atc_module_deinit(void);

// ATC flight plans (flight_plans.cxx of the stand-in).
#include "modules/sim_objects.h"
#ifdef __cplusplus
// An empty plan holding one reference for the caller, or null.
MODULE_FUNCTION IATCFlightPlan* MODULE_CALL ATC_FlightPlan_New(void);
#endif
