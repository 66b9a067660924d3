// Control surface of the terrain stand-in, for tests. Its calls go to the shared
// log (standins/log/control.h) under "terrain".
#pragma once

#include "modules/terrain.h"

// The 32-bit value lighting_get_settings writes at offset (a multiple of 4 from 44 to 92); all 0 until set.
MODULE_FUNCTION void MODULE_CALL standin_terrain_lighting_field_set(int offset, DWORD value);
MODULE_FUNCTION void MODULE_CALL standin_terrain_lighting_reset(void);

// The ground's elevation in metres above sea level at the place (degrees; elevation.cxx): 0 but on the hills
// around the host's start (standins/README.md). Every answer about the ground (the 3D graphics module's
// get_surface_info) is this one.
MODULE_FUNCTION double MODULE_CALL standin_terrain_elevation(double latitude, double longitude);
