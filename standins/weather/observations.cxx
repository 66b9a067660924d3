// Stand-in for the weather module's observations, stations, modes and cloud
// state: observations are METAR texts; stations are kept by ICAO; the weather
// at a position is that of the nearest station within kStationReachKm, else
// the global observation.
// Every airport of the facilities stand-in's world is a station too, with a
// METAR made from its ident (the same at every run) until one is set.
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "standins/facilities/control.h"
#include "standins/log/module_log.hxx"
#include "standins/support/sim_events.hxx"
#include "standins/weather/control.h"
#include "standins/weather/observations.hxx"

namespace {

constexpr const char* kDefaultGlobal = "GLOB 181200Z 27010KT 9999 FEW030 15/08 Q1013";
// A station's observation holds this far from it (great circle); farther from every station the global one does.
constexpr double kStationReachKm = 200.0;
constexpr double kEarthRadiusKm = 6371.0;

struct Station {
    std::string icao;  // as created
    std::string name;
    float latitude, longitude, altitude;
    WEATHER_OBSERVATION observation;
};

struct State {
    WEATHER_OBSERVATION global{kDefaultGlobal};
    std::map<std::string, std::unique_ptr<Station>> stations;  // by upper-case ICAO
    std::map<std::string, std::unique_ptr<Station>> airports;  // the world's, by ident
    std::unique_ptr<WEATHER_OBSERVATION> parsed;                 // the last ObsvFromMETAR
    std::string target;
    DWORD target_seconds = 0;
    int type = WEATHER_TYPE_CUSTOM;  // the stations' weather where they are
    std::string theme;
    bool fail_conditions = false;
};
State g_state;

std::string upper(const char* text) {
    std::string s = text ? text : "";
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// An airport's observation: wind, visibility, cloud, temperature and pressure from its ident.
std::string airport_metar(const std::string& ident) {
    uint32_t h = 2166136261u;
    for (char c : ident) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    const auto pick = [&h](uint32_t n) {
        const uint32_t v = h % n;
        h = h / n * 2654435761u + 97;
        return static_cast<int>(v);
    };
    static const char* const kCover[] = {"FEW", "SCT", "BKN"};
    const int direction = 10 * (1 + pick(36)), speed = 3 + pick(20), visibility = pick(4);
    const char* cover = kCover[pick(3)];
    const int base = 10 + 5 * pick(9), temperature = 4 + pick(17), spread = 2 + pick(7), qnh = 1003 + pick(23);
    char text[96];
    std::snprintf(text, sizeof text, "%s 181200Z %03d%02dKT %s %s%03d %02d/%02d Q%d", ident.c_str(), direction, speed,
                  visibility == 0 ? "6000" : "9999", cover, base, temperature, temperature - spread, qnh);
    return text;
}

// The world's airports as stations, made again when the world changed.
std::map<std::string, std::unique_ptr<Station>>& airport_stations() {
    const int count = standin_facilities_world_count(FACILITY_KIND_AIRPORT);
    if (g_state.airports.size() != static_cast<size_t>(count)) {
        g_state.airports.clear();
        FACILITY_AIRPORT_ID a;
        for (int i = 0; standin_facilities_world_airport(i, &a); ++i) {
            const std::string ident(a.ident, strnlen(a.ident, sizeof a.ident));
            const float longitude = static_cast<float>(a.longitude < 0 ? a.longitude + 360.0 : a.longitude);
            g_state.airports[ident] = std::make_unique<Station>(
                Station{ident, ident, static_cast<float>(a.latitude), longitude, static_cast<float>(a.altitude),
                        {airport_metar(ident)}});
        }
    }
    return g_state.airports;
}

Station* find_station(const char* icao) {
    const std::string key = upper(icao);
    const auto it = g_state.stations.find(key);
    if (it != g_state.stations.end()) return it->second.get();
    const auto airport = airport_stations().find(key);
    return airport == g_state.airports.end() ? nullptr : airport->second.get();
}

// The station ident a METAR begins with, upper case; empty when it has none.
std::string metar_ident(const std::string& metar) {
    const size_t end = metar.find(' ');
    const std::string ident = metar.substr(0, end);
    if (ident.size() < 3 || ident.size() > 4) return {};
    for (char c : ident)
        if (!std::isalnum(static_cast<unsigned char>(c))) return {};
    return upper(ident.c_str());
}

int copy_text(const std::string& text, char* buffer, int size) {
    if (buffer && size > 0) {
        const size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
        std::memcpy(buffer, text.data(), n);
        buffer[n] = 0;
    }
    return static_cast<int>(text.size());
}

// Degrees between two positions, longitude taking the shorter way round.
double distance(float lat1, float lon1, float lat2, float lon2) {
    double dlon = std::fabs(static_cast<double>(lon1) - lon2);
    dlon = std::fmin(dlon, 360.0 - dlon);
    const double dlat = static_cast<double>(lat1) - lat2;
    return std::sqrt(dlat * dlat + dlon * dlon);
}

double great_circle_km(double lat1, double lon1, double lat2, double lon2) {
    constexpr double kRad = 0.017453292519943295;
    const double a = std::pow(std::sin((lat2 - lat1) * kRad / 2), 2) +
                     std::cos(lat1 * kRad) * std::cos(lat2 * kRad) * std::pow(std::sin((lon2 - lon1) * kRad / 2), 2);
    return 2 * kEarthRadiusKm * std::asin(std::sqrt(std::fmin(1.0, a)));
}

std::vector<const Station*> nearest(float latitude, float longitude) {
    std::vector<const Station*> by_distance;
    for (const auto& entry : g_state.stations) by_distance.push_back(entry.second.get());
    for (const auto& entry : airport_stations()) by_distance.push_back(entry.second.get());
    std::stable_sort(by_distance.begin(), by_distance.end(), [&](const Station* a, const Station* b) {
        return distance(latitude, longitude, a->latitude, a->longitude) <
               distance(latitude, longitude, b->latitude, b->longitude);
    });
    return by_distance;
}

std::string observation_arg(const WEATHER_OBSERVATION* observation) {
    return observation ? "\"" + observation->metar + "\"" : "null";
}

}  // namespace

namespace standin::weather {

// The first of the nearest, as nearest() orders them, without sorting: every object's ambient variables ask.
// In the global mode the global weather holds everywhere.
WEATHER_OBSERVATION* observation_at(double latitude, double longitude) {
    if (g_state.type == WEATHER_TYPE_GLOBAL) return &g_state.global;
    if (longitude < 0) longitude += 360.0;
    const float lat = static_cast<float>(latitude), lon = static_cast<float>(longitude);
    Station* closest = nullptr;
    double best = 0;
    for (auto* stations : {&g_state.stations, &airport_stations()})
        for (auto& entry : *stations) {
            const double d = distance(lat, lon, entry.second->latitude, entry.second->longitude);
            if (!closest || d < best) closest = entry.second.get(), best = d;
        }
    const bool in_reach =
        closest && great_circle_km(latitude, longitude, closest->latitude, closest->longitude) <= kStationReachKm;
    return in_reach ? &closest->observation : &g_state.global;
}

void for_each_observation(const std::function<void(WEATHER_OBSERVATION&)>& change) {
    change(g_state.global);
    for (auto& entry : g_state.stations) change(entry.second->observation);
    for (auto& entry : airport_stations()) change(entry.second->observation);
}

}  // namespace standin::weather

MODULE_FUNCTION WEATHER_OBSERVATION* MODULE_CALL Weather_conditions_at_lla_fixed_point(const struct LATLONALT* position,
                                                                                    int lookup) {
    WEATHER_OBSERVATION* found = nullptr;
    double lat = 0, lon = 0;
    if (position && !g_state.fail_conditions) {
        LONGLONG fixed[3];
        std::memcpy(fixed, position, sizeof fixed);
        lat = static_cast<double>(fixed[0] & ~0xFFFFLL) * 2.0951091487837895e-15;
        lon = static_cast<double>(fixed[1] & ~0xFFFFLL) * 1.951563910473908e-17;
        found = standin::weather::observation_at(lat, lon);
        if (lon < 0) lon += 360.0;
    }
    g_state.fail_conditions = false;
    standin::log_call("weather", "Weather_conditions_at_lla_fixed_point(%.4f, %.4f, %d) = %s", lat, lon, lookup,
                      observation_arg(found).c_str());
    return found;
}

MODULE_FUNCTION WEATHER_OBSERVATION* MODULE_CALL FindStationObsv(const char* icao) {
    Station* station = find_station(icao);
    WEATHER_OBSERVATION* found = station ? &station->observation : nullptr;
    standin::log_call("weather", "FindStationObsv(%s) = %s", standin::text_arg(icao), observation_arg(found).c_str());
    return found;
}

MODULE_FUNCTION WEATHER_OBSERVATION* MODULE_CALL Weather_GetGlobalObsv(void) {
    standin::log_call("weather", "Weather_GetGlobalObsv()");
    return &g_state.global;
}

MODULE_FUNCTION int MODULE_CALL GetNearestStation(float latitude, float longitude, WEATHER_STATION_ENTRY* stations) {
    int result = 1;
    if (stations) {
        std::memset(stations, 0, sizeof(WEATHER_STATION_ENTRY) * WEATHER_NEAREST_STATIONS);
        const std::vector<const Station*> found = nearest(latitude, longitude);
        for (size_t i = 0; i < found.size() && i < WEATHER_NEAREST_STATIONS; ++i) {
            copy_text(found[i]->icao, stations[i].icao, sizeof stations[i].icao);
            stations[i].latitude = found[i]->latitude;
            stations[i].longitude = found[i]->longitude;
        }
        result = found.empty() ? 1 : 0;
    }
    standin::log_call("weather", "GetNearestStation(%g, %g) = %d", static_cast<double>(latitude),
                      static_cast<double>(longitude), result);
    return result;
}

MODULE_FUNCTION int MODULE_CALL METARFromObsv(const WEATHER_OBSERVATION* observation, char* buffer, int size,
                                              int flags) {
    int result = 0;
    if (observation && buffer && size > 0 && observation->metar.size() < static_cast<size_t>(size)) {
        copy_text(observation->metar, buffer, size);
        result = 1;
    }
    standin::log_call("weather", "METARFromObsv(%s, %d, %d) = %d", observation_arg(observation).c_str(), size, flags,
                      result);
    return result;
}

MODULE_FUNCTION WEATHER_OBSERVATION* MODULE_CALL ObsvFromMETAR(const char* metar) {
    g_state.parsed.reset();
    // Readable: a station ident of 3 or 4 letters or digits, then at least one group.
    if (metar && !metar_ident(metar).empty() && std::strchr(metar, ' ') && std::strchr(metar, ' ')[1] != 0)
        g_state.parsed = std::make_unique<WEATHER_OBSERVATION>(WEATHER_OBSERVATION{metar});
    standin::log_call("weather", "ObsvFromMETAR(%s) = %s", standin::text_arg(metar),
                      g_state.parsed ? "observation" : "null");
    return g_state.parsed.get();
}

MODULE_FUNCTION int MODULE_CALL Weather_UpdateObsvTarget(WEATHER_OBSERVATION** observation, DWORD seconds) {
    int result = 1;
    if (observation && *observation) {
        // The target is the global weather or an existing station's.
        const std::string ident = metar_ident((*observation)->metar);
        Station* station = find_station(ident.c_str());
        if (ident == "GLOB" || station) {
            standin::weather::begin_change(station ? station->observation : g_state.global, (*observation)->metar,
                                           seconds);
            g_state.target = (*observation)->metar;
            g_state.target_seconds = seconds;
            result = 0;
        }
    }
    standin::log_call("weather", "Weather_UpdateObsvTarget(%s, %lu) = %d",
                      observation_arg(observation ? *observation : nullptr).c_str(),
                      static_cast<unsigned long>(seconds), result);
    return result;
}

MODULE_FUNCTION BOOL MODULE_CALL DoesStationExist(const char* icao) {
    const BOOL exists = find_station(icao) ? TRUE : FALSE;
    standin::log_call("weather", "DoesStationExist(%s) = %d", standin::text_arg(icao), exists);
    return exists;
}

MODULE_FUNCTION int MODULE_CALL Weather_CreateStation(const char* icao, const char* name, float latitude,
                                                      float longitude, float altitude) {
    int result = 1;
    const std::string key = upper(icao);
    if (icao && (key.size() == 3 || key.size() == 4) && !find_station(icao) && longitude >= 0 &&
        longitude <= 360) {
        // A new station reports the global weather under its own ident.
        const std::string& global = g_state.global.metar;
        const size_t groups = global.find(' ');
        auto station = std::make_unique<Station>(Station{
            icao, name ? name : "", latitude, longitude, altitude,
            {std::string(icao) + (groups == std::string::npos ? std::string() : global.substr(groups))}});
        g_state.stations[key] = std::move(station);
        result = 0;
    }
    standin::log_call("weather", "Weather_CreateStation(%s, %s, %g, %g, %g) = %d", standin::text_arg(icao),
                      standin::text_arg(name), static_cast<double>(latitude), static_cast<double>(longitude),
                      static_cast<double>(altitude), result);
    return result;
}

MODULE_FUNCTION void MODULE_CALL Weather_RemoveStation(const char* icao) {
    const bool removed = g_state.stations.erase(upper(icao)) != 0;
    standin::log_call("weather", "Weather_RemoveStation(%s)%s", standin::text_arg(icao), removed ? "" : " not found");
}

MODULE_FUNCTION void MODULE_CALL Weather_DoPreChange(int* change) {
    standin::log_call("weather", "Weather_DoPreChange(%d)", change ? *change : -1);
}

MODULE_FUNCTION void MODULE_CALL Weather_SetWeatherType(int type) {
    g_state.type = type;
    standin::log_call("weather", "Weather_SetWeatherType(%d)", type);
}

// The change is done: "WeatherModeChanged" with the weather type now set.
MODULE_FUNCTION void MODULE_CALL Weather_DoPostChange(int* change) {
    standin::log_call("weather", "Weather_DoPostChange(%d)", change ? *change : -1);
    int mode = g_state.type;
    standin::raise_sim_event(standin::kEventWeatherModeChanged, &mode);
}

MODULE_FUNCTION void MODULE_CALL Weather_Load(void) { standin::log_call("weather", "Weather_Load()"); }

MODULE_FUNCTION int MODULE_CALL Weather_LoadTheme(const struct SCENARIO_FILE_INFO* file) {
    // The file record's layout: its type, then the path.
    struct ThemeFile {
        DWORD type;
        char path[260];
    };
    const auto* theme = reinterpret_cast<const ThemeFile*>(file);
    int result = 0;
    if (!theme) {
        g_state.theme.clear();
    } else {
        // A theme file must be there and hold something.
        char path[261] = {};
        std::memcpy(path, theme->path, sizeof theme->path);
        std::ifstream file(path, std::ios::binary);
        if (file && file.peek() != std::ifstream::traits_type::eof())
            g_state.theme = path;
        else
            result = 1;
    }
    standin::log_call("weather", "Weather_LoadTheme(%s) = %d",
                      theme ? standin::format("%lu, \"%.260s\"", static_cast<unsigned long>(theme->type), theme->path).c_str()
                            : "null",
                      result);
    return result;
}

MODULE_FUNCTION void MODULE_CALL Weather_ProcessTheme(void) {
    standin::log_call("weather", "Weather_ProcessTheme()%s", g_state.theme.empty() ? " default" : "");
}

MODULE_FUNCTION int MODULE_CALL Weather_GetCloudState(WEATHER_CLOUDSTATE* state) {
    int result = 1;
    if (state && state->min_latitude <= state->max_latitude && state->min_longitude <= state->max_longitude &&
        state->min_altitude <= state->max_altitude) {
        // Density rises with altitude band and varies across the region: deterministic for given bounds.
        const int base = static_cast<int>(state->min_latitude) * 7 + static_cast<int>(state->min_longitude) * 3;
        for (int i = 0; i < 4096; ++i) state->grid[i] = static_cast<BYTE>((base + i * 13 + (i / 256) * 5) & 0xFF);
        result = 0;
    }
    standin::log_call("weather", "Weather_GetCloudState() = %d", result);
    return result;
}

MODULE_FUNCTION void MODULE_CALL standin_weather_set_global_metar(const char* metar) {
    standin::weather::begin_change(g_state.global, metar ? metar : "", 0);
}

MODULE_FUNCTION BOOL MODULE_CALL standin_weather_set_station_metar(const char* icao, const char* metar) {
    Station* station = find_station(icao);
    if (!station) return FALSE;
    standin::weather::begin_change(station->observation, metar ? metar : "", 0);
    return TRUE;
}

MODULE_FUNCTION int MODULE_CALL standin_weather_metar(const WEATHER_OBSERVATION* observation, char* buffer, int size) {
    return observation ? copy_text(observation->metar, buffer, size) : -1;
}

MODULE_FUNCTION int MODULE_CALL standin_weather_station_count(void) {
    return static_cast<int>(g_state.stations.size());
}

MODULE_FUNCTION int MODULE_CALL standin_weather_type(void) { return g_state.type; }

MODULE_FUNCTION int MODULE_CALL standin_weather_theme(char* buffer, int size) {
    return copy_text(g_state.theme, buffer, size);
}

MODULE_FUNCTION int MODULE_CALL standin_weather_target(char* buffer, int size, DWORD* seconds) {
    if (seconds) *seconds = g_state.target_seconds;
    return copy_text(g_state.target, buffer, size);
}

MODULE_FUNCTION void MODULE_CALL standin_weather_fail_next_conditions(void) { g_state.fail_conditions = true; }

MODULE_FUNCTION void MODULE_CALL standin_weather_reset(void) {
    g_state = State{};
    standin::weather::dynamic_reset();
}
