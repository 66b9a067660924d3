#include <cstring>
#include <map>
#include <memory>

#include "appframe/memory.h"
#include "modules/aircraft.h"
#include "modules/atc.h"
#include "modules/graphics3d.h"
#include "modules/scenario.h"
#include "modules/traffic.h"
#include "velalink/services/objects/lat_lon_alt.hxx"
#include "velalink/services/objects/leaving_objects.hxx"
#include "velalink/services/objects/objects.hxx"
#include "velalink/services/services.hxx"
#include "velalink/services/session_bounds.hxx"
#include "velalink/services/sysevents/system_event_hooks.hxx"
#include "velalink/transport/dispatch/send.hxx"
#include "velalink/transport/server/client_session.hxx"
#include "velalink/transport/trace/trace.hxx"

namespace velalink {
namespace {

using unpack::StringArg;

std::map<int32_t, std::unique_ptr<ClientWorldObjectSet>>& client_sets() {
    static std::map<int32_t, std::unique_ptr<ClientWorldObjectSet>> sets;
    return sets;
}

// The objects of every client's set, those of ended sessions still in the world too.
size_t g_objects_of_all = 0;

// The InitPos record of the creating requests (56 bytes).
struct InitPos {
    double latitude, longitude, altitude;  // degrees, degrees, feet
    double pitch, bank, heading;           // degrees
    uint32_t on_ground;
    uint32_t airspeed;
};
static_assert(sizeof(InitPos) == 56);

InitPos read_init_pos(const uint8_t* record) {
    InitPos p;
    std::memcpy(&p, record, sizeof p);
    return p;
}

constexpr uint32_t kWholeRequest = 0xFFFFFFFF;

OBJID user_if_zero(uint32_t id) { return id == 0 ? UserContainerIdGet() : id; }

void AICreateParkedATCAircraft(ClientSession* session, StringArg title, StringArg tail, StringArg airport,
                               uint32_t request_id) {
    if (!object_room(session)) return;
    ITrafficManager* manager = Traffic_GetTrafficManager();
    DWORD reason = 0xFFFFFFFF;
    IAircraftContainer* container =
        manager ? manager->CreateParkedATCAircraft(title.text, tail.text, airport.text, &reason) : nullptr;
    if (container && reason == 0) {
        finish_creation(session, container, request_id);
        return;
    }
    if (reason >= 1 && reason <= 5)
        report_exception(EXCEPTION_PARKED_AIRCRAFT_FIRST + reason - 1, kWholeRequest);
    else
        report_exception(EXCEPTION_CREATE_OBJECT_FAILED, kWholeRequest);
}

void AICreateEnrouteATCAircraft(ClientSession* session, StringArg title, StringArg tail, int32_t flight_number,
                                StringArg plan_path, double plan_position, uint32_t touch_and_go,
                                uint32_t request_id) {
    if (!object_room(session)) return;
    ITrafficManager* manager = Traffic_GetTrafficManager();
    IATCFlightPlan* plan = load_atc_flight_plan(plan_path.text, plan_path.length);
    if (!plan) {
        report_exception(EXCEPTION_FLIGHT_PLAN_NOT_LOADED, kWholeRequest);
        return;
    }
    IAircraftContainer* container =
        manager ? manager->CreateEnrouteATCAircraft(title.text, tail.text, flight_number, plan, plan_position,
                                                    touch_and_go)
                : nullptr;
    if (!container)
        report_exception(EXCEPTION_CREATE_OBJECT_FAILED, kWholeRequest);
    else
        finish_creation(session, container, request_id);
    plan->Release();
}

void AICreateNonATCAircraft(ClientSession* session, StringArg title, StringArg tail, const uint8_t* init_pos,
                            uint32_t request_id) {
    if (!object_room(session)) return;
    ITrafficManager* manager = Traffic_GetTrafficManager();
    const InitPos p = read_init_pos(init_pos);
    TRAFFIC_POSITION position;
    const LATLONALT lla = lla_from_degrees_feet(p.latitude, p.longitude, p.altitude);
    position.lat = lla.lat;
    position.lon = lla.lon;
    position.alt = lla.alt;
    position.pitch = angle32_from_degrees(p.pitch);
    position.bank = angle32_from_degrees(p.bank);
    position.heading = angle32_from_degrees(p.heading);
    IAircraftContainer* container =
        manager ? manager->CreateUncontrolledAircraft(title.text, tail.text, p.on_ground ? 1 : 0, &position)
                : nullptr;
    if (!container) {
        report_exception(EXCEPTION_CREATE_OBJECT_FAILED, kWholeRequest);
        return;
    }
    set_airspeed(container->GetSim(), p.airspeed);
    finish_creation(session, container, request_id);
}

// Steps 1 and 2 of a simulated object: the container (one reference for us), added to the world.
IAircraftContainer* create_simulated_object(StringArg title) {
    IAircraftContainer* container = aircraft_create(title.text, 1, 1, 0, 0, 0, nullptr, nullptr, 1, 0);
    if (!container) {
        report_exception(EXCEPTION_CREATE_OBJECT_FAILED, 1);
        return nullptr;
    }
    if (IWorld* world = scenedb_get_world()) world->AddObject(container, 0, 0);
    return container;
}

// Steps 3 to 5: position and attitude, airspeed, then the common end; our reference is given back.
void place_simulated_object(ClientSession* session, IAircraftContainer* container, const InitPos& p,
                            uint32_t request_id) {
    if (ISim* sim = container->GetSim()) {
        const double position[3] = {p.longitude * kRadiansPerDegree, p.altitude, p.latitude * kRadiansPerDegree};
        const double attitude[3] = {p.pitch * kRadiansPerDegree, p.heading * kRadiansPerDegree,
                                    p.bank * kRadiansPerDegree};
        sim->SetPositionAttitude(position, attitude, p.on_ground, 0);
        set_airspeed(sim, p.airspeed);
    }
    container->SetClientCreated(1);
    created_objects(session->client_number()).Add(container);
    OBJID id = 0;
    container->GetObjectId(&id);
    container->Release();
    send_assigned_object_id(session, request_id, id);
}

void AICreateSimulatedObject(ClientSession* session, StringArg title, const uint8_t* init_pos, uint32_t request_id) {
    if (!object_room(session)) return;
    IAircraftContainer* container = create_simulated_object(title);
    if (container) place_simulated_object(session, container, read_init_pos(init_pos), request_id);
}

void AICreateSimulatedObjectEx(ClientSession* session, StringArg title, const uint8_t* init_pos, uint32_t request_id,
                               uint32_t is_disabled, uint32_t owner_id) {
    if (!object_room(session)) return;
    IAircraftContainer* container = create_simulated_object(title);
    if (!container) return;
    const OBJID owner = user_if_zero(owner_id);
    if (ISim* sim = container->GetSim()) {
        if (is_disabled) sim->SetSimVar(802, 146, 1.0, 0);
        if (static_cast<int32_t>(owner) > 0) {
            IObjectOwner* service = nullptr;
            if (SUCCEEDED(sim->QueryService(kObjectOwnerServiceId, kObjectOwnerIid,
                                            reinterpret_cast<void**>(&service))) &&
                service) {
                service->SetOwner(1, owner, 0);
                service->Release();
            }
        }
    }
    place_simulated_object(session, container, read_init_pos(init_pos), request_id);
}

// The container of an AI object: not 0, not the user's, known; else exception 24, index 1.
IAircraftContainer* ai_container(uint32_t object_id) {
    IAircraftContainer* container =
        object_id == 0 || object_id == UserContainerIdGet() ? nullptr : ContainerByIdGet(object_id);
    if (!container) report_exception(EXCEPTION_OPERATION_INVALID_FOR_OBJECT, 1);
    return container;
}

void release_control(uint32_t object_id, bool destroy_ai) {
    IAircraftContainer* container = ai_container(object_id);
    if (!container) return;
    IContainerAIController* controller = container->GetAIController();
    if (!controller) {
        report_exception(EXCEPTION_ERROR, 1);
        return;
    }
    if (destroy_ai)
        container->DropAIController(0);
    else
        controller->ReleaseControl(1, 1);
    controller->Release();
}

void AIReleaseControl(ClientSession*, uint32_t object_id, uint32_t) { release_control(object_id, false); }

void AIReleaseControlEx(ClientSession*, uint32_t object_id, uint32_t, uint32_t destroy_ai) {
    release_control(object_id, destroy_ai != 0);
}

// A world object this client created; else exception 3 or 25 (index 1). Null also without a world.
IWorldObject* own_world_object(ClientSession* session, uint32_t object_id, IWorld** world_out) {
    IWorld* world = scenedb_get_world();
    *world_out = world;
    if (!world) return nullptr;
    IWorldObject* object = world->FindObject(object_id);
    if (!object) {
        report_exception(EXCEPTION_UNRECOGNIZED_ID, 1);
        return nullptr;
    }
    if (!created_objects(session->client_number()).Contains(object)) {
        report_exception(EXCEPTION_ILLEGAL_OPERATION, 1);
        return nullptr;
    }
    return object;
}

void AIRemoveObject(ClientSession* session, uint32_t object_id, uint32_t) {
    IWorld* world = nullptr;
    if (IWorldObject* object = own_world_object(session, object_id, &world)) world->RemoveObject(object);
}

void AISetGroundClamp(ClientSession* session, uint32_t object_id, uint32_t clamp) {
    IWorld* world = nullptr;
    if (IWorldObject* object = own_world_object(session, object_id, &world)) object->SetGroundClamp(clamp ? 1 : 0);
}

void AISetAircraftFlightPlan(ClientSession*, uint32_t object_id, StringArg plan_path, uint32_t) {
    IATCFlightPlan* plan = load_atc_flight_plan(plan_path.text, plan_path.length);
    if (!plan) {
        report_exception(EXCEPTION_FLIGHT_PLAN_NOT_LOADED, 2);
        return;
    }
    IAircraftContainer* container = ContainerByIdGet(object_id);
    IContainerAIController* controller = container ? container->GetAIController() : nullptr;
    IAIFlightPlan* flight_plan = nullptr;
    if (!container)
        report_exception(EXCEPTION_OPERATION_INVALID_FOR_OBJECT, 1);
    else if (!controller)
        report_exception(EXCEPTION_ERROR, 1);
    else if (FAILED(controller->QueryInterface(kAIFlightPlanIid, reinterpret_cast<void**>(&flight_plan))) ||
             !flight_plan)
        report_exception(EXCEPTION_OPERATION_INVALID_FOR_OBJECT, 1);
    else
        flight_plan->SetFlightPlan(plan);
    if (flight_plan) flight_plan->Release();
    if (controller) controller->Release();
    plan->Release();
}

void ChangeVehicle(ClientSession*, StringArg vehicle_name) {
    aircraft_create_user(vehicle_name.text, nullptr, nullptr);
    create_temp_scenario();
}

}  // namespace

ClientWorldObjectSet& created_objects(int32_t client_number) {
    std::unique_ptr<ClientWorldObjectSet>& set = client_sets()[client_number];
    if (!set) set = std::make_unique<ClientWorldObjectSet>(&g_objects_of_all);
    return *set;
}

bool object_room(ClientSession* session) {
    auto found = client_sets().find(session->client_number());
    const size_t held = found == client_sets().end() || !found->second ? 0 : found->second->size();
    if (refused_at_bound(held, kMaxObjectsPerSession)) return false;
    return !refused_at_bound(g_objects_of_all, kMaxObjectsOfAllClients);
}

void objects_session_ended(int32_t client_number) {
    auto& sets = client_sets();
    auto it = sets.find(client_number);
    if (it == sets.end()) return;
    std::unique_ptr<ClientWorldObjectSet> set = std::move(it->second);
    sets.erase(it);
    objects_leave(std::move(set));
}

void objects_flight_unloaded() {
    objects_leave_all();
    for (auto& [client, set] : client_sets())
        if (set) set->RemoveAllFromWorld();
}

void send_assigned_object_id(ClientSession* session, uint32_t request_id, uint32_t object_id) {
    constexpr uint32_t kSize = 20;
    void* reply = nullptr;
    if (memory_alloc(MEMORY_POOL_LIBRARY, kSize, &reply, 1) != APPFRAME_OK || !reply) return;
    const uint32_t body[3] = {REPLY_ASSIGNED_OBJECT_ID, request_id, object_id};
    std::memcpy(static_cast<uint8_t*>(reply) + 8, body, sizeof body);
    if (trace_level <= TRACE_LEVEL_VERBOSE)
        trace_print(session->connection_index(), TRACE_SENT, "AssignedObjectID: RequestID=%d  ObjectID=%d",
                    static_cast<int>(request_id), static_cast<int>(object_id));
    send_reply(session->connection_index(), reply, kSize);
}

void finish_creation(ClientSession* session, IAircraftContainer* container, uint32_t request_id) {
    container->SetClientCreated(1);
    created_objects(session->client_number()).Add(container);
    OBJID id = 0;
    container->GetObjectId(&id);
    send_assigned_object_id(session, request_id, id);
}

void place_created_object(ClientSession* session, IAircraftContainer* container, const uint8_t* init_pos,
                          uint32_t request_id) {
    if (IWorld* world = scenedb_get_world()) world->AddObject(container, 0, 0);
    place_simulated_object(session, container, read_init_pos(init_pos), request_id);
}

IATCFlightPlan* load_atc_flight_plan(const char* name, uint32_t length) {
    IATCFlightPlan* plan = ATC_FlightPlan_New();
    if (!plan) return nullptr;
    char buffer[256] = {};
    for (uint32_t i = 0; name && i < 255 && name[i]; ++i) buffer[i] = name[i];
    if (length > 4 && length - 4 < sizeof buffer && buffer[length - 4] == '.') buffer[length - 4] = '\0';
    if (plan->Load(buffer) != 0) {
        plan->Release();
        return nullptr;
    }
    return plan;
}

void set_airspeed(ISim* sim, uint32_t airspeed) {
    if (!sim || airspeed == 0xFFFFFFFE) return;
    double value = static_cast<double>(airspeed);
    if (airspeed == 0xFFFFFFFF) {
        value = 0.0;
        sim->GetSimVar(918, 88, &value, 0);
        if (value == 0.0) value = 100.0;
    }
    sim->SetSimVar(106, 88, value, 0);
}

namespace {
// A saved flight keeps what the client created (the system events ask).
void register_created_objects(ClientSession* session) {
    auto it = client_sets().find(session->client_number());
    if (it != client_sets().end() && it->second) it->second->RegisterForSerialization();
}
}  // namespace

void objects_fill(SessionMethods& m) {
    SystemEventHooks hooks = system_event_hooks();  // other families' hooks stay
    hooks.register_created_objects = register_created_objects;
    system_event_hooks_set(&hooks);
    m.AICreateParkedATCAircraft = AICreateParkedATCAircraft;
    m.AICreateEnrouteATCAircraft = AICreateEnrouteATCAircraft;
    m.AICreateNonATCAircraft = AICreateNonATCAircraft;
    m.AICreateSimulatedObject = AICreateSimulatedObject;
    m.AICreateSimulatedObjectEx = AICreateSimulatedObjectEx;
    m.AIReleaseControl = AIReleaseControl;
    m.AIReleaseControlEx = AIReleaseControlEx;
    m.AIRemoveObject = AIRemoveObject;
    m.AISetAircraftFlightPlan = AISetAircraftFlightPlan;
    m.AISetGroundClamp = AISetGroundClamp;
    m.ChangeVehicle = ChangeVehicle;
}

namespace {
const ServiceRegistrar kRegistrar({"objects", objects_fill, objects_session_ended, objects_leave_all,
                                   objects_flight_unloaded});
}  // namespace

}  // namespace velalink
