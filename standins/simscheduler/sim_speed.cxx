// The requested simulation speed: real time until a test asks for another.
#include <atomic>

#include "standins/simscheduler/control.h"

namespace {
std::atomic<DWORD> g_requested_speed{256};
}

MODULE_FUNCTION DWORD MODULE_CALL SimScheduler_GetRequestedSimSpeed(void) { return g_requested_speed; }

MODULE_FUNCTION void MODULE_CALL standin_simscheduler_set_requested_speed(DWORD code) { g_requested_speed = code; }
