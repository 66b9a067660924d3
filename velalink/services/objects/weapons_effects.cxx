#include <cstring>
#include <map>
#include <memory>

#include "modules/aircraft.h"
#include "modules/vehiclesim.h"
#include "modules/visualeffects.h"
#include "velalink/services/objects/effects.hxx"
#include "velalink/services/objects/lat_lon_alt.hxx"
#include "velalink/services/objects/objects.hxx"
#include "velalink/services/services.hxx"
#include "velalink/services/session_bounds.hxx"
#include "velalink/transport/dispatch/send.hxx"
#include "velalink/transport/server/client_session.hxx"

namespace velalink {
namespace {

using unpack::StringArg;
using unpack::Vector3;

std::map<int32_t, std::unique_ptr<ClientEffectSet>>& effect_sets() {
    static std::map<int32_t, std::unique_ptr<ClientEffectSet>> sets;
    return sets;
}

constexpr char kDefinedBy[] = "VelaLink-Defined";

// The weapon system of the object's simulation, with a reference; else exceptions 3 or 24 at index.
IWeaponSystem* weapon_system(uint32_t object_id, uint32_t index) {
    IAircraftContainer* container = ContainerByIdGet(object_id == 0 ? UserContainerIdGet() : object_id);
    if (!container) {
        report_exception(EXCEPTION_UNRECOGNIZED_ID, index);
        return nullptr;
    }
    ISim* sim = container->GetSim();
    IWeaponSystem* weapons = nullptr;
    if (!sim || FAILED(sim->QueryService(kWeaponSystemId, kWeaponSystemId, reinterpret_cast<void**>(&weapons))) ||
        !weapons) {
        report_exception(EXCEPTION_OPERATION_INVALID_FOR_OBJECT, index);
        return nullptr;
    }
    return weapons;
}

void AttachWeaponToObject(ClientSession*, StringArg title, uint32_t object_id, uint32_t hardpoint, uint32_t rounds) {
    IWeaponSystem* weapons = weapon_system(object_id, 2);
    if (!weapons) return;
    weapons->AttachWeapon(hardpoint, title.text, rounds, rounds, "(None)");
    const SIM_STRING defined_by = {kDefinedBy, sizeof kDefinedBy - 1};
    weapons->SetSourceText(&defined_by);
    weapons->SetOwnerText(kDefinedBy);
    weapons->Release();
}

void ClearWeapons(ClientSession*, uint32_t object_id) {
    IWeaponSystem* weapons = weapon_system(object_id, 1);
    if (!weapons) return;
    weapons->ClearAllWeapons();
    weapons->Release();
}

void ReportWeaponDamage(ClientSession*, const uint8_t* data) {
    uint32_t ids[3];
    std::memcpy(ids, data, sizeof ids);
    ReportWeaponInflictedDamage(ids[0], ids[1], ids[2]);
}

void CreateEffect(ClientSession* session, StringArg name, const uint8_t* target, Vector3 offset, uint32_t attach,
                  uint32_t object_id, uint32_t request_id, int32_t duration) {
    if (refused_at_bounds(client_effects(session->client_number()).size(), kMaxEffectsPerSession,
                          ClientEffectSet::of_all, kMaxEffectsOfAllClients))
        return;
    if (object_id == 0) object_id = UserContainerIdGet();
    _animation_desc description;
    std::memset(&description, 0, sizeof description);
    const double offset_values[3] = {offset.x, offset.y, offset.z};
    description.offset = offset_values;
    LATLONALT position{};
    if (attach) {
        description.placement = ANIMATION_ATTACHED;
        description.object_id = object_id;
    } else {
        double where[3];
        std::memcpy(where, target, sizeof where);
        position = lla_from_degrees_feet(where[0], where[1], where[2]);
        description.placement = ANIMATION_AT_POSITION;
        description.position = &position.lat;
    }
    if (duration > 0) {
        description.has_duration = 1;
        description.duration = static_cast<float>(duration);
    }
    void* handle = nullptr;
    DWORD effect_id = 0;
    if (LoadLibraryEffectEx(name.text, &description, nullptr, &handle, &effect_id) == -1) {
        report_exception(EXCEPTION_ERROR, 1);
        effect_id = 0;
    }
    send_assigned_object_id(session, request_id, effect_id);
    if (effect_id != 0) client_effects(session->client_number()).insert(effect_id);
}

void RemoveEffect(ClientSession* session, uint32_t effect_id) {
    Visualfx_RemoveAnimationByEffectID(effect_id);
    ClientEffectSet& effects = client_effects(session->client_number());
    if (effects.contains(effect_id)) effects.erase(effect_id);
}

}  // namespace

void ClientEffectSet::RemoveAll() {
    while (!ids_.empty()) {
        const uint32_t id = *ids_.begin();
        Visualfx_RemoveAnimationByEffectID(id);
        erase(id);
    }
}

ClientEffectSet& client_effects(int32_t client_number) {
    std::unique_ptr<ClientEffectSet>& set = effect_sets()[client_number];
    if (!set) set = std::make_unique<ClientEffectSet>();
    return *set;
}

void effects_session_ended(int32_t client_number) { effect_sets().erase(client_number); }

void effects_flight_unloaded() {
    for (auto& [client, set] : effect_sets())
        if (set) set->RemoveAll();
}

void effects_fill(SessionMethods& m) {
    m.AttachWeaponToObject = AttachWeaponToObject;
    m.ClearWeapons = ClearWeapons;
    m.ReportWeaponDamage = ReportWeaponDamage;
    m.CreateEffect = CreateEffect;
    m.RemoveEffect = RemoveEffect;
}

namespace {
const ServiceRegistrar kRegistrar({"effects", effects_fill, effects_session_ended, nullptr, effects_flight_unloaded});
}  // namespace

}  // namespace velalink
