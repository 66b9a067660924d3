// Flights and flight plans of the scenario stand-in. A save writes the user
// aircraft, as the aircraft stand-in holds it, to a flight file
// (flight_file.hxx) at the path with its type's extension, only inside the
// simulator's Documents folder and within the run's budget of new files
// (standins/support/saved_files.hxx); a load reads one from any file of the
// disk, changes the vehicle back to the aircraft it names and puts it where
// it says (an aircraft the module does not hold is refused, nothing changed). Each raises its simulator events: a
// load holds the simulation while it lasts (codes 32 and 33, which stop it
// and let it start again) around "FlightLoaded"; a save raises "FlightSaved"
// with the file it names under the Documents folder; a plan made active
// raises "FlightPlanDeactivated" for the plan it replaces and
// "FlightPlanActivated" with its path. A scripted result stands in for the
// files, for tests of the library's own side.
#include <atomic>
#include <cstring>
#include <string>

#include "appframe/paths.h"
#include "modules/aircraft.h"
#include "standins/log/module_log.hxx"
#include "standins/scenario/control.h"
#include "standins/scenario/flight_file.hxx"
#include "standins/support/library_exports.hxx"
#include "standins/support/sim_events.hxx"
#include "standins/support/user_aircraft.hxx"

namespace {
constexpr long kFiles = -1;
std::atomic<long> g_result{kFiles};  // the scripted answer of loads and saves, or kFiles
std::atomic<bool> g_merge_saving{false};
IATCFlightPlan* g_active_plan = nullptr;  // main thread only

constexpr FILETYPE kTypeFlightXml = 71;
standin::SavedFiles g_files;

// A flight plan as the events see it: its path at byte 392.
struct PlanRecord {
    unsigned char head[392];
    char path[MAX_PATH];
};

// The user aircraft written to the flight file at the path: 0, or 1 when there is no flight, the path leaves the
// Documents folder, the run's new files are spent or the file cannot be written (the file there stays as it was).
DWORD save_flight(const char* path, FILETYPE type, const char* title, const char* description) {
    using standin::scenario::FlightFile;
    FlightFile file;
    char target[MAX_PATH];
    if (!standin::scenario::flight_file_path(path, type, target) || !standin::inside_documents(target) ||
        !standin_aircraft_user_flight_get(&file.flight))
        return 1;
    file.aircraft = standin::user_aircraft_title();
    file.title.assign(title ? title : "", title ? strnlen(title, standin::scenario::kMostTitleBytes) : 0);
    file.description.assign(description ? description : "",
                            description ? strnlen(description, standin::scenario::kMostDescriptionBytes) : 0);
    return standin::scenario::flight_file_write(target, file, g_files) ? 0 : 1;
}

// The vehicle of the file's aircraft, then the flight where the file says: 0, or 1 with both as they were.
DWORD load_flight(const FILEDATA& file) {
    standin::scenario::FlightFile read;
    char source[MAX_PATH];
    if (!standin::scenario::flight_file_path(file.path, file.type, source) ||
        !standin::scenario::flight_file_read(source, &read))
        return 1;
    const std::string flown = standin::user_aircraft_title();
    const bool change = lstrcmpiA(flown.c_str(), read.aircraft.c_str()) != 0;
    if (change) {
        aircraft_create_user(read.aircraft.c_str(), nullptr, nullptr);
        const std::string now = standin::user_aircraft_title();
        if (read.aircraft.empty() || lstrcmpiA(now.c_str(), read.aircraft.c_str()) != 0) return 1;
    }
    if (standin_aircraft_user_flight_set(&read.flight)) return 0;
    if (change) aircraft_create_user(flown.c_str(), nullptr, nullptr);
    return 1;
}

// True with the scripted answer when a test scripted one.
bool scripted(DWORD* result) {
    const long answer = g_result.load();
    *result = static_cast<DWORD>(answer);
    return answer != kFiles;
}
}  // namespace

MODULE_FUNCTION DWORD MODULE_CALL scenario_load(const FILEDATA* file, SCENARIOTYPE type, DWORD reserved, DWORD flag,
                                                BOOL notify) {
    DWORD result = 1;
    if (file && !scripted(&result)) result = load_flight(*file);
    standin::log_call("scenario", "scenario_load(%d, %s, %lu, %lu, %lu, %d) = %lu", file ? file->type : -1,
                      file ? file->path : "null", static_cast<unsigned long>(type),
                      static_cast<unsigned long>(reserved), static_cast<unsigned long>(flag), notify ? 1 : 0,
                      static_cast<unsigned long>(result));
    if (result == 0) {
        standin::raise_sim_event(standin::kEventHoldStart);
        standin_scenario_set_file(file->type, file->path);
        FILEDATA loaded = *file;
        standin::raise_sim_event(standin::kEventFlightLoaded, &loaded);
        standin::raise_sim_event(standin::kEventHoldEnd);
    }
    return result;
}

MODULE_FUNCTION DWORD MODULE_CALL scenario_save(const char* path, const char* description, FILETYPE type,
                                                DWORD flags, REFGUID folder, void* reserved, DWORD reserved2) {
    DWORD result = 1;
    char documents[MAX_PATH] = {};
    const bool placed = path && standin::documents_path(path, documents, sizeof documents);
    if (path && !scripted(&result)) result = placed ? save_flight(documents, type, nullptr, description) : 1;
    standin::log_call("scenario", "scenario_save(%s, %s, %d, %lu, %08lX, %s, %lu) = %lu", standin::text_arg(path),
                      standin::text_arg(description), type, static_cast<unsigned long>(flags),
                      static_cast<unsigned long>(folder.Data1), reserved ? "data" : "null",
                      static_cast<unsigned long>(reserved2), static_cast<unsigned long>(result));
    if (result == 0) {
        FILEDATA saved{};
        saved.type = type;
        std::memcpy(saved.path, documents, sizeof saved.path);
        standin::raise_sim_event(standin::kEventFlightSaved, &saved);
    }
    return result;
}

MODULE_FUNCTION DWORD MODULE_CALL scenario_save_by_name(const FILEDATA* file, SCENARIOTYPE type, const char* title,
                                                        const char* description, DWORD flags, void* reserved,
                                                        DWORD reserved2) {
    DWORD result = 1;
    if (file && !scripted(&result)) result = save_flight(file->path, kTypeFlightXml, title, description);
    standin::log_call("scenario", "scenario_save_by_name(%d, %s, %lu, %s, %s, %lu, %s, %lu) = %lu",
                      file ? file->type : -1, file ? file->path : "null", static_cast<unsigned long>(type),
                      standin::text_arg(title), standin::text_arg(description), static_cast<unsigned long>(flags),
                      reserved ? "data" : "null", static_cast<unsigned long>(reserved2),
                      static_cast<unsigned long>(result));
    if (result == 0) {
        FILEDATA saved = *file;
        saved.type = kTypeFlightXml;
        standin::raise_sim_event(standin::kEventFlightSaved, &saved);
    }
    return result;
}

MODULE_FUNCTION void MODULE_CALL set_active_flight_plan(IATCFlightPlan* plan) {
    standin::log_call("scenario", "set_active_flight_plan(%s)", plan ? plan->Name() : "none");
    if (plan) plan->AddRef();
    IATCFlightPlan* replaced = g_active_plan;
    g_active_plan = plan;
    if (replaced) {
        replaced->Release();
        standin::raise_sim_event(standin::kEventFlightPlanDeactivated);
    }
    if (plan) {
        PlanRecord record{};
        standin::copy_out(plan->Name(), record.path, sizeof record.path);
        standin::raise_sim_event(standin::kEventFlightPlanActivated, &record);
    }
}

MODULE_FUNCTION BOOL MODULE_CALL Scenario_MergeSaving(void) { return g_merge_saving.load() ? TRUE : FALSE; }

MODULE_FUNCTION void MODULE_CALL standin_scenario_merge_saving_set(BOOL saving) { g_merge_saving.store(saving != FALSE); }

MODULE_FUNCTION IATCFlightPlan* MODULE_CALL get_active_flight_plan(void) {
    if (g_active_plan) g_active_plan->AddRef();
    return g_active_plan;
}

MODULE_FUNCTION void MODULE_CALL standin_scenario_flight_result_set(DWORD result) {
    g_result.store(static_cast<long>(result));
}

MODULE_FUNCTION IATCFlightPlan* MODULE_CALL standin_scenario_active_flight_plan(void) { return g_active_plan; }

MODULE_FUNCTION void MODULE_CALL standin_scenario_flights_reset(void) {
    g_result.store(kFiles);
    g_merge_saving.store(false);
    g_files.forget();
    if (g_active_plan) g_active_plan->Release();
    g_active_plan = nullptr;
}
