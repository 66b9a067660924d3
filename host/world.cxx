#include "host/world.hxx"

#include <windows.h>

#include <initializer_list>

#include "host/user_aircraft.hxx"
#include "standins/graphics3d/control.h"
#include "standins/scenario/control.h"

namespace host {

namespace {

template <typename T>
T export_of(const char* module, const char* name) {
    HMODULE handle = GetModuleHandleA(module);
    return reinterpret_cast<T>(reinterpret_cast<void*>(handle ? GetProcAddress(handle, name) : nullptr));
}

// The mission's objects ({5EC0....-...}: the host's own).
constexpr GUID kGoal = {0x5EC00001, 0x0A11, 0x4B00, {0x90, 0x57, 0x48, 0x4F, 0x53, 0x54, 0x00, 0x01}};
constexpr GUID kObjective = {0x5EC00002, 0x0A11, 0x4B00, {0x90, 0x57, 0x48, 0x4F, 0x53, 0x54, 0x00, 0x02}};
constexpr GUID kSegment = {0x5EC00003, 0x0A11, 0x4B00, {0x90, 0x57, 0x48, 0x4F, 0x53, 0x54, 0x00, 0x03}};
constexpr GUID kLandingTrigger = {0x5EC00004, 0x0A11, 0x4B00, {0x90, 0x57, 0x48, 0x4F, 0x53, 0x54, 0x00, 0x04}};
constexpr GUID kStartAction = {0x5EC00005, 0x0A11, 0x4B00, {0x90, 0x57, 0x48, 0x4F, 0x53, 0x54, 0x00, 0x05}};
constexpr GUID kCustomAction = {0x5EC00006, 0x0A11, 0x4B00, {0x90, 0x57, 0x48, 0x4F, 0x53, 0x54, 0x00, 0x06}};
constexpr GUID kMission = {0x5EC00007, 0x0A11, 0x4B00, {0x90, 0x57, 0x48, 0x4F, 0x53, 0x54, 0x00, 0x07}};

// The circuit to runway 33 at EGBB: the goal (G1 its number, G2 not resolved yet; T1 its title, T2 its
// description, T3 its state), the objective that holds it (O1 its number, O2 the goals it holds), the
// segment graded against an approach's altitude and airspeed ranges (R1 the unit: 1 feet, 2 knots; R2 and
// R3 the range), ending where the landing trigger (one landing recorded: latitude, longitude, feet) fires.
void add_mission() {
    using Clear = void(__stdcall*)();
    using Add = void(__stdcall*)(const GUID*, DWORD, const DWORD*, const char* const*);
    using ChildAdd = void(__stdcall*)(const GUID*, BOOL, const GUID*);
    using SecondGuid = void(__stdcall*)(const GUID*, const GUID*);
    using AddGroup = int(__stdcall*)(const GUID*, const char*, const char*, BOOL);
    using AddRange = int(__stdcall*)(const GUID*, int, const STANDIN_SCENARIO_RANGE*);
    using AddLanding = int(__stdcall*)(const GUID*, const BYTE*, DWORD);
    const char* g3d = "graphics3d.dll";
    auto clear = export_of<Clear>(g3d, "standin_graphics3d_scenario_clear");
    auto add = export_of<Add>(g3d, "standin_graphics3d_scenario_add");
    auto child_add = export_of<ChildAdd>(g3d, "standin_graphics3d_scenario_child_add");
    auto second_guid = export_of<SecondGuid>(g3d, "standin_graphics3d_segment_set_second_guid");
    auto add_group = export_of<AddGroup>(g3d, "standin_graphics3d_segment_add_group");
    auto add_range = export_of<AddRange>(g3d, "standin_graphics3d_segment_add_range");
    auto add_landing = export_of<AddLanding>(g3d, "standin_graphics3d_landing_add");
    if (!clear || !add || !child_add || !second_guid || !add_group || !add_range || !add_landing) return;
    clear();
    const DWORD goal_values[9] = {1, 0, 0, 0, 0};
    const char* const goal_texts[4] = {"Land at Birmingham", "Fly the circuit and land on runway 33", "Pending",
                                       nullptr};
    add(&kGoal, STANDIN_SCENARIO_GOAL, goal_values, goal_texts);
    const DWORD objective_values[9] = {1, 1};
    const char* const objective_texts[4] = {nullptr, nullptr, nullptr, "Complete the circuit at Birmingham"};
    add(&kObjective, STANDIN_SCENARIO_OBJECTIVE, objective_values, objective_texts);
    child_add(&kObjective, TRUE, &kGoal);
    add(&kSegment, STANDIN_SCENARIO_FLIGHT_SEGMENT, nullptr, nullptr);
    second_guid(&kSegment, &kLandingTrigger);
    const int group = add_group(&kSegment, "Final approach", "Runway 33", FALSE);
    const STANDIN_SCENARIO_RANGE altitude{1, 1000.0, 1500.0, "Altitude", {0.0f, 0.0f, 0.0f}, FALSE};
    const STANDIN_SCENARIO_RANGE airspeed{2, 65.0, 80.0, "Airspeed", {0.0f, 0.0f, 0.0f}, FALSE};
    add_range(&kSegment, group, &altitude);
    add_range(&kSegment, group, &airspeed);
    add(&kLandingTrigger, STANDIN_SCENARIO_LANDING_TRIGGER, nullptr, nullptr);
    const double landing[3] = {52.4439, -1.7369, 325.0};
    BYTE record[SCENARIO_LANDING_RECORD_SIZE];
    static_assert(sizeof landing == sizeof record);
    CopyMemory(record, landing, sizeof record);
    add_landing(&kLandingTrigger, record, 1);
}

// The mission's run: its start action, the custom action it offers (the circuit's call to the tower), and a race
// of three laps of 95 s in it.
void add_mission_run() {
    using CircuitSet = void(__stdcall*)(const STANDIN_SCENARIO_CIRCUIT*);
    auto circuit_set = export_of<CircuitSet>("scenario.dll", "standin_scenario_circuit_set");
    if (!circuit_set) return;
    const STANDIN_SCENARIO_CIRCUIT circuit{kStartAction, kCustomAction, "Call the tower on final", kSegment, kMission,
                                           3, 95.0, "Circuit at Birmingham", "Runway 33"};
    circuit_set(&circuit);
}

// The tow hook under the tail and the left wing tip, in metres from the aircraft's centre (x right, y up,
// z forward), not turned.
void add_attach_points() {
    using AddPoint = int(__stdcall*)(DWORD, const char*, const float*);
    using UserId = DWORD(__stdcall*)();
    auto add_point = export_of<AddPoint>("aircraft.dll", "standin_aircraft_add_attach_point");
    auto user_id = export_of<UserId>("aircraft.dll", "UserContainerIdGet");
    if (!add_point || !user_id || !user_id()) return;
    const float tow_hook[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.0f, -0.5f, -4.0f, 1};
    const float wing_tip[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -5.5f, 0.0f, 0.0f, 1};
    add_point(user_id(), "attach_tow_hook", tow_hook);
    add_point(user_id(), "attach_wing_tip_left", wing_tip);
}

// Shadows of the terrain, of the user aircraft and of other aircraft (shadow flag bits 0, 1 and 2).
void set_shadows() {
    using FieldSet = void(__stdcall*)(int, DWORD);
    auto field_set = export_of<FieldSet>("terrain.dll", "standin_terrain_lighting_field_set");
    if (!field_set) return;
    for (int offset : {44, 72, 48}) field_set(offset, 1);
}

using GlobalGet = int(__stdcall*)(DWORD, int, double*);
using GlobalSet = int(__stdcall*)(DWORD, int, double, int);
using SessionSet = void(__stdcall*)(double, double);
constexpr DWORD kZuluTime = 1;
constexpr int kUnitsSeconds = 117;
constexpr double kSecondsADay = 86400.0;
GlobalGet g_global_get = nullptr;
GlobalSet g_global_set = nullptr;
SessionSet g_session_set = nullptr;
double g_session_start = 0, g_days_carried = 0;  // the session's start (time of day) and the days since, in seconds
unsigned long g_last_ms = 0;
bool g_clock_started = false;

}  // namespace

void world_start() {
    add_mission();
    add_mission_run();
    add_attach_points();
    set_shadows();
    g_global_get = export_of<GlobalGet>("globaldata.dll", "main_global_data_get");
    g_global_set = export_of<GlobalSet>("globaldata.dll", "main_global_data_set");
    g_session_set = export_of<SessionSet>("scenario.dll", "standin_scenario_set_session_info");
    if (!g_global_get || !g_global_set || !g_session_set || g_global_get(kZuluTime, kUnitsSeconds, &g_session_start))
        g_global_get = nullptr;
    else
        g_session_set(g_session_start, 0.0);  // the session's duration is the time of day since
}

void world_frame(unsigned long now_ms, bool paused) {
    if (!g_global_get) return;
    if (!g_clock_started) g_clock_started = true, g_last_ms = now_ms;
    const unsigned long passed = now_ms - g_last_ms;
    g_last_ms = now_ms;
    double time_of_day = 0;
    if (paused || passed == 0 || g_global_get(kZuluTime, kUnitsSeconds, &time_of_day) != 0) return;
    time_of_day += passed * simulation_rate() / 1000.0;
    if (time_of_day >= kSecondsADay) {  // midnight: the day is carried into the session's duration
        time_of_day -= kSecondsADay;
        g_days_carried += kSecondsADay;
        g_session_set(g_session_start, g_days_carried);
    }
    g_global_set(kZuluTime, kUnitsSeconds, time_of_day, 0);
}

}  // namespace host
