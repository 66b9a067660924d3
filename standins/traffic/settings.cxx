// Stand-in for the traffic module's densities: kept as set.
#include "standins/log/module_log.hxx"
#include "standins/traffic/control.h"

namespace {
constexpr _TrafficSettings kAtLoad = {20, 15, 10, 0};
_TrafficSettings g_settings = kAtLoad;
}  // namespace

MODULE_FUNCTION void MODULE_CALL Traffic_GetSettings(_TrafficSettings* settings) {
    if (settings) *settings = g_settings;
}

MODULE_FUNCTION void MODULE_CALL Traffic_SetSettings(const _TrafficSettings* settings) {
    if (!settings) return;
    standin::log_call("traffic", "Traffic_SetSettings(%lu, %lu, %lu, %lu)", settings->airline_density,
                      settings->general_aviation_density, settings->ships_and_ferries_density, settings->ifr_only);
    g_settings = *settings;
}

MODULE_FUNCTION void MODULE_CALL standin_traffic_settings_reset(void) { g_settings = kAtLoad; }
