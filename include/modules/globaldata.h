// The global-data module as the library calls it. A module of its own
// (stand-in: standins/globaldata/); the library imports it.
#pragma once

#include "modules/module_api.h"

// User-interface mode that blocks Alt+Enter and the menu bar's keys.
#define GLOBALDATA_UI_MODE_BLOCKING 1

#ifdef __cplusplus
// Slot order is fixed: no virtual destructor.
struct IGlobalVars {
    // The cursor mode: in modes 0 and 2 the idle step may hide the cursor; in
    // mode 1 the main window leaves the cursor as it is.
    virtual int GetCursorMode() = 0;
    virtual int GetUserInterfaceMode() = 0;
    // The sub-mode of the user-interface mode; in sub-mode 1 only windows of type 4 take mouse input.
    virtual int GetUserInterfaceSubMode() = 0;
    // Non-zero while the simulator is busy (no recording may start or stop).
    virtual int IsBusy() = 0;
    // 1 while the simulation holds the mouse (presses on pinned windows then reach their rectangles).
    virtual int GetMouseCaptured() = 0;
    // Whether hits on see-through pixels of panel windows count as hits.
    virtual BOOL GetHitsPassThrough() = 0;
};
#else
typedef struct IGlobalVars IGlobalVars;
#endif

MODULE_FUNCTION void MODULE_CALL globaldata_module_init(void);
MODULE_FUNCTION void MODULE_CALL globaldata_module_deinit(void);
// The module's variables; never null.
MODULE_FUNCTION IGlobalVars* MODULE_CALL GetGlobalVars(void);
// Loads the start-up scenario (the library passes 1, 1).
MODULE_FUNCTION void MODULE_CALL startup_scenario_load(int flag1, int flag2);
MODULE_FUNCTION BOOL MODULE_CALL main_is_loading_complete(void);

// A global-data value's id; 0 is none.
typedef DWORD GLOBDATA;
// The value of a global-data name (NUL-terminated, ignoring case), 0 when the name is none.
MODULE_FUNCTION GLOBDATA MODULE_CALL String2GLOBDATA(const char* name);
// Each 0 on success. A number in the given units; a structured value's bytes
// into buffer; a number written in the given units.
MODULE_FUNCTION int MODULE_CALL main_global_data_get(GLOBDATA id, int units, double* value);
MODULE_FUNCTION int MODULE_CALL main_global_data_get_struc(GLOBDATA id, void* buffer, int index);
MODULE_FUNCTION int MODULE_CALL main_global_data_set(GLOBDATA id, int units, double value, int index);

// The airport-vehicle frequency.
typedef int DYNAMIC_FREQUENCY;
MODULE_FUNCTION DYNAMIC_FREQUENCY MODULE_CALL GetDynamicFrequency(void);
MODULE_FUNCTION void MODULE_CALL SetDynamicFrequency(DYNAMIC_FREQUENCY frequency);

// Non-zero while a flight or scenario is loading.
MODULE_FUNCTION BOOL MODULE_CALL main_is_loading(void);
