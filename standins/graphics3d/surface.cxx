// The stand-in's ground: the terrain's (standin_terrain_elevation), or a flat surface at a scripted elevation.
#include <cstring>
#include <mutex>

#include "standins/graphics3d/control.h"
#include "standins/log/module_log.hxx"
#include "standins/terrain/control.h"

namespace {
std::mutex g_mutex;
double g_elevation = 0.0;
bool g_available = true, g_flat = false;

// Degrees of a position (whole metres of latitude and 2^32 parts of the turn of longitude, in 16.16 fixed point).
double latitude_of(const LATLONALT& at) { return static_cast<double>(at.lat) / 4294967296.0 / 111130.55555555556; }
double longitude_of(const LATLONALT& at) { return static_cast<double>(at.lon) / 4294967296.0 / 11930464.711111112; }
}  // namespace

MODULE_FUNCTION BOOL MODULE_CALL get_surface_info(const LATLONALT* position, SURFACE_INFO* info, DWORD flags) {
    bool found, flat;
    double elevation;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        found = g_available && position && info;
        elevation = g_elevation;
        flat = g_flat;
    }
    if (found && !flat) elevation = standin_terrain_elevation(latitude_of(*position), longitude_of(*position));
    if (found) {
        std::memset(info, 0, sizeof *info);
        info->elevation = elevation;
        info->normal[1] = 1.0;
    }
    standin::log_call("graphics3d", "get_surface_info(0x%lX) = %s", flags,
                      found ? standin::format("%.17g", elevation).c_str() : "0");
    return found ? TRUE : FALSE;
}

MODULE_FUNCTION void MODULE_CALL standin_graphics3d_set_ground(double elevation_metres, int available) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_elevation = elevation_metres;
    g_available = available != 0;
    g_flat = true;
}

MODULE_FUNCTION void MODULE_CALL standin_graphics3d_ground_reset(void) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_elevation = 0.0;
    g_available = true;
    g_flat = false;
}
