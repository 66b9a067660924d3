// The scenario module as the library calls it. A module of its own (stand-in:
// standins/scenario/); the library imports it.
#pragma once

#include "appframe/paths.h"
#include "modules/module_api.h"

// The current scenario (flight) file: its FILETYPE and path; an empty path means none.
typedef struct SCENARIO_FILE_INFO {
    FILETYPE type;
    char path[MAX_PATH];
} SCENARIO_FILE_INFO;

MODULE_FUNCTION void MODULE_CALL scenario_module_init(void);
MODULE_FUNCTION void MODULE_CALL scenario_module_deinit(void);
MODULE_FUNCTION void MODULE_CALL scenario_get(SCENARIO_FILE_INFO* info);
// Shuts the mission state down (first step of the modules' shut-down).
MODULE_FUNCTION void MODULE_CALL ShutdownAdventureGlobalState(void);

// Created objects in saved flights; the temporary scenario (objects.cxx of the stand-in).
#include "modules/sim_objects.h"
#ifdef __cplusplus
MODULE_FUNCTION void MODULE_CALL Scenario_RegisterForSerialization(IWorldObject* object);
#endif
// Makes a temporary scenario after the user's vehicle changed.
MODULE_FUNCTION void MODULE_CALL create_temp_scenario(void);

// The flight session's times: the simulation time at its start and the seconds carried over.
typedef struct SESSION_INFO {
    double start;
    double carried;
} SESSION_INFO;
MODULE_FUNCTION void MODULE_CALL session_info_get(SESSION_INFO* info);

// Mission actions by instance GUID: 0 when done, 0x80070490 when no such
// action exists, another negative HRESULT on failure.
MODULE_FUNCTION HRESULT MODULE_CALL ExecuteScenarioAction(REFGUID action);
MODULE_FUNCTION HRESULT MODULE_CALL CompleteCustomAction(REFGUID action);

// Flights and flight plans.
typedef SCENARIO_FILE_INFO FILEDATA;  // a flight file: its FILETYPE and its path without extension
typedef DWORD SCENARIOTYPE;
// 0 on success; a loaded flight becomes the current scenario file.
MODULE_FUNCTION DWORD MODULE_CALL scenario_load(const FILEDATA* file, SCENARIOTYPE type, DWORD reserved, DWORD flag,
                                                BOOL notify);
// Saves the current flight as path (type's extension added) under the folder; 0 on success.
MODULE_FUNCTION DWORD MODULE_CALL scenario_save(const char* path, const char* description, FILETYPE type,
                                                DWORD flags, REFGUID folder, void* reserved, DWORD reserved2);
MODULE_FUNCTION DWORD MODULE_CALL scenario_save_by_name(const FILEDATA* file, SCENARIOTYPE type, const char* title,
                                                        const char* description, DWORD flags, void* reserved,
                                                        DWORD reserved2);
#ifdef __cplusplus
// The active flight plan (the module takes a reference of its own), null for none.
MODULE_FUNCTION void MODULE_CALL set_active_flight_plan(IATCFlightPlan* plan);
// True while the module saves a flight (windows keep their titles meanwhile).
MODULE_FUNCTION BOOL MODULE_CALL Scenario_MergeSaving(void);
// A counted reference to the active flight plan (the caller releases it), null for none.
MODULE_FUNCTION IATCFlightPlan* MODULE_CALL get_active_flight_plan(void);
#endif

// Races (races.cxx of the stand-in): the current scenario's metadata and its
// structured scenario system with the racers' records.
#ifdef __cplusplus
#include "modules/propertyset.h"

// The current scenario's metadata (a reference for the caller); negative on failure.
MODULE_FUNCTION HRESULT MODULE_CALL GetCurrentScenarioMetadata(ISimPropertySet** metadata);

// What the structured scenario system tells of the race; the second word is its lap count.
typedef struct RaceResultInfo {
    DWORD state;
    DWORD lap_count;
    DWORD reserved[6];
} RaceResultInfo;

// The race result of a racer record (QueryInterface).
// {A8423896-BF7F-4EC8-99C2-2A07A335C155}
inline constexpr GUID IID_RaceResult = {0xA8423896, 0xBF7F, 0x4EC8, {0x99, 0xC2, 0x2A, 0x07, 0xA3, 0x35, 0xC1, 0x55}};
struct IRaceResult : IUnknown {
    // Seconds from the start to the end of the lap (from 0); 0 for a lap not run.
    virtual double __stdcall TimeAtLap(DWORD lap) = 0;
    virtual double __stdcall SecondTime() = 0;
    virtual DWORD __stdcall LapCount() = 0;
    virtual BOOL __stdcall Flag() = 0;
};
// A racer's record: two texts (never null; they live as long as the record).
struct IRacerRecord : IUnknown {
    virtual const char* __stdcall Text1() = 0;
    virtual const char* __stdcall Text2() = 0;
};
// Slot order is fixed: no virtual destructor.
struct IStructuredScenarioSystem {
    // Fills the cleared record; non-zero on success.
    virtual BOOL __stdcall FillRaceResultInfo(RaceResultInfo* info) = 0;
    // The racer record of the single player, or of a player number (references for the caller), or null.
    virtual IRacerRecord* __stdcall SinglePlayerRacer() = 0;
    virtual IRacerRecord* __stdcall RacerOfPlayer(DWORD player_number) = 0;
};
MODULE_FUNCTION IStructuredScenarioSystem* MODULE_CALL Scenario_GetStructuredScenarioSystem(void);
#endif
