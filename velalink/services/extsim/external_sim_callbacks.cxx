// The five callbacks of an external simulation: each builds its message,
// sends it, holds the simulator in the synchronous block until the client
// answers, then traces it as sent.
#include <algorithm>
#include <cstring>
#include <vector>

#include "appframe/memory.h"
#include "modules/aircraft.h"
#include "velalink/services/datadefs/data_definition.hxx"
#include "velalink/services/events/client_events.hxx"
#include "velalink/services/extsim/external_sims.hxx"
#include "velalink/services/requests/synchronous_block.hxx"
#include "velalink/transport/dispatch/send.hxx"
#include "velalink/transport/server/client_session.hxx"
#include "velalink/transport/trace/trace.hxx"

namespace velalink {

namespace {

// The start of every callback message: the simulation's GUID and the object.
struct ExternalSimHeader {
    ReplyHeader header;
    GUID sim;
    uint32_t object_id;
};
static_assert(sizeof(ExternalSimHeader) == 32);

struct LocationChangedMessage {
    ExternalSimHeader head;
    double values[3];
    uint32_t value4, value5;
};
static_assert(sizeof(LocationChangedMessage) == kExternalSimLocationChangedSize);

struct EventMessage {
    ExternalSimHeader head;
    uint32_t client_event_id;
    uint32_t data;
};
static_assert(sizeof(EventMessage) == kExternalSimEventSize);

#pragma pack(push, 4)  // the datums follow at 52
struct SimulateHeader {
    ExternalSimHeader head;
    double value;
    uint32_t value32;
    uint32_t define_id;
    uint32_t datum_count;
};
#pragma pack(pop)
static_assert(sizeof(SimulateHeader) == kExternalSimSimulateHeader && offsetof(SimulateHeader, value) == 32);

// A zeroed message of that size with its header filled; null when none could be had (the
// Simulate message is as large as the client's definition: its failure is refused, not fatal).
uint8_t* new_message(uint32_t size, uint32_t reply_id, REFGUID sim, OBJID object) {
    void* block = nullptr;
    if (memory_alloc(MEMORY_POOL_MAY_FAIL, size, &block, 1) != APPFRAME_OK || !block) return nullptr;
    std::memset(block, 0, size);
    auto* head = static_cast<ExternalSimHeader*>(block);
    head->header.id = reply_id;
    head->sim = sim;
    head->object_id = object;
    return static_cast<uint8_t*>(block);
}

// Sends, then waits in the block for the client's answer. Nothing of the session is
// touched after the wait: a message dispatched during it may end the session.
void send_and_block(ClientSession* session, int32_t connection, uint8_t* message, uint32_t size) {
    send_reply(connection, message, size);
    synchronous_block_arm(session);
}

bool tracing() { return trace_level <= TRACE_LEVEL_VERBOSE; }

}  // namespace

void __stdcall ExternalSimCallbacks::Create(REFGUID sim, OBJID object, DWORD value1, DWORD value2,
                                            const char* text) {
    uint32_t length = text ? uint32_t(strnlen(text, kExternalSimTextBound)) : 0;
    if (length == kExternalSimTextBound) length = 0;  // no NUL within the bound: empty
    const uint32_t size = kExternalSimCreateBase + (length & ~3u);
    const int32_t connection = session_->connection_index();
    uint8_t* message = new_message(size, REPLY_EXTERNAL_SIM_CREATE, sim, object);
    if (!message) return;
    std::memcpy(message + 32, &value1, 4);
    std::memcpy(message + 36, &value2, 4);
    if (length) std::memcpy(message + 40, text, length);
    send_and_block(session_, connection, message, size);
    if (tracing()) trace_print(connection, TRACE_SENT, "External Sim Create: dwObjectID=%d", int(object));
}

void __stdcall ExternalSimCallbacks::Destroy(REFGUID sim, OBJID object) {
    const int32_t connection = session_->connection_index();
    uint8_t* message = new_message(kExternalSimDestroySize, REPLY_EXTERNAL_SIM_DESTROY, sim, object);
    if (!message) return;
    send_and_block(session_, connection, message, kExternalSimDestroySize);
    if (tracing()) trace_print(connection, TRACE_SENT, "External Sim Destroy: dwObjectID=%d", int(object));
}

void __stdcall ExternalSimCallbacks::LocationChanged(REFGUID sim, OBJID object, double value1, double value2,
                                                     double value3, DWORD value4, DWORD value5) {
    const int32_t connection = session_->connection_index();
    uint8_t* block = new_message(kExternalSimLocationChangedSize, REPLY_EXTERNAL_SIM_LOCATION_CHANGED, sim, object);
    if (!block) return;
    auto* message = reinterpret_cast<LocationChangedMessage*>(block);
    message->values[0] = value1;
    message->values[1] = value2;
    message->values[2] = value3;
    message->value4 = value4;
    message->value5 = value5;
    send_and_block(session_, connection, block, kExternalSimLocationChangedSize);
    if (tracing()) trace_print(connection, TRACE_SENT, "External Sim Location Changed: dwObjectID=%d", int(object));
}

BOOL __stdcall ExternalSimCallbacks::Event(REFGUID sim, OBJID object, DWORD event, DWORD data) {
    uint32_t client_event = 0;
    if (!ClientEventReverseLookup(session_, event, &client_event)) return FALSE;
    const int32_t connection = session_->connection_index();
    uint8_t* block = new_message(kExternalSimEventSize, REPLY_EXTERNAL_SIM_EVENT, sim, object);
    if (!block) return TRUE;
    auto* message = reinterpret_cast<EventMessage*>(block);
    message->client_event_id = client_event;
    message->data = data;
    send_and_block(session_, connection, block, kExternalSimEventSize);
    if (tracing())
        trace_print(connection, TRACE_SENT,
                    "External Sim Event: dwObjectID=%d  SystemEventID=%d  ClientEventID=%d  dwData=%d", int(object),
                    int(event), int(client_event), int(data));
    return TRUE;
}

void __stdcall ExternalSimCallbacks::Simulate(REFGUID sim, OBJID object, double value, DWORD value32,
                                              DWORD define_id) {
    IAircraftContainer* container = ContainerByIdGet(object);
    ISim* simulation = container ? container->GetSim() : nullptr;
    ISimObject* datums = container ? container->GetSimObject() : nullptr;
    if (!simulation) {
        report_exception(EXCEPTION_UNRECOGNIZED_ID, kNoParameter);
        return;
    }
    DataDefinition* definition = nullptr;
    uint64_t estimate = kExternalSimSimulateMinimum;
    std::vector<int> unreadable;  // texts whose size query failed: left as zeros
    if (define_id != kNoDatumId) {
        definition = data_definition_find(session_->client_number(), define_id);
        if (!definition) {
            report_exception(EXCEPTION_UNRECOGNIZED_ID, 3);
            return;
        }
        if (definition->entries.count && !datums) {  // nothing to read the datums from
            report_exception(EXCEPTION_UNRECOGNIZED_ID, kNoParameter);
            return;
        }
        estimate = kExternalSimSimulateHeader + uint64_t(uint32_t(definition->total_size));
        for (int i = 0; i < definition->entries.count; ++i) {
            DataDefinitionEntry& entry = definition->entries[i];
            entry.current_size = entry.size;
            if (!entry.variable_size) continue;
            int32_t size = 0;
            const int ok = entry.getter(session_, datums, &entry, nullptr, &size, 1);
            // A text that cannot be read is an empty one (4 zero bytes): the datums after it stay in place.
            entry.current_size = ok && size > 0 ? size : 4;
            if (!ok || size <= 0) unreadable.push_back(i);
            estimate += uint32_t(entry.current_size);
        }
        if (estimate < kExternalSimSimulateMinimum) estimate = kExternalSimSimulateMinimum;
    }
    const int32_t connection = session_->connection_index();
    uint8_t* block = estimate > 0x7FFFFFFF ? nullptr
                                            : new_message(uint32_t(estimate), REPLY_EXTERNAL_SIM_SIMULATE, sim, object);
    if (!block) {
        report_exception(EXCEPTION_ERROR, kNoParameter);
        return;
    }
    auto* header = reinterpret_cast<SimulateHeader*>(block);
    header->value = value;
    header->value32 = value32;
    header->define_id = define_id;
    uint32_t end = kExternalSimSimulateHeader;
    if (definition) {
        header->datum_count = uint32_t(definition->entries.count);
        for (int i = 0; i < definition->entries.count; ++i) {
            DataDefinitionEntry& entry = definition->entries[i];
            if (uint64_t(end) + uint32_t(entry.current_size) > estimate) break;  // a datum grew since it was measured
            int32_t size = entry.current_size;
            if (std::find(unreadable.begin(), unreadable.end(), i) == unreadable.end())
                entry.getter(session_, datums, &entry, block + end, &size, 0);
            end += uint32_t(entry.current_size);
        }
    }
    const uint32_t size = end < kExternalSimSimulateMinimum ? kExternalSimSimulateMinimum : end;
    send_and_block(session_, connection, block, size);
    if (tracing())
        trace_print(connection, TRACE_SENT, "External Sim Simulate: ObjectID=%d  DefineID=%d  dwSize=%d", int(object),
                    int(define_id), int(size));
}

}  // namespace velalink
