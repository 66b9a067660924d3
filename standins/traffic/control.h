// Control surface of the traffic stand-in, for tests. Its calls go to the shared
// log (standins/log/control.h) under "traffic".
#pragma once

#include "modules/traffic.h"

// The reason the next parked ATC aircraft are refused with (1 to 5); 0 creates them.
MODULE_FUNCTION void MODULE_CALL standin_traffic_set_parked_refusal(DWORD reason);
// Lets go of the aircraft the manager created.
MODULE_FUNCTION void MODULE_CALL standin_traffic_reset(void);

// Back to the densities at load (settings.cxx).
MODULE_FUNCTION void MODULE_CALL standin_traffic_settings_reset(void);
