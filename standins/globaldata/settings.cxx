// Stand-in for the global-data module's airport-vehicle frequency: kept as set.
#include "standins/globaldata/control.h"
#include "standins/log/module_log.hxx"

namespace {
constexpr DYNAMIC_FREQUENCY kDefaultFrequency = 2;
DYNAMIC_FREQUENCY g_frequency = kDefaultFrequency;
}  // namespace

MODULE_FUNCTION DYNAMIC_FREQUENCY MODULE_CALL GetDynamicFrequency(void) { return g_frequency; }

MODULE_FUNCTION void MODULE_CALL SetDynamicFrequency(DYNAMIC_FREQUENCY frequency) {
    standin::log_call("globaldata", "SetDynamicFrequency(%d)", frequency);
    g_frequency = frequency;
}

MODULE_FUNCTION void MODULE_CALL standin_globaldata_settings_reset(void) { g_frequency = kDefaultFrequency; }
