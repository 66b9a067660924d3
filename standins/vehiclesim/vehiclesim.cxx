// Stand-in for the vehicle-simulation module: one deterministic user aircraft.
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "standins/vehiclesim/standin_control.h"

namespace {

struct Motion {
    DWORD variable;
    DWORD units;
    double start;
    double per_frame;
};

// The aircraft's flight: a steady climbing turn.
constexpr Motion kFlight[] = {
    {139, 67, 0.8290314, 0.0000010},  {140, 67, -2.1327560, 0.0000020}, {141, 7, 1524.0, 0.5},
    {146, 67, 1.5707963, 0.0010000},  {104, 88, 61.73, 0.01},           {110, 86, 2.54, -0.001},
};

std::mutex g_lock;
DWORD g_frame = 0;
bool g_present = true;
std::map<std::pair<DWORD, DWORD>, double> g_script;
std::string g_log;

void log_line(const char* line) {
    g_log += line;
    g_log += '\n';
}

HRESULT __stdcall read_variable(IUserSim*, DWORD variable, DWORD units, double* value, DWORD index) {
    std::lock_guard<std::mutex> guard(g_lock);
    char line[64];
    std::snprintf(line, sizeof line, "read_variable %lu %lu %lu", variable, units, index);
    log_line(line);
    auto scripted = g_script.find({variable, units});
    if (scripted != g_script.end()) {
        *value = scripted->second;
        return S_OK;
    }
    for (const Motion& m : kFlight) {
        if (m.variable == variable && m.units == units && index == 0) {
            *value = m.start + m.per_frame * g_frame;
            return S_OK;
        }
    }
    *value = 0;
    return E_FAIL;
}

const IUserSimVtbl kUserSimVtbl = {{}, read_variable};
IUserSim g_user_sim = {&kUserSimVtbl};

}  // namespace

VEHICLESIM_API IUserSim* __stdcall UserSimGet(void) {
    std::lock_guard<std::mutex> guard(g_lock);
    log_line("UserSimGet");
    return g_present ? &g_user_sim : nullptr;
}

VEHICLESIM_API void __stdcall standin_vehiclesim_reset(void) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_frame = 0;
    g_present = true;
    g_script.clear();
    g_log.clear();
}

VEHICLESIM_API void __stdcall standin_vehiclesim_set_user_sim(int present) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_present = present != 0;
}

VEHICLESIM_API void __stdcall standin_vehiclesim_advance(DWORD frames) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_frame += frames;
}

VEHICLESIM_API void __stdcall standin_vehiclesim_script(DWORD variable, DWORD units, double value) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_script[{variable, units}] = value;
}

VEHICLESIM_API DWORD __stdcall standin_vehiclesim_log(char* buffer, DWORD size) {
    std::lock_guard<std::mutex> guard(g_lock);
    if (size) {
        DWORD n = static_cast<DWORD>(g_log.size()) < size - 1 ? static_cast<DWORD>(g_log.size()) : size - 1;
        std::memcpy(buffer, g_log.data(), n);
        buffer[n] = '\0';
    }
    return static_cast<DWORD>(g_log.size());
}
