// Stand-in for the scenario module: a scripted current file, its calls logged.
#include <cstring>
#include <mutex>

#include "standins/log/module_log.hxx"
#include "standins/scenario/control.h"

namespace {
std::mutex g_mutex;
SCENARIO_FILE_INFO g_file = {FILETYPE_NONE, ""};
}  // namespace

STANDIN_MODULE_ENTRY_POINTS(scenario)

MODULE_FUNCTION void MODULE_CALL scenario_get(SCENARIO_FILE_INFO* info) {
    if (!info) return;
    std::lock_guard<std::mutex> lock(g_mutex);
    *info = g_file;
}

MODULE_FUNCTION void MODULE_CALL ShutdownAdventureGlobalState(void) {
    standin::log_call("scenario", "ShutdownAdventureGlobalState()");
}

MODULE_FUNCTION void MODULE_CALL standin_scenario_set_file(FILETYPE type, const char* path) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_file.type = type;
    standin::copy_out(path ? path : "", g_file.path, sizeof g_file.path);
}
