// The scenario stand-in's mission run: a short mission a client can start, flown
// by simulation frames, with a race of a few laps in it. Executing its start
// action starts it; at the next frame it offers its custom action
// ("CustomMissionActionExecuted"); once the client completes that action, each
// frame ends a lap ("RaceLap", the single player's lap times growing), then the
// segment is ready for grading, the race ends and the mission is completed, one
// event a frame. It can be flown again. Main thread only.
#include <cstring>

#include "standins/log/module_log.hxx"
#include "standins/scenario/circuit.hxx"
#include "standins/scenario/control.h"
#include "standins/simscheduler/velalink_control.h"
#include "standins/support/sim_events.hxx"

namespace {

constexpr int kChainMission = 39;
constexpr unsigned kMissionCompleted = 0x2C0002, kCustomActionExecuted = 0x2C0005, kRaceEnd = 0x2C0008,
                   kRaceLap = 0x2C0009, kSegmentReady = 0x2C000A;
constexpr DWORD kSucceeded = 2;  // the mission's status as completed
constexpr DWORD kSinglePlayer = 0xFFFFFFFF;
constexpr DWORD kMostLaps = 16;

// The record of an offered custom action, as the mission chain carries it.
#pragma pack(push, 4)
struct CustomAction {
    GUID guid;
    DWORD word;
    const char* text;
};
#pragma pack(pop)

enum class Stage { idle, started, offered, laps, graded, raced };

struct Run {
    bool defined = false;
    STANDIN_SCENARIO_CIRCUIT circuit{};
    char text[256] = {};
    Stage stage = Stage::idle;
    DWORD laps_done = 0;
};
Run g_run;

void set_racer(DWORD laps) {
    double times[kMostLaps] = {};
    for (DWORD i = 0; i < laps; ++i) times[i] = g_run.circuit.lap_seconds * (i + 1);
    standin_scenario_set_racer(kSinglePlayer, g_run.circuit.racer_text1, g_run.circuit.racer_text2, laps, times,
                               g_run.circuit.lap_seconds * laps, TRUE, TRUE);
}

void MODULE_CALL on_simulation_frame() {
    Run& r = g_run;
    switch (r.stage) {
    case Stage::idle:
    case Stage::offered: return;  // waiting for the start, or for the client to complete the action
    case Stage::started: {
        r.stage = Stage::offered;
        CustomAction action{r.circuit.custom_action, 1, r.text};
        standin::run_chain(kChainMission, kCustomActionExecuted, &action);
        return;
    }
    case Stage::laps: {
        set_racer(++r.laps_done);
        WORD player = 0;
        standin::run_chain(kChainMission, kRaceLap, &player);
        if (r.laps_done >= r.circuit.laps) r.stage = Stage::graded;
        return;
    }
    case Stage::graded: {
        r.stage = Stage::raced;
        GUID segment = r.circuit.segment;
        standin::run_chain(kChainMission, kSegmentReady, &segment);
        return;
    }
    case Stage::raced: {
        r.stage = Stage::idle;
        standin::run_chain(kChainMission, kRaceEnd, nullptr);
        DWORD status = kSucceeded;
        standin::log_call("scenario", "mission completed");
        standin::run_chain(kChainMission, kMissionCompleted, &status);
        return;
    }
    }
}

}  // namespace

bool standin_circuit_action(const char* name, REFGUID action, HRESULT* result) {
    Run& r = g_run;
    if (!r.defined) return false;
    if (std::strcmp(name, "ExecuteScenarioAction") == 0 && IsEqualGUID(action, r.circuit.start_action)) {
        if (r.stage == Stage::idle) {
            r.stage = Stage::started;
            r.laps_done = 0;
            set_racer(0);
        }
        *result = S_OK;  // a run under way goes on
        return true;
    }
    if (std::strcmp(name, "CompleteCustomAction") == 0 && IsEqualGUID(action, r.circuit.custom_action)) {
        if (r.stage != Stage::offered) return false;  // not offered now: as an unknown action
        r.stage = Stage::laps;
        *result = S_OK;
        return true;
    }
    return false;
}

MODULE_FUNCTION void MODULE_CALL standin_scenario_circuit_set(const STANDIN_SCENARIO_CIRCUIT* circuit) {
    g_run = Run{};
    if (!circuit) {
        standin_simscheduler_remove_frame_listener(on_simulation_frame);
        return;
    }
    g_run.defined = true;
    g_run.circuit = *circuit;
    if (g_run.circuit.laps > kMostLaps) g_run.circuit.laps = kMostLaps;
    if (g_run.circuit.laps == 0) g_run.circuit.laps = 1;
    if (circuit->custom_text) std::strncpy(g_run.text, circuit->custom_text, sizeof g_run.text - 1);
    g_run.circuit.custom_text = g_run.text;
    standin_scenario_set_mission(&circuit->mission);
    standin_scenario_set_race_info(TRUE, TRUE, g_run.circuit.laps);
    set_racer(0);
    standin_simscheduler_add_frame_listener(on_simulation_frame);
}
