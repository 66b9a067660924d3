// Control surface of the simulation-scheduler stand-in for the VelaLink
// server's frame callback. Registrations go to the shared log under
// "simscheduler": "SimScheduler_RegisterVelaLink(callback)" or "(null)".
#pragma once

#include "modules/simscheduler.h"

// The callback registered now, or null.
MODULE_FUNCTION ISimulateCallback* MODULE_CALL standin_simscheduler_velalink_callback(void);
// Runs that many simulation frames: each calls the frame listeners, then the
// registered callback, if any, once.
MODULE_FUNCTION void MODULE_CALL standin_simscheduler_run_frames(DWORD frames);

// The other stand-ins' simulation (traffic, facilities in reach), run at every
// simulation frame of 1/30 s before the VelaLink callback, in the order added.
typedef void(MODULE_CALL* STANDIN_FRAME_LISTENER)(void);
MODULE_FUNCTION void MODULE_CALL standin_simscheduler_add_frame_listener(STANDIN_FRAME_LISTENER listener);
MODULE_FUNCTION void MODULE_CALL standin_simscheduler_remove_frame_listener(STANDIN_FRAME_LISTENER listener);
