// Control surface of the scenario stand-in, for tests. Its calls go to the
// shared log (standins/log/control.h) under "scenario".
#pragma once

#include "modules/scenario.h"

// The file scenario_get reports (none until scripted); a path is cut to MAX_PATH - 1 bytes.
MODULE_FUNCTION void MODULE_CALL standin_scenario_set_file(FILETYPE type, const char* path);

// What session_info_get reports (zeros until set) (session_info.cxx).
MODULE_FUNCTION void MODULE_CALL standin_scenario_set_session_info(double start, double carried);

// Mission actions: known GUIDs with the HRESULT their calls answer (an unknown
// one answers 0x80070490); forget them with standin_scenario_actions_clear.
MODULE_FUNCTION void MODULE_CALL standin_scenario_action_add(const GUID* action, HRESULT result);
MODULE_FUNCTION void MODULE_CALL standin_scenario_actions_clear(void);

// Flights: saves write the user aircraft (standin_aircraft_user_flight_get) to
// a flight file at the path, with the file type's extension when it has none,
// and answer 1 without a flight or when the file cannot be written (the file
// there stays as it was); loads read one and set the aircraft from it
// (standin_aircraft_user_flight_set), and answer 1 for a file missing, not a
// flight file, cut short or out of range. A scripted result answers every
// load and save instead of the files, until reset (a failed load leaves the
// current file). And the active flight plan (the module holds a reference;
// reset releases it).
MODULE_FUNCTION void MODULE_CALL standin_scenario_flight_result_set(DWORD result);
MODULE_FUNCTION IATCFlightPlan* MODULE_CALL standin_scenario_active_flight_plan(void);
MODULE_FUNCTION void MODULE_CALL standin_scenario_flights_reset(void);
// What Scenario_MergeSaving answers (default FALSE; the flights' reset clears it).
MODULE_FUNCTION void MODULE_CALL standin_scenario_merge_saving_set(BOOL saving);

// Races (races.cxx). The metadata's mission GUID (null: GetCurrentScenarioMetadata
// fails, the start); whether the structured scenario system exists, whether it
// fills the race information and the lap count it gives; a racer record by
// player number (0xFFFFFFFF: the single player's) with its texts, its lap times
// (the race result's times at laps 0 to laps - 1, and its lap count), second
// time and flag, with or without a race result. Reset forgets it all; the
// references handed out and not released are counted.
MODULE_FUNCTION void MODULE_CALL standin_scenario_set_mission(const GUID* mission);
MODULE_FUNCTION void MODULE_CALL standin_scenario_set_race_info(BOOL with_system, BOOL fills, DWORD lap_count);
MODULE_FUNCTION void MODULE_CALL standin_scenario_set_racer(DWORD player_number, const char* text1, const char* text2,
                                                           DWORD laps, const double* lap_times, double second_time,
                                                           BOOL flag, BOOL with_result);
MODULE_FUNCTION void MODULE_CALL standin_scenario_races_reset(void);
MODULE_FUNCTION int MODULE_CALL standin_scenario_race_references(void);

// The mission run (circuit.cxx): its start action (ExecuteScenarioAction starts it, also while it runs: S_OK),
// the custom action it offers at the next simulation frame (CompleteCustomAction answers S_OK while it is
// offered) with its text, the flight segment made ready for grading, the mission GUID of the scenario's
// metadata, and the race in it: its laps (1 to 16) of lap_seconds each, the single player's racer texts. Once the
// action is completed, each frame ends a lap, then the segment is ready, the race ends and the mission is
// completed (status 2). The texts are copied; null: no run (and no metadata is changed).
typedef struct STANDIN_SCENARIO_CIRCUIT {
    GUID start_action;
    GUID custom_action;
    const char* custom_text;
    GUID segment;
    GUID mission;
    DWORD laps;
    double lap_seconds;
    const char* racer_text1;
    const char* racer_text2;
} STANDIN_SCENARIO_CIRCUIT;
MODULE_FUNCTION void MODULE_CALL standin_scenario_circuit_set(const STANDIN_SCENARIO_CIRCUIT* circuit);
