// The dynamic weather: at a rate of 1 to STANDIN_WEATHER_MOST_DYNAMIC_RATE (SetDynamicWeather; 0
// stops it) every observation the module keeps changes by one step every
// kStepFrames / rate simulation frames: its wind veers kVeerDegrees and its
// pressure moves a hectopascal, falling and rising in turn over kPressureCycle
// steps. And the weather at a place, read from its observation, is what every
// object's ambient variables say (standin_aircraft_set_ambient_source).
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "modules/weather.h"
#include "standins/aircraft/control.h"
#include "standins/log/module_log.hxx"
#include "standins/log/control.h"
#include "standins/simscheduler/velalink_control.h"
#include "standins/weather/control.h"
#include "standins/weather/observations.hxx"

namespace {

constexpr DWORD kStepFrames = 300;  // 10 s of simulation frames at rate 1, 2 s at 5
constexpr int kVeerDegrees = 10, kPressureCycle = 24;
constexpr double kMillibarsPerInch = 33.86388666666671, kKnotsPerMetreSecond = 3600.0 / 1852.0,
                 kMetresPerStatuteMile = 1609.344;

DWORD g_rate = 0;       // main thread, as the frames are
DWORD g_progress = 0;   // frames times the rate, since the last step
DWORD g_steps = 0;

bool digits(const std::string& text, size_t from, size_t count) {
    if (text.size() < from + count) return false;
    for (size_t i = from; i < from + count; ++i)
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    return true;
}

// "dddffKT", "dddffGggKT", "VRBffKT" or in MPS: the direction (-1 variable) and the speed in knots.
bool wind_group(const std::string& group, int* direction, double* knots) {
    const bool kt = group.size() > 2 && group.compare(group.size() - 2, 2, "KT") == 0;
    const bool mps = group.size() > 3 && group.compare(group.size() - 3, 3, "MPS") == 0;
    if (!kt && !mps) return false;
    const bool variable = group.compare(0, 3, "VRB") == 0;
    if ((!variable && !digits(group, 0, 3)) || !digits(group, 3, 2)) return false;
    *direction = variable ? -1 : std::atoi(group.substr(0, 3).c_str());
    *knots = std::atoi(group.substr(3).c_str()) * (mps ? kKnotsPerMetreSecond : 1.0);
    return true;
}

// "TT/DD", either side with "M" for minus.
bool temperature_group(const std::string& group, double* celsius) {
    const size_t slash = group.find('/');
    if (slash == std::string::npos || slash < 2 || slash > 3) return false;
    const bool minus = group[0] == 'M';
    if (!digits(group, minus ? 1 : 0, 2) || slash != (minus ? 3u : 2u)) return false;
    *celsius = (minus ? -1 : 1) * std::atoi(group.substr(minus ? 1 : 0, 2).c_str());
    return true;
}

// The weather an observation reports; what it leaves out is calm, 10 km, 15 degrees and 1013.25 hPa.
STANDIN_AMBIENT ambient_of(const std::string& metar) {
    STANDIN_AMBIENT a{0.0, 0.0, 10000.0, 15.0, 1013.25};
    std::istringstream groups(metar);
    std::string group;
    groups >> group;  // the station
    bool wind = false, visibility = false, temperature = false, pressure = false;
    while (groups >> group) {
        int direction = 0;
        if (!wind && wind_group(group, &direction, &a.wind_knots)) {
            a.wind_direction_degrees = direction < 0 ? 0.0 : direction;
            wind = true;
        } else if (!visibility && group == "CAVOK") {
            visibility = true;
        } else if (!visibility && group.size() == 4 && digits(group, 0, 4)) {
            const int metres = std::atoi(group.c_str());
            a.visibility_metres = metres == 9999 ? 10000.0 : metres;
            visibility = true;
        } else if (!visibility && group.size() > 2 && group.compare(group.size() - 2, 2, "SM") == 0 &&
                   digits(group, 0, group.size() - 2)) {
            a.visibility_metres = std::atoi(group.c_str()) * kMetresPerStatuteMile;
            visibility = true;
        } else if (!temperature && temperature_group(group, &a.temperature_celsius)) {
            temperature = true;
        } else if (!pressure && group.size() == 5 && (group[0] == 'Q' || group[0] == 'A') && digits(group, 1, 4)) {
            const int value = std::atoi(group.c_str() + 1);
            a.sea_level_millibars = group[0] == 'Q' ? value : value / 100.0 * kMillibarsPerInch;
            pressure = true;
        }
    }
    return a;
}

// One step of the weather on a METAR: its wind group veers, its pressure group moves by delta.
std::string step(const std::string& metar, int delta) {
    std::istringstream groups(metar);
    std::string group, changed;
    bool wind = false, pressure = false;
    while (groups >> group) {
        int direction = 0;
        double knots = 0;
        char text[16];
        if (!changed.empty() && !wind && wind_group(group, &direction, &knots)) {
            wind = true;
            if (direction >= 0) {
                const int veered = (direction + kVeerDegrees - 1) % 360 + 1;  // 010 to 360
                std::snprintf(text, sizeof text, "%03d", veered);
                group.replace(0, 3, text);
            }
        } else if (!changed.empty() && !pressure && group.size() == 5 && (group[0] == 'Q' || group[0] == 'A') &&
                   digits(group, 1, 4)) {
            pressure = true;
            const int value = std::atoi(group.c_str() + 1) + (group[0] == 'Q' ? delta : 3 * delta);  // A: 0.01 inHg
            if (value >= 0 && value <= 9999) {
                std::snprintf(text, sizeof text, "%c%04d", group[0], value);
                group = text;
            }
        }
        changed += (changed.empty() ? "" : " ") + group;
    }
    return changed;
}

// A change under way goes to the stepped target: the next frame of the change writes the observation again.
void step(WEATHER_OBSERVATION& observation, int delta) {
    observation.metar = step(observation.metar, delta);
    if (observation.change_frames != 0) observation.target = step(observation.target, delta);
}

// Falls for the first quarter of the cycle, rises for the half after, falls again for the last quarter.
int pressure_change(DWORD step_number) {
    const DWORD at = (step_number - 1) % kPressureCycle;
    return at < kPressureCycle / 4 || at >= 3 * kPressureCycle / 4 ? -1 : 1;
}

void MODULE_CALL on_simulation_frame() {
    standin::weather::step_changes();
    if (g_rate == 0) return;
    g_progress += g_rate;
    while (g_progress >= kStepFrames) {
        g_progress -= kStepFrames;
        const int delta = pressure_change(++g_steps);
        standin::weather::for_each_observation([delta](WEATHER_OBSERVATION& o) { step(o, delta); });
    }
}

// Read again only when its METAR changed: every datum of every object's ambient variables asks.
const STANDIN_AMBIENT& ambient_of(WEATHER_OBSERVATION& observation) {
    if (observation.read_from != observation.metar || observation.read_from.empty()) {
        observation.ambient = ambient_of(observation.metar);
        observation.read_from = observation.metar;
    }
    return observation.ambient;
}

BOOL ambient_at(double latitude, double longitude, STANDIN_AMBIENT* weather) {
    WEATHER_OBSERVATION* observation = standin::weather::observation_at(latitude, longitude);
    if (!observation || !weather) return FALSE;
    *weather = ambient_of(*observation);
    return TRUE;
}

BOOL MODULE_CALL ambient_source(const LATLONALT* at, STANDIN_AMBIENT* weather) {
    return at && ambient_at(static_cast<double>(at->lat & ~0xFFFFLL) * 2.0951091487837895e-15,
                            static_cast<double>(at->lon & ~0xFFFFLL) * 1.951563910473908e-17, weather);
}

}  // namespace

namespace standin::weather {
void dynamic_reset() { g_rate = g_progress = g_steps = 0; }
STANDIN_AMBIENT ambient_of_metar(const std::string& metar) { return ambient_of(metar); }
}  // namespace standin::weather

MODULE_FUNCTION void MODULE_CALL weather_module_init(void) {
    standin_log_init("weather", "weather_module_init()");
    if (!standin_log_initialised("weather")) return;
    standin_simscheduler_add_frame_listener(on_simulation_frame);
    standin_aircraft_set_ambient_source(ambient_source);
}

MODULE_FUNCTION void MODULE_CALL weather_module_deinit(void) {
    standin_simscheduler_remove_frame_listener(on_simulation_frame);
    standin_aircraft_set_ambient_source(nullptr);
    standin_log_deinit("weather", "weather_module_deinit()");
}

MODULE_FUNCTION void MODULE_CALL SetDynamicWeather(DWORD rate) {
    g_rate = rate < STANDIN_WEATHER_MOST_DYNAMIC_RATE ? rate : STANDIN_WEATHER_MOST_DYNAMIC_RATE;
    standin::log_call("weather", "SetDynamicWeather(%lu)", static_cast<unsigned long>(rate));
}

MODULE_FUNCTION DWORD MODULE_CALL standin_weather_dynamic_steps(DWORD* rate) {
    if (rate) *rate = g_rate;
    return g_steps;
}

MODULE_FUNCTION BOOL MODULE_CALL standin_weather_ambient(double latitude, double longitude, STANDIN_AMBIENT* weather) {
    return ambient_at(latitude, longitude, weather);
}
