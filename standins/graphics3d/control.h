// Control surface of the 3D graphics stand-in, for tests. Its calls go to the
// shared log (standins/log/control.h) under "graphics3d".
#pragma once

#include "modules/graphics3d.h"

// Scenery objects the module holds until g3d_free_remaining_scenery_objects.
MODULE_FUNCTION void MODULE_CALL standin_graphics3d_add_scenery_objects(int count);
MODULE_FUNCTION int MODULE_CALL standin_graphics3d_scenery_object_count(void);
// What g3d_GetModelViewMode answers (0 until scripted; any value, to test range checks).
MODULE_FUNCTION void MODULE_CALL standin_graphics3d_set_model_view_mode(int mode);

// The ground under every position (surface.cxx): flat, at the scripted
// elevation in metres (0 until scripted); with the surface unavailable,
// get_surface_info fails.
MODULE_FUNCTION void MODULE_CALL standin_graphics3d_set_ground(double elevation_metres, int available);
