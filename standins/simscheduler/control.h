// Control surface of the simulation-scheduler stand-in, for tests.
#pragma once

#include "modules/simscheduler.h"

// The code SimScheduler_GetRequestedSimSpeed answers (256, real time, until set).
MODULE_FUNCTION void MODULE_CALL standin_simscheduler_set_requested_speed(DWORD code);
// What GetElapsedSimTimeSec answers from now on (0 until set).
MODULE_FUNCTION void MODULE_CALL standin_simscheduler_set_elapsed_sim_time(double seconds);
// The simulation rate the requested speed stands for (1 for a code that is no rate); a rate set (0.25 to 128,
// else FALSE and nothing changed: the power of two nearest it).
MODULE_FUNCTION double MODULE_CALL standin_simscheduler_rate(void);
MODULE_FUNCTION BOOL MODULE_CALL standin_simscheduler_set_rate(double rate);
// The rate events: SIM_RATE real time again, SIM_RATE_INCR twice the rate, SIM_RATE_DECR half, SIM_RATE_SET the
// data as a speed code (256 real time: the power of two nearest it); each within the limits. FALSE for another event.
MODULE_FUNCTION BOOL MODULE_CALL standin_simscheduler_rate_event(DWORD event, DWORD data);
