// Stand-in for the scenario module: a scripted current file, its calls logged.
#include <cstring>
#include <mutex>

#include "standins/log/module_log.hxx"
#include "standins/scenario/control.h"

namespace {
std::mutex g_mutex;
SCENARIO_FILE_INFO g_file = {FILETYPE_NONE, ""};
}  // namespace

MODULE_FUNCTION void MODULE_CALL scenario_module_init(void) { standin_log_init("scenario", "scenario_module_init()"); }

// The mission's run stops with the module: the simulation scheduler holds its frame listener.
MODULE_FUNCTION void MODULE_CALL scenario_module_deinit(void) {
    standin_scenario_circuit_set(nullptr);
    standin_log_deinit("scenario", "scenario_module_deinit()");
}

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
