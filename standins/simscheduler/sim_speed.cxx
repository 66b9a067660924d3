// The requested simulation speed: a code of 256 for real time, a power of two from kSlowest (a quarter) to
// kFastest (128 times). The rate events and the "SIMULATION RATE" global datum change it; the host runs the
// simulation's time at it.
#include <atomic>
#include <cmath>

#include "standins/simscheduler/control.h"
#include "standins/log/module_log.hxx"
#include "standins/support/control_events.hxx"

namespace {
constexpr DWORD kRealTime = 256, kSlowest = 64, kFastest = 32768;
std::atomic<DWORD> g_requested_speed{kRealTime};

// The code of the power of two nearest the rate (by its logarithm), within the limits.
DWORD code_of(double rate) {
    const double steps = std::round(std::log2(rate * kRealTime));
    if (steps <= std::log2(double(kSlowest))) return kSlowest;
    if (steps >= std::log2(double(kFastest))) return kFastest;
    return DWORD(1) << int(steps);
}

void request(DWORD code) {
    if (g_requested_speed.exchange(code) != code)
        standin::log_call("simscheduler", "simulation rate %.17g", code / double(kRealTime));
}
}  // namespace

MODULE_FUNCTION DWORD MODULE_CALL SimScheduler_GetRequestedSimSpeed(void) { return g_requested_speed; }

MODULE_FUNCTION void MODULE_CALL standin_simscheduler_set_requested_speed(DWORD code) { g_requested_speed = code; }

MODULE_FUNCTION double MODULE_CALL standin_simscheduler_rate(void) {
    const DWORD code = g_requested_speed;
    return code >= kSlowest && code <= kFastest && (code & (code - 1)) == 0 ? code / double(kRealTime) : 1.0;
}

MODULE_FUNCTION BOOL MODULE_CALL standin_simscheduler_set_rate(double rate) {
    if (!(rate >= kSlowest / double(kRealTime) && rate <= kFastest / double(kRealTime))) return FALSE;  // NaN too
    request(code_of(rate));
    return TRUE;
}

MODULE_FUNCTION BOOL MODULE_CALL standin_simscheduler_rate_event(DWORD event, DWORD data) {
    switch (event) {
        case standin::controls::kSimRate: request(kRealTime); return TRUE;
        case standin::controls::kSimRateIncrease: request(code_of(standin_simscheduler_rate() * 2)); return TRUE;
        case standin::controls::kSimRateDecrease: request(code_of(standin_simscheduler_rate() / 2)); return TRUE;
        case standin::controls::kSimRateSet: request(code_of(data / double(kRealTime))); return TRUE;
    }
    return FALSE;
}
