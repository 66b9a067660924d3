// The terrain module as the library calls it: its entry points. A module of its
// own (stand-in: standins/terrain/); the library imports it.
#pragma once

#include "modules/module_api.h"

MODULE_FUNCTION void MODULE_CALL terrain_module_init(void);
MODULE_FUNCTION void MODULE_CALL terrain_module_deinit(void);

// Lighting settings (140 bytes). The caller presets the shadow-map fields; the
// module fills the shadow switches (32-bit, non-zero = on) at 44 to 92.
typedef struct LightingSettings {
    BYTE bytes[140];
} LightingSettings;
MODULE_FUNCTION void MODULE_CALL lighting_get_settings(LightingSettings* settings);
