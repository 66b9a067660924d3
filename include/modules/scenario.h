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
#endif
