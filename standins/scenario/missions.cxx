// Mission actions of the scenario stand-in: known action GUIDs with scripted answers, calls logged.
#include <mutex>
#include <vector>

#include "standins/log/module_log.hxx"
#include "standins/scenario/circuit.hxx"
#include "standins/scenario/control.h"

namespace {
struct Action {
    GUID id;
    HRESULT result;
};
std::mutex g_mutex;
std::vector<Action> g_actions;

HRESULT action_call(const char* name, REFGUID action) {
    HRESULT result = static_cast<HRESULT>(0x80070490);
    if (!standin_circuit_action(name, action, &result)) {
        std::lock_guard<std::mutex> lock(g_mutex);
        for (const Action& known : g_actions)
            if (IsEqualGUID(known.id, action)) result = known.result;
    }
    standin::log_call("scenario", "%s(%08lX) = %08lX", name, static_cast<unsigned long>(action.Data1),
                      static_cast<unsigned long>(result));
    return result;
}
}  // namespace

MODULE_FUNCTION HRESULT MODULE_CALL ExecuteScenarioAction(REFGUID action) {
    return action_call("ExecuteScenarioAction", action);
}

MODULE_FUNCTION HRESULT MODULE_CALL CompleteCustomAction(REFGUID action) {
    return action_call("CompleteCustomAction", action);
}

MODULE_FUNCTION void MODULE_CALL standin_scenario_action_add(const GUID* action, HRESULT result) {
    if (!action) return;
    std::lock_guard<std::mutex> lock(g_mutex);
    g_actions.push_back({*action, result});
}

MODULE_FUNCTION void MODULE_CALL standin_scenario_actions_clear(void) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_actions.clear();
}
