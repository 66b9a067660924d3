// The external-simulation requests: registrations with the generic vehicle
// manager, secondary simulations of objects, and vehicles created with an
// external simulation. Without a manager they do nothing.
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <utility>

#include "modules/aircraft.h"
#include "velalink/services/extsim/external_sims.hxx"
#include "velalink/services/objects/objects.hxx"
#include "velalink/services/services.hxx"
#include "velalink/services/session_bounds.hxx"
#include "velalink/transport/dispatch/send.hxx"
#include "velalink/transport/server/client_session.hxx"

namespace velalink {

namespace {

using unpack::StringArg;

// Who holds each registration the manager accepted from a client: (secondary, GUID).
struct SimKey {
    bool secondary;
    GUID sim;
    bool operator<(const SimKey& other) const {
        if (secondary != other.secondary) return secondary < other.secondary;
        return std::memcmp(&sim, &other.sim, sizeof sim) < 0;
    }
};

// What the family keeps of a client: its callback object and the registrations
// it holds, given up when the session ends.
struct ExternalSimState {
    explicit ExternalSimState(ClientSession* session) : callbacks(session) {}
    ExternalSimCallbacks callbacks;
    std::set<SimKey> registrations;
};

std::map<int32_t, std::unique_ptr<ExternalSimState>>& states() {
    static std::map<int32_t, std::unique_ptr<ExternalSimState>> by_client;
    return by_client;
}

ExternalSimState& state_of(ClientSession* session) {
    std::unique_ptr<ExternalSimState>& state = states()[session->client_number()];
    if (!state) state = std::make_unique<ExternalSimState>(session);
    return *state;
}

// The client number that holds each registration.
std::map<SimKey, int32_t>& holders() {
    static std::map<SimKey, int32_t> by_registration;
    return by_registration;
}

HRESULT manager_unregister(IGenericVehicleManager* manager, const SimKey& key) {
    return key.secondary ? manager->UnregisterExternalSecondarySim(key.sim) : manager->UnregisterExternalSim(key.sim);
}

void register_sim(ClientSession* session, bool secondary, const GUID& sim, uint32_t mask, uint32_t define_id) {
    IGenericVehicleManager* manager = GetGenericVehicleManager();
    if (!manager) return;
    ExternalSimState& state = state_of(session);
    const SimKey key{secondary, sim};
    if (!holders().count(key) && refused_at_bounds(state.registrations.size(), kMaxSessionExternalSims,
                                                   holders().size(), kMaxExternalSimsOfAllClients))
        return;
    const HRESULT result = secondary ? manager->RegisterExternalSecondarySim(sim, mask, define_id, &state.callbacks)
                                     : manager->RegisterExternalSim(sim, mask, define_id, &state.callbacks);
    if (result != S_OK) return;
    // A manager that lets a GUID be registered again hands it to this session.
    const auto held = holders().find(key);
    if (held != holders().end() && held->second != session->client_number()) {
        const auto previous = states().find(held->second);
        if (previous != states().end()) previous->second->registrations.erase(key);
    }
    holders()[key] = session->client_number();
    state.registrations.insert(key);
}

// Only what this session registered and still holds: another client's GUID is refused with 25.
void unregister_sim(ClientSession* session, bool secondary, const GUID& sim) {
    IGenericVehicleManager* manager = GetGenericVehicleManager();
    if (!manager) return;
    const SimKey key{secondary, sim};
    const auto held = holders().find(key);
    if (held == holders().end()) {
        report_exception(EXCEPTION_UNRECOGNIZED_ID, 1);
        return;
    }
    if (held->second != session->client_number()) {
        report_exception(EXCEPTION_ILLEGAL_OPERATION, 1);
        return;
    }
    manager_unregister(manager, key);
    holders().erase(held);
    state_of(session).registrations.erase(key);
}

void RegisterExternalSim(ClientSession* session, GUID sim, uint32_t mask, uint32_t define_id) {
    register_sim(session, false, sim, mask, define_id);
}
void RegisterExternalSecondarySim(ClientSession* session, GUID sim, uint32_t mask, uint32_t define_id) {
    register_sim(session, true, sim, mask, define_id);
}
void UnregisterExternalSim(ClientSession* session, GUID sim) { unregister_sim(session, false, sim); }
void UnregisterExternalSecondarySim(ClientSession* session, GUID sim) { unregister_sim(session, true, sim); }

// The simulation of the object (0: the user's), or null after exception 3 on field 1.
ISim* object_sim(uint32_t object_id) {
    IAircraftContainer* container = ContainerByIdGet(object_id == 0 ? UserContainerIdGet() : object_id);
    ISim* sim = container ? container->GetSim() : nullptr;
    if (!sim) report_exception(EXCEPTION_UNRECOGNIZED_ID, 1);
    return sim;
}

void AttachExternalSecondarySimToSimObject(ClientSession*, uint32_t object_id, GUID sim, StringArg parameters,
                                           uint32_t variable_count) {
    if (ISim* simulation = object_sim(object_id)) simulation->AttachSecondarySim(sim, parameters.text, variable_count);
}

void DetachExternalSecondarySimFromSimObject(ClientSession*, uint32_t object_id, GUID sim) {
    if (ISim* simulation = object_sim(object_id)) simulation->DetachSecondarySim(sim);
}

void AICreateObjectWithExternalSim(ClientSession* session, StringArg title, const uint8_t* init_pos,
                                   uint32_t request_id, GUID sim, StringArg parameters, uint32_t variable_count) {
    if (!object_room(session)) return;  // the session's objects bound counts these too
    IGenericVehicleManager* manager = GetGenericVehicleManager();
    if (!manager) return;
    IAircraftContainer* container = manager->CreateVehicle(sim, parameters.text, variable_count, title.text, 0);
    if (!container) {
        report_exception(EXCEPTION_CREATE_OBJECT_FAILED, 1);
        return;
    }
    place_created_object(session, container, init_pos, request_id);  // gives our reference back
}

void ChangeVehicleWithExternalSim(ClientSession*, StringArg title, GUID sim, StringArg parameters,
                                  uint32_t variable_count) {
    IGenericVehicleManager* manager = GetGenericVehicleManager();
    if (!manager) return;
    // The manager keeps the new user vehicle; the reference it gave us is not needed.
    if (IAircraftContainer* vehicle = manager->CreateVehicle(sim, parameters.text, variable_count, title.text, 1))
        vehicle->Release();
}

const ServiceRegistrar g_registrar({"external simulations", external_sims_fill, external_sims_session_ended});

}  // namespace

void external_sims_fill(SessionMethods& m) {
    m.RegisterExternalSim = RegisterExternalSim;
    m.UnregisterExternalSim = UnregisterExternalSim;
    m.RegisterExternalSecondarySim = RegisterExternalSecondarySim;
    m.UnregisterExternalSecondarySim = UnregisterExternalSecondarySim;
    m.AttachExternalSecondarySimToSimObject = AttachExternalSecondarySimToSimObject;
    m.DetachExternalSecondarySimFromSimObject = DetachExternalSecondarySimFromSimObject;
    m.AICreateObjectWithExternalSim = AICreateObjectWithExternalSim;
    m.ChangeVehicleWithExternalSim = ChangeVehicleWithExternalSim;
}

void external_sims_session_ended(int32_t client_number) {
    const auto found = states().find(client_number);
    if (found == states().end()) return;
    std::unique_ptr<ExternalSimState> state = std::move(found->second);
    states().erase(found);
    // The manager must not keep a callback object that goes with the session; what
    // another session holds now is not this session's to give up.
    IGenericVehicleManager* manager = GetGenericVehicleManager();
    for (const SimKey& key : state->registrations) {
        const auto held = holders().find(key);
        if (held == holders().end() || held->second != client_number) continue;
        holders().erase(held);
        if (manager) manager_unregister(manager, key);
    }
}

}  // namespace velalink
