// Flights and flight plans of the scenario stand-in: loads make the flight the
// current file, saves are logged, the active plan is held by reference.
#include <atomic>

#include "standins/log/module_log.hxx"
#include "standins/scenario/control.h"

namespace {
std::atomic<DWORD> g_result{0};
IATCFlightPlan* g_active_plan = nullptr;  // main thread only
}  // namespace

MODULE_FUNCTION DWORD MODULE_CALL scenario_load(const FILEDATA* file, SCENARIOTYPE type, DWORD reserved, DWORD flag,
                                                BOOL notify) {
    const DWORD result = file ? g_result.load() : 1;
    standin::log_call("scenario", "scenario_load(%d, %s, %lu, %lu, %lu, %d) = %lu", file ? file->type : -1,
                      file ? file->path : "null", static_cast<unsigned long>(type),
                      static_cast<unsigned long>(reserved), static_cast<unsigned long>(flag), notify ? 1 : 0,
                      static_cast<unsigned long>(result));
    if (result == 0) standin_scenario_set_file(file->type, file->path);
    return result;
}

MODULE_FUNCTION DWORD MODULE_CALL scenario_save(const char* path, const char* description, FILETYPE type,
                                                DWORD flags, REFGUID folder, void* reserved, DWORD reserved2) {
    const DWORD result = path ? g_result.load() : 1;
    standin::log_call("scenario", "scenario_save(%s, %s, %d, %lu, %08lX, %s, %lu) = %lu", standin::text_arg(path),
                      standin::text_arg(description), type, static_cast<unsigned long>(flags),
                      static_cast<unsigned long>(folder.Data1), reserved ? "data" : "null",
                      static_cast<unsigned long>(reserved2), static_cast<unsigned long>(result));
    return result;
}

MODULE_FUNCTION DWORD MODULE_CALL scenario_save_by_name(const FILEDATA* file, SCENARIOTYPE type, const char* title,
                                                        const char* description, DWORD flags, void* reserved,
                                                        DWORD reserved2) {
    const DWORD result = file ? g_result.load() : 1;
    standin::log_call("scenario", "scenario_save_by_name(%d, %s, %lu, %s, %s, %lu, %s, %lu) = %lu",
                      file ? file->type : -1, file ? file->path : "null", static_cast<unsigned long>(type),
                      standin::text_arg(title), standin::text_arg(description), static_cast<unsigned long>(flags),
                      reserved ? "data" : "null", static_cast<unsigned long>(reserved2),
                      static_cast<unsigned long>(result));
    return result;
}

MODULE_FUNCTION void MODULE_CALL set_active_flight_plan(IATCFlightPlan* plan) {
    standin::log_call("scenario", "set_active_flight_plan(%s)", plan ? plan->Name() : "none");
    if (plan) plan->AddRef();
    if (g_active_plan) g_active_plan->Release();
    g_active_plan = plan;
}

MODULE_FUNCTION void MODULE_CALL standin_scenario_flight_result_set(DWORD result) { g_result.store(result); }

MODULE_FUNCTION IATCFlightPlan* MODULE_CALL standin_scenario_active_flight_plan(void) { return g_active_plan; }

MODULE_FUNCTION void MODULE_CALL standin_scenario_flights_reset(void) {
    g_result.store(0);
    if (g_active_plan) g_active_plan->Release();
    g_active_plan = nullptr;
}
