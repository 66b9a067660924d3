// The aircraft-container module as the library calls it. A module of its own
// (stand-in: standins/aircraft/); the library imports it.
#pragma once

#include "modules/module_api.h"

MODULE_FUNCTION void MODULE_CALL aircraft_module_init(void);
MODULE_FUNCTION void MODULE_CALL aircraft_module_deinit(void);
// Replaces the user's vehicle by the one of this title or path; the library
// passes null for both further arguments.
MODULE_FUNCTION void MODULE_CALL aircraft_create_user(const char* title, void* reserved1, void* reserved2);
