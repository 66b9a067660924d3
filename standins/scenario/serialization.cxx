// Objects kept for the next flight save: the stand-in logs each registration
// and keeps the ids, in order, for tests.
#include <mutex>
#include <vector>

#include "standins/log/module_log.hxx"
#include "standins/scenario/control.h"

namespace {
std::mutex g_mutex;
std::vector<DWORD> g_serialized;
}  // namespace

MODULE_FUNCTION void MODULE_CALL Scenario_RegisterForSerialization(DWORD object_id) {
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_serialized.push_back(object_id);
    }
    standin::log_call("scenario", "Scenario_RegisterForSerialization(%lu)", static_cast<unsigned long>(object_id));
}

MODULE_FUNCTION int MODULE_CALL standin_scenario_serialized_count(void) {
    std::lock_guard<std::mutex> lock(g_mutex);
    return static_cast<int>(g_serialized.size());
}

MODULE_FUNCTION DWORD MODULE_CALL standin_scenario_serialized_get(int index) {
    std::lock_guard<std::mutex> lock(g_mutex);
    return index >= 0 && index < static_cast<int>(g_serialized.size()) ? g_serialized[index] : 0;
}

MODULE_FUNCTION void MODULE_CALL standin_scenario_serialized_clear(void) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_serialized.clear();
}
