// The sound module as the library calls it: its entry points. A module of its
// own (stand-in: standins/sound/); the library imports it.
#pragma once

#include "modules/module_api.h"

MODULE_FUNCTION void MODULE_CALL sound_module_init(void);
MODULE_FUNCTION void MODULE_CALL sound_module_deinit(void);
