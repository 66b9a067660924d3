// The stand-in's ground: a flat surface at a scripted elevation.
#include <cstring>
#include <mutex>

#include "standins/graphics3d/control.h"
#include "standins/log/module_log.hxx"

namespace {
std::mutex g_mutex;
double g_elevation = 0.0;
bool g_available = true;
}  // namespace

MODULE_FUNCTION BOOL MODULE_CALL get_surface_info(const LATLONALT* position, SURFACE_INFO* info, DWORD flags) {
    bool found;
    double elevation;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        found = g_available && position && info;
        elevation = g_elevation;
    }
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
}
