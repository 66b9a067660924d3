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
