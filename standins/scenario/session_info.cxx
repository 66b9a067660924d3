// Stand-in for the scenario module's flight-session times, as scripted.
#include "standins/log/module_log.hxx"
#include "standins/scenario/control.h"

namespace {
SESSION_INFO g_info = {0.0, 0.0};
}  // namespace

MODULE_FUNCTION void MODULE_CALL session_info_get(SESSION_INFO* info) {
    if (info) *info = g_info;
}

MODULE_FUNCTION void MODULE_CALL standin_scenario_set_session_info(double start, double carried) {
    g_info = {start, carried};
}
