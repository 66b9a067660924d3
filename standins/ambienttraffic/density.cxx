// Stand-in for the ambient-traffic module's densities: kept as set.
#include "standins/ambienttraffic/control.h"
#include "standins/log/module_log.hxx"

namespace {
constexpr WORD kFreewayAtLoad = 30, kLeisureBoatsAtLoad = 25;
WORD g_freeway = kFreewayAtLoad;
WORD g_leisure_boats = kLeisureBoatsAtLoad;
}  // namespace

MODULE_FUNCTION WORD MODULE_CALL LW_GetFreewayTrafficDensity(void) { return g_freeway; }
MODULE_FUNCTION WORD MODULE_CALL LW_GetLeisureBoatDensity(void) { return g_leisure_boats; }

MODULE_FUNCTION void MODULE_CALL LW_SetFreewayTrafficDensity(WORD density) {
    standin::log_call("ambienttraffic", "LW_SetFreewayTrafficDensity(%u)", static_cast<unsigned>(density));
    g_freeway = density;
}

MODULE_FUNCTION void MODULE_CALL LW_SetLeisureBoatDensity(WORD density) {
    standin::log_call("ambienttraffic", "LW_SetLeisureBoatDensity(%u)", static_cast<unsigned>(density));
    g_leisure_boats = density;
}

MODULE_FUNCTION void MODULE_CALL standin_ambienttraffic_density_reset(void) {
    g_freeway = kFreewayAtLoad;
    g_leisure_boats = kLeisureBoatsAtLoad;
}
