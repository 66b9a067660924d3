// Control surface of the air-traffic-control stand-in, for tests. Its calls go
// to the shared log (standins/log/control.h) under "atc".
#pragma once

#include "modules/atc.h"

// A flight plan that loads under this name (without extension) from now on.
MODULE_FUNCTION void MODULE_CALL standin_atc_add_flight_plan(const char* name);
// No plan loads any more.
MODULE_FUNCTION void MODULE_CALL standin_atc_reset(void);
// Plans made and not yet freed.
MODULE_FUNCTION int MODULE_CALL standin_atc_flight_plans_alive(void);
