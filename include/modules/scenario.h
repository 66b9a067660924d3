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

// Mission actions by instance GUID: 0 when done, 0x80070490 when no such
// action exists, another negative HRESULT on failure.
MODULE_FUNCTION HRESULT MODULE_CALL ExecuteScenarioAction(REFGUID action);
MODULE_FUNCTION HRESULT MODULE_CALL CompleteCustomAction(REFGUID action);

// Flights and flight plans.
typedef SCENARIO_FILE_INFO FILEDATA;  // a flight file: its FILETYPE and its path without extension
typedef DWORD SCENARIOTYPE;
#include "modules/flight_plan.h"
// 0 on success; a loaded flight becomes the current scenario file.
MODULE_FUNCTION DWORD MODULE_CALL scenario_load(const FILEDATA* file, SCENARIOTYPE type, DWORD reserved, DWORD flag,
                                                BOOL notify);
// Saves the current flight as path (type's extension added) under the folder; 0 on success.
MODULE_FUNCTION DWORD MODULE_CALL scenario_save(const char* path, const char* description, FILETYPE type,
                                                DWORD flags, REFGUID folder, void* reserved, DWORD reserved2);
MODULE_FUNCTION DWORD MODULE_CALL scenario_save_by_name(const FILEDATA* file, SCENARIOTYPE type, const char* title,
                                                        const char* description, DWORD flags, void* reserved,
                                                        DWORD reserved2);
// The active flight plan (the module takes a reference of its own), null for none.
MODULE_FUNCTION void MODULE_CALL set_active_flight_plan(ATC_FlightPlan* plan);
