// Control surface of the ATC stand-in, for tests. Its calls go to the shared
// log (standins/log/control.h) under "atc".
#pragma once

#include "modules/atc.h"

// A plan name whose load succeeds (as given to the plan's load operation).
MODULE_FUNCTION void MODULE_CALL standin_atc_flight_plan_known(const char* name);
// Plans made and not yet freed.
MODULE_FUNCTION int MODULE_CALL standin_atc_flight_plans_alive(void);
