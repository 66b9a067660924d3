// Stand-in for the weather module: its entry points, logged.
#include "modules/weather.h"
#include "standins/log/module_log.hxx"

STANDIN_MODULE_ENTRY_POINTS(weather)

MODULE_FUNCTION void MODULE_CALL SetDynamicWeather(DWORD rate) {
    standin::log_call("weather", "SetDynamicWeather(%lu)", static_cast<unsigned long>(rate));
}
