// The "ObjectAdded" and "ObjectRemoved" sinks: the scene world tells their
// listener of each object added or removed, and the client is sent reply 5
// with the object's id and kind.
#include <winsock2.h>  // before windows.h, as the transport's headers want

#include <cstring>

#include "modules/graphics3d.h"
#include "velalink/services/sysevents/system_events.hxx"
#include "velalink/transport/dispatch/send.hxx"
#include "velalink/transport/server/client_session.hxx"
#include "velalink/transport/trace/trace.hxx"

namespace velalink {
namespace {

constexpr uint32_t kObjectEventSize = 32;
constexpr uint32_t kAnyOtherKind = 1;
// Kinds 2 to 6, in the order the categories are asked.
const char* const kCategories[] = {"Airplane", "Helicopter", "Boat", "GroundVehicle", "Weapon"};

const GUID& event_kind(const WorldObjectEventSink& sink) {
    return sink.added ? kObjectAddedEventKind : kObjectRemovedEventKind;
}

uint32_t kind_of(ISimCategory* simulation) {
    for (uint32_t i = 0; i < 5; ++i)
        if (simulation->IsCategory(kCategories[i])) return i + 2;
    return kAnyOtherKind;
}

}  // namespace

bool WorldObjectEventSink::on_enable() {
    IWorld* world = scenedb_get_world();
    if (!world) return true;
    world->RegisterObjectEventListener(event_kind(*this), &listener, 0);
    return false;
}

bool WorldObjectEventSink::on_disable() {
    IWorld* world = scenedb_get_world();
    if (!world) return true;
    world->UnregisterObjectEventListener(event_kind(*this), &listener);
    return false;
}

void WorldObjectEventSink::Unhook() {
    if (!enabled) return;
    enabled = 0;
    on_disable();
}

void WorldObjectEventSink::OnObjectEvent(IUnknown* event) {
    if (!enabled || !session || !event) return;
    IWorldObjectAccess* access = nullptr;
    const GUID& access_id = added ? kObjectAddedAccessIid : kWorldObjectAccessIid;
    if (FAILED(event->QueryInterface(access_id, reinterpret_cast<void**>(&access))) || !access) return;
    IWorldObject* object = access->GetWorldObject();
    IWorldSimObject* simulated = nullptr;
    if (object && FAILED(object->QueryInterface(kWorldSimObjectIid, reinterpret_cast<void**>(&simulated))))
        simulated = nullptr;
    access->Release();
    if (!simulated) return;
    ISimCategory* simulation = simulated->GetSimCategory();
    const uint32_t kind = simulation ? kind_of(simulation) : 0;
    const OBJID object_id = simulation ? simulation->GetObjectId() : 0;
    simulated->Release();
    if (!simulation) return;
    uint8_t* m = system_event_message(kObjectEventSize, REPLY_OBJECT_ADDED_REMOVED);
    if (!m) return;
    const uint32_t words[5] = {0xFFFFFFFF, client_event_id, object_id, kind, flags};
    std::memcpy(m + 12, words, sizeof words);
    if (trace_level <= TRACE_LEVEL_VERBOSE)
        trace_print(session->client->connection_index(), TRACE_SENT, "ObjectAddRemove: EventID=%d  Type=%d  ObjectID=%d",
                    static_cast<int>(client_event_id), static_cast<int>(kind), static_cast<int>(object_id));
    system_event_send(*session, m, kObjectEventSize, false);
}

}  // namespace velalink
