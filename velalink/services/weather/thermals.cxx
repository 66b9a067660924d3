#include "velalink/services/weather/thermals.hxx"

#include <cmath>
#include <map>
#include <memory>

#include "modules/graphics3d.h"
#include "modules/utility.h"
#include "modules/weather.h"
#include "velalink/services/objects/objects.hxx"
#include "velalink/services/objects/leaving_objects.hxx"
#include "velalink/services/objects/world_object_set.hxx"
#include "velalink/services/session_bounds.hxx"
#include "velalink/transport/dispatch/send.hxx"
#include "velalink/transport/server/client_session.hxx"

namespace velalink::weather {
namespace {

constexpr uint32_t kNotOwned = 1;

// Each client's thermal set, by client number.
std::map<int32_t, std::unique_ptr<ClientWorldObjectSet>> g_thermals;
// The thermals of every client's set, those of ended sessions still in the world too.
size_t g_thermals_of_all = 0;

ClientWorldObjectSet& thermals_of(int32_t client_number) {
    std::unique_ptr<ClientWorldObjectSet>& set = g_thermals[client_number];
    if (!set) set = std::make_unique<ClientWorldObjectSet>(&g_thermals_of_all);
    return *set;
}

// Written as "within" so that NaN is refused; infinity is refused as well.
bool within(float value, float low, float high) { return value >= low && value <= high; }
bool not_below(float value, float low) { return value >= low && std::isfinite(value); }

// The parameter index of the first value out of its range, in the order the
// checks are made; 0 when every value is acceptable.
uint32_t first_out_of_range(float lat, float lon, float alt, float radius, float height, float core_rate,
                            float core_turbulence, float sink_rate, float sink_turbulence, float core_size,
                            float core_transition_size, float sink_layer_size, float sink_transition_size) {
    if (!within(lat, -90, 90) || !within(lon, -180, 180) || !not_below(alt, 0)) return kNoParameter;
    if (!within(radius, 0, 100000)) return 5;
    if (!not_below(height, 0)) return 6;
    if (!not_below(core_size, 0)) return 11;
    if (!not_below(core_transition_size, 0)) return 12;
    if (!not_below(sink_layer_size, 0)) return 13;
    if (!not_below(sink_transition_size, 0)) return 14;
    if (!not_below(core_turbulence, 0)) return 8;
    if (!not_below(sink_turbulence, 0)) return 10;
    if (!within(core_rate, -1000, 1000)) return 7;
    if (!within(sink_rate, -1000, 1000)) return 9;
    if (!within(core_turbulence, -1000, 1000)) return 8;
    if (!within(sink_turbulence, -1000, 1000)) return 10;
    return 0;
}

}  // namespace

void WeatherCreateThermal(ClientSession* session, uint32_t request_id, float lat, float lon, float alt,
                          float radius, float height, float core_rate, float core_turbulence, float sink_rate,
                          float sink_turbulence, float core_size, float core_transition_size, float sink_layer_size,
                          float sink_transition_size) {
    const uint32_t refused =
        first_out_of_range(lat, lon, alt, radius, height, core_rate, core_turbulence, sink_rate, sink_turbulence,
                           core_size, core_transition_size, sink_layer_size, sink_transition_size);
    if (refused != 0) return report_exception(EXCEPTION_OUT_OF_RANGE, refused);
    if (refused_at_bounds(thermals_of(session->client_number()).size(), kMaxThermalsPerSession, g_thermals_of_all,
                          kMaxThermalsOfAllClients))
        return;
    ThermalSpec spec{};
    LLAFloattoLLA(lat, lon, alt, &spec.position);
    spec.radius = radius;
    spec.height = height;
    spec.core_rate = core_rate;
    spec.core_turbulence = core_turbulence;
    spec.sink_rate = sink_rate;
    spec.sink_turbulence = sink_turbulence;
    spec.core_size = core_size;
    spec.core_transition_size = core_transition_size;
    spec.sink_layer_size = sink_layer_size;
    spec.sink_transition_size = sink_transition_size;
    ISimSystemObject* thermal = create_thermal(&spec);
    if (!thermal) return report_exception(EXCEPTION_CREATE_OBJECT_FAILED, kNoParameter);
    thermals_of(session->client_number()).Add(thermal);
    OBJID id = 0;
    thermal->GetObjectId(&id);
    send_assigned_object_id(session, request_id, id);
}

void WeatherRemoveThermal(ClientSession* session, uint32_t object_id) {
    IWorld* world = scenedb_get_world();
    if (!world) return;
    IWorldObject* thermal = world->FindObject(object_id);
    if (!thermal) return report_exception(EXCEPTION_UNRECOGNIZED_ID, kNoParameter);
    const auto it = g_thermals.find(session->client_number());
    if (it == g_thermals.end() || !it->second->Contains(thermal))
        return report_exception(EXCEPTION_ILLEGAL_OPERATION, kNotOwned);
    world->RemoveObject(thermal);  // the set hears of it and lets the thermal go
}

void thermals_fill(SessionMethods& methods) {
    methods.WeatherCreateThermal = WeatherCreateThermal;
    methods.WeatherRemoveThermal = WeatherRemoveThermal;
}

void thermals_session_ended(int32_t client_number) {
    const auto it = g_thermals.find(client_number);
    if (it == g_thermals.end()) return;
    std::unique_ptr<ClientWorldObjectSet> set = std::move(it->second);
    g_thermals.erase(it);
    objects_leave(std::move(set), false);
}

void thermals_flight_unloaded() {
    objects_leave_all();
    for (auto& [client, set] : g_thermals)
        if (set) set->RemoveAllFromWorld();
}

}  // namespace velalink::weather
