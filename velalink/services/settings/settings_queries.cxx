#include "velalink/services/settings/settings_queries.hxx"

#include <cstring>

#include "appframe/application.h"
#include "appframe/memory.h"
#include "modules/ambienttraffic.h"
#include "modules/globaldata.h"
#include "modules/scenario.h"
#include "modules/terrain.h"
#include "modules/traffic.h"
#include "velalink/services/services.hxx"
#include "velalink/transport/dispatch/send.hxx"
#include "velalink/transport/server/client_session.hxx"

namespace velalink {
namespace {

// The simulation time in seconds, as the global-data module keeps it.
constexpr GLOBDATA kSimulationTime = 1;
constexpr int kUnitsSeconds = 117;

#pragma pack(push, 4)
struct VersionReply {
    ReplyHeader header;
    uint32_t request_id;
    uint32_t product;
    uint32_t application_version_major, application_version_minor;
    uint32_t application_build_major, application_build_minor;
    uint32_t interface_version_major, interface_version_minor;
    uint32_t interface_build_major, interface_build_minor;
};
struct ValueReply {  // scenery complexity, shadow flags
    ReplyHeader header;
    uint32_t request_id;
    uint32_t value;
};
struct SessionDurationReply {
    ReplyHeader header;
    uint32_t request_id;
    double duration;
};
struct TrafficSettingsReply {
    ReplyHeader header;
    uint32_t request_id;
    uint32_t airline, general_aviation, road_traffic, ships_and_ferries, leisure_boats, airport_vehicles, ifr_only;
};
#pragma pack(pop)
static_assert(sizeof(VersionReply) == 52);
static_assert(sizeof(ValueReply) == 20);
static_assert(sizeof(SessionDurationReply) == 24);
static_assert(sizeof(TrafficSettingsReply) == 44);

// A zero-filled reply of type R with its id, or null (nothing is then sent).
template <typename R>
R* new_reply(uint32_t reply_id) {
    void* block = nullptr;
    if (memory_alloc(MEMORY_POOL_LIBRARY, sizeof(R), &block, 1) != APPFRAME_OK || !block) return nullptr;
    auto* reply = static_cast<R*>(block);
    std::memset(reply, 0, sizeof *reply);
    reply->header.id = reply_id;
    return reply;
}
template <typename R>
void send(ClientSession* session, R* reply) {
    send_reply(session->connection_index(), reply, sizeof *reply);
}

void put_word(LightingSettings& s, int offset, uint32_t value) { std::memcpy(s.bytes + offset, &value, 4); }
void put_float(LightingSettings& s, int offset, float value) { std::memcpy(s.bytes + offset, &value, 4); }
uint32_t word(const LightingSettings& s, int offset) {
    uint32_t v;
    std::memcpy(&v, s.bytes + offset, 4);
    return v;
}

void RequestVersion(ClientSession* session, uint32_t request_id) {
    auto* reply = new_reply<VersionReply>(REPLY_VERSION);
    if (!reply) return;
    reply->request_id = request_id;
    reply->product = kVersionProductValue;
    // As the Open reply gives them.
    reply->application_version_major = 3;
    reply->application_build_major = 3;
    reply->interface_version_major = 3;
    send(session, reply);
}

void RequestSceneryComplexity(ClientSession* session, uint32_t request_id) {
    auto* reply = new_reply<ValueReply>(REPLY_SCENERY_COMPLEXITY);
    if (!reply) return;
    reply->request_id = request_id;
    reply->value = g_ApplicationGlobals.scenery_complexity;
    send(session, reply);
}

void RequestShadowFlags(ClientSession* session, uint32_t request_id) {
    LightingSettings settings;
    std::memset(&settings, 0, sizeof settings);
    put_word(settings, 100, 4);
    put_float(settings, 104, 0.85f);
    put_word(settings, 108, 5);
    put_float(settings, 112, 0.85f);
    put_word(settings, 116, 7);
    put_float(settings, 120, 0.85f);
    put_word(settings, 124, 12);
    put_float(settings, 128, 0.85f);
    put_word(settings, 132, 2048);
    put_word(settings, 136, 512);
    lighting_get_settings(&settings);
    // The switch of flag bit n lies at kBitFields[n].
    static constexpr int kBitFields[13] = {44, 72, 48, 76, 52, 80, 56, 84, 60, 88, 64, 92, 68};
    uint32_t flags = 0;
    for (int bit = 0; bit < 13; ++bit)
        if (word(settings, kBitFields[bit])) flags |= 1u << bit;
    auto* reply = new_reply<ValueReply>(REPLY_SHADOW_FLAGS);
    if (!reply) return;
    reply->request_id = request_id;
    reply->value = flags;
    send(session, reply);
}

void RequestSessionDuration(ClientSession* session, uint32_t request_id) {
    double now = 0.0;
    main_global_data_get(kSimulationTime, kUnitsSeconds, &now);
    SESSION_INFO info;
    std::memset(&info, 0, sizeof info);
    session_info_get(&info);
    auto* reply = new_reply<SessionDurationReply>(REPLY_SESSION_DURATION);
    if (!reply) return;
    reply->request_id = request_id;
    reply->duration = now - info.start + info.carried;
    send(session, reply);
}

void RequestTrafficSettings(ClientSession* session, uint32_t request_id) {
    _TrafficSettings traffic;
    std::memset(&traffic, 0, sizeof traffic);
    Traffic_GetSettings(&traffic);
    auto* reply = new_reply<TrafficSettingsReply>(REPLY_TRAFFIC_SETTINGS);
    if (!reply) return;
    reply->request_id = request_id;
    reply->airline = traffic.airline_density;
    reply->general_aviation = traffic.general_aviation_density;
    reply->road_traffic = LW_GetFreewayTrafficDensity();
    reply->ships_and_ferries = traffic.ships_and_ferries_density;
    reply->leisure_boats = LW_GetLeisureBoatDensity();
    reply->airport_vehicles = static_cast<uint32_t>(GetDynamicFrequency());
    reply->ifr_only = traffic.ifr_only;
    send(session, reply);
}

void SetTrafficSettings(ClientSession*, uint32_t airline, uint32_t general_aviation, uint32_t road_traffic,
                        uint32_t ships_and_ferries, uint32_t leisure_boats, uint32_t airport_vehicles,
                        uint32_t ifr_only) {
    const _TrafficSettings traffic{airline, general_aviation, ships_and_ferries, ifr_only};
    Traffic_SetSettings(&traffic);
    SetDynamicFrequency(static_cast<DYNAMIC_FREQUENCY>(airport_vehicles));
    LW_SetFreewayTrafficDensity(static_cast<WORD>(road_traffic & 0xFFFF));
    LW_SetLeisureBoatDensity(static_cast<WORD>(leisure_boats & 0xFFFF));
}

const ServiceRegistrar g_registrar({"settings queries", settings_queries_fill, nullptr});

}  // namespace

void settings_queries_fill(SessionMethods& m) {
    m.RequestVersion = RequestVersion;
    m.RequestSceneryComplexity = RequestSceneryComplexity;
    m.RequestShadowFlags = RequestShadowFlags;
    m.RequestSessionDuration = RequestSessionDuration;
    m.RequestTrafficSettings = RequestTrafficSettings;
    m.SetTrafficSettings = SetTrafficSettings;
}

}  // namespace velalink
