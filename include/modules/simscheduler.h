// The simulation-scheduler module as the library calls it: its entry points. A module of its
// own (stand-in: standins/simscheduler/); the library imports it.
#pragma once

#include "modules/module_api.h"

MODULE_FUNCTION void MODULE_CALL simscheduler_module_init(void);
MODULE_FUNCTION void MODULE_CALL simscheduler_module_deinit(void);
// The simulation speed the user asked for, as a code: 256 is real time, each
// doubling or halving doubles or halves the code (64 quarter speed ... 32768 128 times).
MODULE_FUNCTION DWORD MODULE_CALL SimScheduler_GetRequestedSimSpeed(void);

// The object the VelaLink server hands the scheduler: called once per simulation frame.
typedef struct ISimulateCallback ISimulateCallback;
typedef struct ISimulateCallbackVtbl {
    void(MODULE_CALL* Simulate)(ISimulateCallback* self);
} ISimulateCallbackVtbl;
struct ISimulateCallback {
    const ISimulateCallbackVtbl* vtbl;
};
// Registers the server's frame callback; null unregisters it.
MODULE_FUNCTION void MODULE_CALL SimScheduler_RegisterVelaLink(ISimulateCallback* callback);

// The simulation time elapsed since the flight started, in seconds.
MODULE_FUNCTION double MODULE_CALL GetElapsedSimTimeSec(void);
