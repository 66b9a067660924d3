// The stand-in's simulation clock: a time that tests set.
#include <atomic>

#include "standins/simscheduler/control.h"

namespace {
std::atomic<double> g_elapsed{0.0};
}

MODULE_FUNCTION double MODULE_CALL GetElapsedSimTimeSec(void) { return g_elapsed.load(); }
MODULE_FUNCTION void MODULE_CALL standin_simscheduler_set_elapsed_sim_time(double seconds) { g_elapsed.store(seconds); }
