// Control surface of the simulation-scheduler stand-in, for tests.
#pragma once

#include "modules/simscheduler.h"

// What GetElapsedSimTimeSec answers from now on (0 until set).
MODULE_FUNCTION void MODULE_CALL standin_simscheduler_set_elapsed_sim_time(double seconds);
