// Control surface of the simulation-scheduler stand-in for the VelaLink
// server's frame callback. Registrations go to the shared log under
// "simscheduler": "SimScheduler_RegisterVelaLink(callback)" or "(null)".
#pragma once

#include "modules/simscheduler.h"

// The callback registered now, or null.
MODULE_FUNCTION ISimulateCallback* MODULE_CALL standin_simscheduler_velalink_callback(void);
// Runs that many simulation frames: each calls the registered callback, if any, once.
MODULE_FUNCTION void MODULE_CALL standin_simscheduler_run_frames(DWORD frames);
