// Simulation-variable names and markers of the stand-in.
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "standins/aircraft/ambient.hxx"
#include "standins/aircraft/systems.hxx"
#include "standins/log/module_log.hxx"
#include "standins/vehiclesim/control.h"

namespace {

// The aircraft module holds these variables itself.
static_assert(STANDIN_SIMVAR_GEAR_HANDLE_POSITION == standin::systems::kGearHandle &&
                  STANDIN_SIMVAR_RUDDER_POSITION == standin::systems::kRudder &&
                  STANDIN_SIMVAR_STALL_WARNING == standin::systems::kStallWarning &&
                  STANDIN_SIMVAR_GENERAL_ENG_COMBUSTION == standin::systems::kCombustion &&
                  STANDIN_SIMVAR_GENERAL_ENG_RPM == standin::systems::kEngineRpm,
              "the systems' variables");
static_assert(STANDIN_SIMVAR_AMBIENT_WIND_DIRECTION == standin::ambient::kWindDirection &&
                  STANDIN_SIMVAR_SEA_LEVEL_PRESSURE == standin::ambient::kSeaLevelPressure,
              "the ambient variables");

struct SimVarName {
    const char* name;
    SIMVAR_ID id;
};

const SimVarName kSimVars[] = {
    {"STRUCT LATLONALT", STANDIN_SIMVAR_STRUCT_LATLONALT},
    {"AIRSPEED TRUE", STANDIN_SIMVAR_AIRSPEED_TRUE},
    {"AIRSPEED INDICATED", STANDIN_SIMVAR_AIRSPEED_INDICATED},
    {"PLANE LATITUDE", STANDIN_SIMVAR_PLANE_LATITUDE},
    {"PLANE LONGITUDE", STANDIN_SIMVAR_PLANE_LONGITUDE},
    {"PLANE ALTITUDE", STANDIN_SIMVAR_PLANE_ALTITUDE},
    {"PLANE ALT ABOVE GROUND", STANDIN_SIMVAR_PLANE_ALT_ABOVE_GROUND},
    {"PLANE HEADING DEGREES TRUE", STANDIN_SIMVAR_PLANE_HEADING},
    {"PLANE HEADING DEGREES MAGNETIC", STANDIN_SIMVAR_PLANE_HEADING_MAGNETIC},
    {"PLANE PITCH DEGREES", STANDIN_SIMVAR_PLANE_PITCH},
    {"PLANE BANK DEGREES", STANDIN_SIMVAR_PLANE_BANK},
    {"MAGVAR", STANDIN_SIMVAR_MAGVAR},
    {"VERTICAL SPEED", STANDIN_SIMVAR_VERTICAL_SPEED},
    {"GROUND VELOCITY", STANDIN_SIMVAR_GROUND_VELOCITY},
    {"SIM ON GROUND", STANDIN_SIMVAR_SIM_ON_GROUND},
    {"GROUND ALTITUDE", STANDIN_SIMVAR_GROUND_ALTITUDE},
    {"GPS GROUND SPEED", STANDIN_SIMVAR_GPS_GROUND_SPEED},
    {"GPS GROUND TRUE TRACK", STANDIN_SIMVAR_GPS_GROUND_TRUE_TRACK},
    {"GENERAL ENG RPM", STANDIN_SIMVAR_GENERAL_ENG_RPM},
    {"TITLE", STANDIN_SIMVAR_TITLE},
    {"ATC TYPE", STANDIN_SIMVAR_ATC_TYPE},
    {"ATC MODEL", STANDIN_SIMVAR_ATC_MODEL},
    {"ATC ID", STANDIN_SIMVAR_ATC_ID},
    {"ATC FLIGHT NUMBER", STANDIN_SIMVAR_ATC_FLIGHT_NUMBER},
    {"ATC AIRLINE", STANDIN_SIMVAR_ATC_AIRLINE},
    {"VELOCITY WORLD", STANDIN_SIMVAR_VELOCITY_WORLD},
    {"IS INVERTED", STANDIN_SIMVAR_INVERTED},
    {"DESIGN CRUISE SPEED", STANDIN_SIMVAR_DESIGN_CRUISE_SPEED},
    {"GEAR HANDLE POSITION", STANDIN_SIMVAR_GEAR_HANDLE_POSITION},
    {"FLAPS HANDLE INDEX", STANDIN_SIMVAR_FLAPS_HANDLE_INDEX},
    {"FLAPS HANDLE PERCENT", STANDIN_SIMVAR_FLAPS_HANDLE_PERCENT},
    {"BRAKE PARKING POSITION", STANDIN_SIMVAR_BRAKE_PARKING_POSITION},
    {"GENERAL ENG THROTTLE LEVER POSITION", STANDIN_SIMVAR_THROTTLE_LEVER_POSITION},
    {"AUTOPILOT MASTER", STANDIN_SIMVAR_AUTOPILOT_MASTER},
    {"LIGHT LANDING", STANDIN_SIMVAR_LIGHT_LANDING},
    {"LIGHT STROBE", STANDIN_SIMVAR_LIGHT_STROBE},
    {"ELEVATOR POSITION", STANDIN_SIMVAR_ELEVATOR_POSITION},
    {"AILERON POSITION", STANDIN_SIMVAR_AILERON_POSITION},
    {"RUDDER POSITION", STANDIN_SIMVAR_RUDDER_POSITION},
    {"TRAILING EDGE FLAPS LEFT PERCENT", STANDIN_SIMVAR_TRAILING_EDGE_FLAPS_LEFT_PERCENT},
    {"TRAILING EDGE FLAPS RIGHT PERCENT", STANDIN_SIMVAR_TRAILING_EDGE_FLAPS_RIGHT_PERCENT},
    {"STALL WARNING", STANDIN_SIMVAR_STALL_WARNING},
    {"AUTOPILOT ALTITUDE LOCK", STANDIN_SIMVAR_AUTOPILOT_ALTITUDE_LOCK},
    {"AUTOPILOT ALTITUDE LOCK VAR", STANDIN_SIMVAR_AUTOPILOT_ALTITUDE_LOCK_VAR},
    {"AUTOPILOT HEADING LOCK", STANDIN_SIMVAR_AUTOPILOT_HEADING_LOCK},
    {"AUTOPILOT HEADING LOCK DIR", STANDIN_SIMVAR_AUTOPILOT_HEADING_LOCK_DIR},
    {"AUTOPILOT AIRSPEED HOLD", STANDIN_SIMVAR_AUTOPILOT_AIRSPEED_HOLD},
    {"AUTOPILOT AIRSPEED HOLD VAR", STANDIN_SIMVAR_AUTOPILOT_AIRSPEED_HOLD_VAR},
    {"FUEL TANK LEFT MAIN QUANTITY", STANDIN_SIMVAR_FUEL_TANK_LEFT_MAIN_QUANTITY},
    {"FUEL TANK RIGHT MAIN QUANTITY", STANDIN_SIMVAR_FUEL_TANK_RIGHT_MAIN_QUANTITY},
    {"FUEL TANK LEFT MAIN CAPACITY", STANDIN_SIMVAR_FUEL_TANK_LEFT_MAIN_CAPACITY},
    {"FUEL TANK RIGHT MAIN CAPACITY", STANDIN_SIMVAR_FUEL_TANK_RIGHT_MAIN_CAPACITY},
    {"FUEL TOTAL QUANTITY", STANDIN_SIMVAR_FUEL_TOTAL_QUANTITY},
    {"FUEL TOTAL CAPACITY", STANDIN_SIMVAR_FUEL_TOTAL_CAPACITY},
    {"GENERAL ENG COMBUSTION", STANDIN_SIMVAR_GENERAL_ENG_COMBUSTION},
    {"AMBIENT WIND DIRECTION", STANDIN_SIMVAR_AMBIENT_WIND_DIRECTION},
    {"AMBIENT WIND VELOCITY", STANDIN_SIMVAR_AMBIENT_WIND_VELOCITY},
    {"AMBIENT VISIBILITY", STANDIN_SIMVAR_AMBIENT_VISIBILITY},
    {"AMBIENT TEMPERATURE", STANDIN_SIMVAR_AMBIENT_TEMPERATURE},
    {"SEA LEVEL PRESSURE", STANDIN_SIMVAR_SEA_LEVEL_PRESSURE},
};

struct Marker {
    const char* name;
    DWORD state;
};
std::mutex g_mutex;
Marker g_markers[] = {{"INNER", 0}, {"MIDDLE", 0}, {"OUTER", 0}};

// "NAME" or "NAME:digits"; false for anything else.
bool decode(const char* text, SIMVAR_ID* id, DWORD* index) {
    const char* colon = std::strchr(text, ':');
    const std::string name = colon ? std::string(text, colon) : std::string(text);
    DWORD n = 0;
    if (colon) {
        const char* digits = colon + 1;
        if (!*digits) return false;
        unsigned long long value = 0;
        for (const char* p = digits; *p; ++p) {
            if (*p < '0' || *p > '9') return false;
            value = value * 10 + static_cast<unsigned>(*p - '0');
            if (value > 0xFFFFFFFFull) return false;
        }
        n = static_cast<DWORD>(value);
    }
    for (const SimVarName& known : kSimVars) {
        if (lstrcmpiA(known.name, name.c_str()) == 0) {
            *id = known.id;
            *index = n;
            return true;
        }
    }
    return false;
}

}  // namespace

MODULE_FUNCTION BOOL MODULE_CALL DecodeSimVar(const char* name, SIMVAR_ID* id, DWORD* index) {
    SIMVAR_ID found_id = 0;
    DWORD found_index = 0;
    const bool known = name && decode(name, &found_id, &found_index);
    if (known) {
        if (id) *id = found_id;
        if (index) *index = found_index;
    }
    standin::log_call("vehiclesim", "DecodeSimVar(%s) = %s", standin::text_arg(name),
                      known ? standin::format("%lu:%lu", found_id, found_index).c_str() : "0");
    return known ? TRUE : FALSE;
}

MODULE_FUNCTION int MODULE_CALL SetMarkerState(const char* marker, DWORD state) {
    int result = 1;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        for (Marker& m : g_markers) {
            if (marker && lstrcmpiA(m.name, marker) == 0) {
                m.state = state;
                result = 0;
            }
        }
    }
    standin::log_call("vehiclesim", "SetMarkerState(%s, %lu) = %d", standin::text_arg(marker), state, result);
    return result;
}

MODULE_FUNCTION int MODULE_CALL standin_vehiclesim_marker_state(const char* marker) {
    std::lock_guard<std::mutex> lock(g_mutex);
    for (const Marker& m : g_markers)
        if (marker && lstrcmpiA(m.name, marker) == 0) return static_cast<int>(m.state);
    return -1;
}

MODULE_FUNCTION void MODULE_CALL standin_vehiclesim_markers_reset(void) {
    std::lock_guard<std::mutex> lock(g_mutex);
    for (Marker& m : g_markers) m.state = 0;
}
