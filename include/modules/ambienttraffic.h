// The ambient-traffic module as the library calls it: its entry points. A module of its
// own (stand-in: standins/ambienttraffic/); the library imports it.
#pragma once

#include "modules/module_api.h"

MODULE_FUNCTION void MODULE_CALL ambienttraffic_module_init(void);
MODULE_FUNCTION void MODULE_CALL ambienttraffic_module_deinit(void);

// Road and leisure-boat traffic densities.
MODULE_FUNCTION WORD MODULE_CALL LW_GetFreewayTrafficDensity(void);
MODULE_FUNCTION WORD MODULE_CALL LW_GetLeisureBoatDensity(void);
MODULE_FUNCTION void MODULE_CALL LW_SetFreewayTrafficDensity(WORD density);
MODULE_FUNCTION void MODULE_CALL LW_SetLeisureBoatDensity(WORD density);
