// Stand-in for the vehicle-simulation module: one deterministic user aircraft.
#include <map>
#include <mutex>
#include <utility>

#include "standins/log/module_log.hxx"
#include "standins/vehiclesim/control.h"

namespace {

struct Motion {
    DWORD variable;
    DWORD units;
    double start;
    double per_frame;
};

// The aircraft's flight: a steady climbing turn.
constexpr Motion kFlight[] = {
    {139, 67, 0.8290314, 0.0000010}, {140, 67, -2.1327560, 0.0000020}, {141, 7, 1524.0, 0.5},
    {146, 67, 1.5707963, 0.0010000}, {104, 88, 61.73, 0.01},           {110, 86, 2.54, -0.001},
};

std::mutex g_mutex;
DWORD g_frame = 0;
bool g_present = true;
std::map<std::pair<DWORD, DWORD>, double> g_script;

// The value of a pair at the current frame; false for a pair the aircraft does not have.
bool value_of(DWORD variable, DWORD units, DWORD index, double* value) {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto scripted = g_script.find({variable, units});
    if (scripted != g_script.end()) {
        *value = scripted->second;
        return true;
    }
    for (const Motion& m : kFlight) {
        if (m.variable == variable && m.units == units && index == 0) {
            *value = m.start + m.per_frame * g_frame;
            return true;
        }
    }
    *value = 0;
    return false;
}

HRESULT MODULE_CALL read_variable(IUserSim*, DWORD variable, DWORD units, double* value, DWORD index) {
    bool known = value_of(variable, units, index, value);
    standin::log_call("vehiclesim", "read_variable(%lu, %lu, %lu) = %.17g", variable, units, index, *value);
    return known ? S_OK : E_FAIL;
}

const IUserSimVtbl kUserSimVtbl = {{}, read_variable};
IUserSim g_user_sim = {&kUserSimVtbl};

}  // namespace

MODULE_FUNCTION IUserSim* MODULE_CALL UserSimGet(void) {
    bool present;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        present = g_present;
    }
    standin::log_call("vehiclesim", present ? "UserSimGet() = user aircraft" : "UserSimGet() = null");
    return present ? &g_user_sim : nullptr;
}

MODULE_FUNCTION void MODULE_CALL standin_vehiclesim_set_user_sim(int present) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_present = present != 0;
}

MODULE_FUNCTION void MODULE_CALL standin_vehiclesim_advance(DWORD frames) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_frame += frames;
}

MODULE_FUNCTION void MODULE_CALL standin_vehiclesim_script(DWORD variable, DWORD units, double value) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_script[{variable, units}] = value;
}

MODULE_FUNCTION void MODULE_CALL standin_vehiclesim_reset(void) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_frame = 0;
    g_present = true;
    g_script.clear();
}

// The module's entry points are the vehicle manager's (vehicle_manager.cxx): it simulates at every frame.
