#include "velalink/services/weather/weather.hxx"

#include <cmath>
#include <cstring>
#include <exception>
#include <map>
#include <string>
#include <vector>

#include "appframe/memory.h"
#include "modules/content.h"
#include "modules/scenario.h"
#include "modules/utility.h"
#include "velalink/services/services.hxx"
#include "velalink/services/session_bounds.hxx"
#include "velalink/services/weather/thermals.hxx"
#include "velalink/transport/dispatch/send.hxx"
#include "velalink/transport/server/client_session.hxx"
#include "velalink/transport/trace/trace.hxx"

namespace velalink::weather {
namespace {

using unpack::StringArg;

constexpr uint32_t kMetarRoom = 2000;
constexpr uint32_t kObservationBlock = 16 + kMetarRoom;
constexpr uint32_t kCloudGridSize = 4096;
constexpr uint32_t kCloudStateSize = 20 + kCloudGridSize;
constexpr FILETYPE kThemeFileType = 60;  // ".wtb"

// The stations each client created, by client number.
std::map<int32_t, std::vector<std::string>> g_stations;
size_t g_stations_of_all = 0;  // of all clients, kept as they are created and removed

bool within(float value, float low, float high) { return value >= low && value <= high; }  // NaN is not
bool finite(float a, float b, float c) { return std::isfinite(a) && std::isfinite(b) && std::isfinite(c); }

void* allocate(uint32_t size) {
    void* block = nullptr;
    if (memory_alloc(MEMORY_POOL_LIBRARY, size, &block, 1) != APPFRAME_OK) return nullptr;
    return block;
}

void put_u32(uint8_t* message, uint32_t offset, uint32_t value) { std::memcpy(message + offset, &value, 4); }

bool equals_ignoring_case(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if ((*a | 0x20) != (*b | 0x20)) return false;
    return *a == *b;
}

void WeatherRequestInterpolatedObservation(ClientSession* session, uint32_t request_id, float lat, float lon,
                                           float alt) {
    // A position that is not a place has no observation.
    if (!finite(lat, lon, alt)) return report_exception(EXCEPTION_NO_OBSERVATION, kNoParameter);
    LATLONALT position{};
    LLAFloattoLLA(lat, lon, alt, &position);
    const WEATHER_OBSERVATION* observation =
        Weather_conditions_at_lla_fixed_point(&position, WEATHER_CONDITIONS_INTERPOLATED);
    if (!observation) {
        report_exception(EXCEPTION_NO_OBSERVATION, kNoParameter);
        return;
    }
    SendWeatherObservation(session, request_id, observation);
}

void WeatherRequestObservationAtStation(ClientSession* session, uint32_t request_id, StringArg icao) {
    const WEATHER_OBSERVATION* observation = FindStationObsv(icao.text);
    if (!observation && icao.length == 4 && equals_ignoring_case(icao.text, "GLOB"))
        observation = Weather_GetGlobalObsv();
    if (!observation) {
        report_exception(EXCEPTION_NO_OBSERVATION, 2);
        return;
    }
    SendWeatherObservation(session, request_id, observation);
}

void WeatherRequestObservationAtNearestStation(ClientSession* session, uint32_t request_id, float lat, float lon) {
    if (!within(lat, -90, 90) || !within(lon, -180, 180)) {
        report_exception(EXCEPTION_NO_OBSERVATION, kNoParameter);
        return;
    }
    WEATHER_STATION_ENTRY stations[WEATHER_NEAREST_STATIONS] = {};
    const WEATHER_OBSERVATION* observation = nullptr;
    if (GetNearestStation(lat, lon < 0 ? lon + 360 : lon, stations) == 0) {
        stations[0].icao[sizeof stations[0].icao - 1] = 0;
        observation = FindStationObsv(stations[0].icao);
    }
    if (!observation) {
        report_exception(EXCEPTION_NO_OBSERVATION, kNoParameter);
        return;
    }
    SendWeatherObservation(session, request_id, observation);
}

void WeatherCreateStation(ClientSession* session, uint32_t, StringArg icao, StringArg name, float lat, float lon,
                          float alt) {
    if ((icao.length != 3 && icao.length != 4) || DoesStationExist(icao.text) || !within(lat, -90, 90) ||
        !within(lon, -180, 180) || !within(alt, -1500, 99999)) {
        report_exception(EXCEPTION_STATION_NOT_CREATED, kNoParameter);
        return;
    }
    if (refused_at_bounds(g_stations[session->client_number()].size(), kMaxStationsPerSession, g_stations_of_all,
                          kMaxStationsOfAllClients))
        return;
    if (lon < 0) lon += 360;
    const std::string copy(icao.text, icao.length);
    if (Weather_CreateStation(copy.c_str(), name.text, lat, lon, alt) != 0) {
        report_exception(EXCEPTION_STATION_NOT_CREATED, kNoParameter);
        return;
    }
    g_stations[session->client_number()].push_back(copy);
    ++g_stations_of_all;
}

void WeatherRemoveStation(ClientSession* session, uint32_t, StringArg icao) {
    const auto client = g_stations.find(session->client_number());
    if (icao.length > 0 && client != g_stations.end()) {
        char given[4] = {};
        std::memcpy(given, icao.text, icao.length < 4 ? icao.length : 4);
        std::vector<std::string>& stations = client->second;
        for (auto it = stations.begin(); it != stations.end(); ++it) {
            if (std::strncmp(given, it->c_str(), 4) != 0) continue;
            Weather_RemoveStation(it->c_str());
            stations.erase(it);
            --g_stations_of_all;
            return;
        }
    }
    report_exception(EXCEPTION_STATION_NOT_REMOVED, kNoParameter);
}

void WeatherSetObservation(ClientSession*, uint32_t seconds, StringArg metar) {
    WEATHER_OBSERVATION* observation = ObsvFromMETAR(metar.text);
    if (!observation || Weather_UpdateObsvTarget(&observation, seconds) != 0)
        report_exception(EXCEPTION_METAR_UNREADABLE, kNoParameter);
}

void WeatherSetModeServer(ClientSession*, uint32_t, uint32_t) { report_exception(EXCEPTION_ERROR, kNoParameter); }

void set_weather_type(int type) {
    int change = WEATHER_CHANGE_TYPE;
    Weather_DoPreChange(&change);
    Weather_SetWeatherType(type);
    Weather_DoPostChange(&change);
    Weather_Load();
}
void WeatherSetModeGlobal(ClientSession*) { set_weather_type(WEATHER_TYPE_GLOBAL); }
void WeatherSetModeCustom(ClientSession*) { set_weather_type(WEATHER_TYPE_CUSTOM); }

IContentList* theme_list() {
    try {
        return GetContentManager()->GetContentList(CONTENT_LIST_WEATHER_THEMES);
    } catch (const std::exception&) {
        return nullptr;  // no content manager: no theme is found
    }
}

// A theme is named, never given as a path: the content module takes the name as a file name.
bool plain_theme_name(const char* name) {
    return std::strpbrk(name, "\\/:") == nullptr && std::strstr(name, "..") == nullptr;
}

void WeatherSetModeTheme(ClientSession*, StringArg theme_name) {
    int change = WEATHER_CHANGE_THEME;
    if (theme_name.length == 0) {
        Weather_DoPreChange(&change);
        Weather_SetWeatherType(WEATHER_TYPE_THEME);
        Weather_LoadTheme(nullptr);
        Weather_ProcessTheme();
        Weather_DoPostChange(&change);
        Weather_Load();
        return;
    }
    IContentList* themes = theme_list();
    Weather_DoPreChange(&change);
    Weather_SetWeatherType(WEATHER_TYPE_THEME);
    char found[260] = {};
    bool loaded = false;
    if (themes && plain_theme_name(theme_name.text) && themes->Find(theme_name.text, found)) {
        SCENARIO_FILE_INFO file{};
        file.type = kThemeFileType;
        found[259] = 0;
        std::memcpy(file.path, found, std::strlen(found) + 1);
        loaded = Weather_LoadTheme(&file) == 0;
    }
    if (!loaded) {
        report_exception(EXCEPTION_ERROR, 1);
        Weather_LoadTheme(nullptr);
    }
    Weather_DoPostChange(&change);
}

void WeatherRequestCloudState(ClientSession* session, uint32_t request_id, float min_lat, float min_lon,
                              float min_alt, float max_lat, float max_lon, float max_alt, uint32_t) {
    // The weather module is never handed a region without finite bounds.
    if (!finite(min_lat, min_lon, min_alt) || !finite(max_lat, max_lon, max_alt))
        return report_exception(EXCEPTION_ERROR, kNoParameter);
    WEATHER_CLOUDSTATE state{};
    state.min_latitude = min_lat;
    state.min_longitude = min_lon;
    state.min_altitude = min_alt;
    state.max_latitude = max_lat;
    state.max_longitude = max_lon;
    state.max_altitude = max_alt;
    if (Weather_GetCloudState(&state) != 0) {
        report_exception(EXCEPTION_ERROR, kNoParameter);
        return;
    }
    auto* reply = static_cast<uint8_t*>(allocate(kCloudStateSize));
    if (!reply) return;
    put_u32(reply, 8, REPLY_CLOUD_STATE);
    put_u32(reply, 12, request_id);
    put_u32(reply, 16, kCloudGridSize);
    std::memcpy(reply + 20, state.grid, kCloudGridSize);
    if (trace_level <= TRACE_LEVEL_VERBOSE)
        trace_print(session->connection_index(), TRACE_SENT, "CloudState: RequestID=%d", static_cast<int>(request_id));
    send_reply(session->connection_index(), reply, kCloudStateSize);
}

const ServiceRegistrar kRegistrar({"weather", fill, session_ended, nullptr, thermals_flight_unloaded});

}  // namespace

void SendWeatherObservation(ClientSession* session, uint32_t request_id, const WEATHER_OBSERVATION* observation) {
    if (!observation) return;
    auto* reply = static_cast<uint8_t*>(allocate(kObservationBlock));
    if (!reply) return;
    std::memset(reply, 0, kObservationBlock);
    put_u32(reply, 8, REPLY_WEATHER_OBSERVATION);
    put_u32(reply, 12, request_id);
    char* text = reinterpret_cast<char*>(reply + 16);
    const void* end = METARFromObsv(observation, text, kMetarRoom, 0) ? std::memchr(text, 0, kMetarRoom) : nullptr;
    if (!end) {
        void* block = reply;
        memory_free(&block);
        return;
    }
    const uint32_t length = static_cast<uint32_t>(static_cast<const char*>(end) - text);
    // Everything after the NUL is zero: the text is cut from the zeroed block.
    std::memset(text + length, 0, kMetarRoom - length);
    if (trace_level <= TRACE_LEVEL_VERBOSE)
        trace_print(session->connection_index(), TRACE_SENT, "WeatherObservation: RequestID=%d  szMetar=\"%s\"",
                    static_cast<int>(request_id), text);
    send_reply(session->connection_index(), reply, 20 + (length & ~3u));
}

void fill(SessionMethods& methods) {
    methods.WeatherRequestInterpolatedObservation = WeatherRequestInterpolatedObservation;
    methods.WeatherRequestObservationAtStation = WeatherRequestObservationAtStation;
    methods.WeatherRequestObservationAtNearestStation = WeatherRequestObservationAtNearestStation;
    methods.WeatherCreateStation = WeatherCreateStation;
    methods.WeatherRemoveStation = WeatherRemoveStation;
    methods.WeatherSetObservation = WeatherSetObservation;
    methods.WeatherSetModeServer = WeatherSetModeServer;
    methods.WeatherSetModeTheme = WeatherSetModeTheme;
    methods.WeatherSetModeGlobal = WeatherSetModeGlobal;
    methods.WeatherSetModeCustom = WeatherSetModeCustom;
    methods.WeatherRequestCloudState = WeatherRequestCloudState;
    thermals_fill(methods);
}

void session_ended(int32_t client_number) {
    thermals_session_ended(client_number);
    const auto it = g_stations.find(client_number);
    if (it == g_stations.end()) return;
    for (const std::string& icao : it->second) Weather_RemoveStation(icao.c_str());
    g_stations_of_all -= it->second.size();
    g_stations.erase(it);
}

}  // namespace velalink::weather
