// Global-data values of the stand-in: a few numbers and one structured value. A number is held in its kind's
// base unit (a time in seconds) and read or written in any unit of that kind; a count only in "number".
#include <cmath>
#include <cstring>
#include <mutex>

#include "standins/aircraft/unit_scale.hxx"
#include "standins/globaldata/control.h"
#include "standins/log/module_log.hxx"
#include "standins/simscheduler/control.h"

namespace {

struct Value {
    const char* name;
    GLOBDATA id;
    bool structured;
    int kind;  // standin::UnitKind of the number; kUnitNone: a count, read in "number" only
    double number;
};

constexpr int kUnitsNumber = 50;

constexpr Value kStart[] = {
    {"ZULU TIME", STANDIN_GLOBDATA_ZULU_TIME, false, standin::kUnitTime, 43200.0},
    {"SIMULATION RATE", STANDIN_GLOBDATA_SIMULATION_RATE, false, standin::kUnitNone, 1.0},
    {"REALISM", STANDIN_GLOBDATA_REALISM, false, standin::kUnitNone, 100.0},
    {"PILOT NAME", STANDIN_GLOBDATA_PILOT_NAME, true, standin::kUnitNone, 0.0},
};
constexpr char kPilotName[32] = "Vela Pilot";

std::mutex g_mutex;
Value g_values[] = {kStart[0], kStart[1], kStart[2], kStart[3]};

Value* find(GLOBDATA id) {
    for (Value& v : g_values)
        if (v.id == id) return &v;
    return nullptr;
}

// Base units per unit of the value's number; 0 when the units are not of its kind.
double scale_of(const Value& v, int units) {
    if (v.kind == standin::kUnitNone) return units == kUnitsNumber ? 1.0 : 0.0;
    const standin::UnitScale asked = standin::unit_scale(units);
    return asked.kind == v.kind ? asked.scale : 0.0;
}

}  // namespace

MODULE_FUNCTION GLOBDATA MODULE_CALL String2GLOBDATA(const char* name) {
    GLOBDATA id = 0;
    for (const Value& v : kStart)
        if (name && lstrcmpiA(v.name, name) == 0) id = v.id;
    standin::log_call("globaldata", "String2GLOBDATA(%s) = %lu", standin::text_arg(name), id);
    return id;
}

MODULE_FUNCTION int MODULE_CALL main_global_data_get(GLOBDATA id, int units, double* value) {
    int result = 1;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        const Value* v = find(id);
        const double scale = v && !v->structured ? scale_of(*v, units) : 0.0;
        if (scale != 0.0 && value) {
            // The rate is the simulation scheduler's.
            *value = (id == STANDIN_GLOBDATA_SIMULATION_RATE ? standin_simscheduler_rate() : v->number) / scale;
            result = 0;
        }
    }
    standin::log_call("globaldata", "main_global_data_get(%lu, %d) = %d", id, units, result);
    return result;
}

MODULE_FUNCTION int MODULE_CALL main_global_data_get_struc(GLOBDATA id, void* buffer, int index) {
    const int result = id == STANDIN_GLOBDATA_PILOT_NAME && buffer ? 0 : 1;
    if (result == 0) std::memcpy(buffer, kPilotName, sizeof kPilotName);
    standin::log_call("globaldata", "main_global_data_get_struc(%lu, %d) = %d", id, index, result);
    return result;
}

MODULE_FUNCTION int MODULE_CALL main_global_data_set(GLOBDATA id, int units, double value, int index) {
    int result = 1;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        Value* v = find(id);
        const double scale = v && !v->structured ? scale_of(*v, units) : 0.0;
        if (scale == 0.0 || !std::isfinite(value * scale)) {
        } else if (id == STANDIN_GLOBDATA_SIMULATION_RATE) {
            result = standin_simscheduler_set_rate(value * scale) ? 0 : 1;
        } else {
            v->number = value * scale;
            result = 0;
        }
    }
    standin::log_call("globaldata", "main_global_data_set(%lu, %d, %.17g, %d) = %d", id, units, value, index, result);
    return result;
}

MODULE_FUNCTION void MODULE_CALL standin_globaldata_values_reset(void) {
    std::lock_guard<std::mutex> lock(g_mutex);
    for (size_t i = 0; i < sizeof kStart / sizeof kStart[0]; ++i) g_values[i] = kStart[i];
    standin_simscheduler_set_rate(1.0);
}

MODULE_FUNCTION double MODULE_CALL standin_globaldata_value(GLOBDATA id) {
    std::lock_guard<std::mutex> lock(g_mutex);
    const Value* v = find(id);
    return v && !v->structured ? v->number : 0.0;
}
