// The weather module as the library calls it: its entry points. A module of its
// own (stand-in: standins/weather/); the library imports it.
#pragma once

#include "modules/module_api.h"

MODULE_FUNCTION void MODULE_CALL weather_module_init(void);
MODULE_FUNCTION void MODULE_CALL weather_module_deinit(void);

// Sets how often the dynamic weather updates.
MODULE_FUNCTION void MODULE_CALL SetDynamicWeather(DWORD rate);
