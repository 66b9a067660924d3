// The 3D graphics module as the library calls it. A module of its own
// (stand-in: standins/graphics3d/); the library imports it.
#pragma once

#include "modules/module_api.h"

MODULE_FUNCTION void MODULE_CALL graphics3d_module_init(void);
MODULE_FUNCTION void MODULE_CALL graphics3d_module_deinit(void);
// Frees the scenery objects still held, before the modules are de-initialised.
MODULE_FUNCTION void MODULE_CALL g3d_free_remaining_scenery_objects(void);
// The model-view mode, 0 to 3.
MODULE_FUNCTION int MODULE_CALL g3d_GetModelViewMode(void);
MODULE_FUNCTION void MODULE_CALL g3d_LoadModelFromFile(const char* model_path, const char* texture_path);

// What lies under a position; the ground elevation (metres) comes first.
typedef struct SURFACE_INFO {
    double elevation;
    DWORD surface_type;
    DWORD flags;
    double normal[3];
} SURFACE_INFO;
#define G3D_SURFACE_GROUND 0x10000
// Non-zero when the surface under position was found.
MODULE_FUNCTION BOOL MODULE_CALL get_surface_info(const LATLONALT* position, SURFACE_INFO* info, DWORD flags);
