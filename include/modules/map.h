// The map module as the library calls it: its entry points. A module of its
// own (stand-in: standins/map/); the library imports it.
#pragma once

#include "modules/module_api.h"

MODULE_FUNCTION void MODULE_CALL map_module_init(void);
MODULE_FUNCTION void MODULE_CALL map_module_deinit(void);
