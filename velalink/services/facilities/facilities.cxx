#include "velalink/services/facilities/facilities.hxx"

#include <cstring>
#include <map>

#include "appframe/memory.h"
#include "modules/facilities.h"
#include "velalink/services/services.hxx"
#include "velalink/transport/dispatch/send.hxx"
#include "velalink/transport/server/client_session.hxx"
#include "velalink/transport/trace/trace.hxx"

namespace velalink::facilities {
namespace {

constexpr uint32_t kListHeaderSize = 28;

// One facility kind: its reply, its packed entry, its module record and how it is reached.
struct Kind {
    uint32_t reply_id;
    uint32_t entry_size;
    uint32_t limit;  // entries per message
    uint32_t record_size;
    void (*pack)(uint8_t* entry, const uint8_t* record);
    int (*get_list)(void** records);
    DWORD(MODULE_CALL* subscribe)(FACILITY_CALLBACK callback, void* context);
};

// Every entry starts with the ident, its NUL and the position.
void pack_position(uint8_t* entry, const uint8_t* record) {
    std::memcpy(entry, record, 8);
    entry[8] = 0;
    std::memcpy(entry + 9, record + 8, 24);
}
void pack_airport(uint8_t* entry, const uint8_t* record) { pack_position(entry, record); }
void pack_waypoint(uint8_t* entry, const uint8_t* record) {
    pack_position(entry, record);
    std::memcpy(entry + 33, record + 32, 4);
}
void pack_ndb(uint8_t* entry, const uint8_t* record) {
    pack_position(entry, record);
    std::memcpy(entry + 33, record + 32, 8);
}
void pack_vor(uint8_t* entry, const uint8_t* record) {
    FACILITY_VOR_ID vor;
    std::memcpy(&vor, record, sizeof vor);
    pack_position(entry, record);
    const uint32_t flags = vor.w2_flags & 0xF;  // only the four low flag bits go to clients
    std::memcpy(entry + 33, &vor.w1, 4);
    std::memcpy(entry + 37, &vor.w3, 4);
    std::memcpy(entry + 41, &flags, 4);
    std::memcpy(entry + 45, &vor.w4, 4);
    std::memcpy(entry + 49, &vor.second_latitude, 8);
    std::memcpy(entry + 57, &vor.second_longitude, 8);
    std::memcpy(entry + 65, &vor.second_altitude, 8);
    std::memcpy(entry + 73, &vor.w5, 4);
}
void pack_tacan(uint8_t* entry, const uint8_t* record) {
    pack_position(entry, record);
    std::memcpy(entry + 33, record + 32, 12);
}

template <typename R, int (MODULE_CALL* F)(R**)>
int get_list(void** records) {
    return F(reinterpret_cast<R**>(records));
}

const Kind kKinds[FACILITY_KIND_COUNT] = {
    {REPLY_AIRPORT_LIST, 33, 1243, sizeof(FACILITY_AIRPORT_ID), pack_airport,
     get_list<FACILITY_AIRPORT_ID, FacilityGetAirportList>, FacilitiesSubscribeGetAirports},
    {REPLY_WAYPOINT_LIST, 37, 1108, sizeof(FACILITY_WAYPOINT_ID), pack_waypoint,
     get_list<FACILITY_WAYPOINT_ID, FacilityGetWayPointList>, FacilitiesSubscribeGetWayPoints},
    {REPLY_NDB_LIST, 41, 1000, sizeof(FACILITY_NDB_ID), pack_ndb, get_list<FACILITY_NDB_ID, FacilityGetNdbList>,
     FacilitiesSubscribeGetNdbs},
    {REPLY_VOR_LIST, 77, 532, sizeof(FACILITY_VOR_ID), pack_vor, get_list<FACILITY_VOR_ID, FacilityGetVorList>,
     FacilitiesSubscribeGetVors},
    {REPLY_TACAN_LIST, 45, 911, sizeof(FACILITY_TACAN_ID), pack_tacan,
     get_list<FACILITY_TACAN_ID, FacilityGetTacanList>, FacilitiesSubscribeGetTacans},
};

// A client's subscriptions, one per kind (handle 0: none).
struct Subscriptions {
    int32_t connection_index = 0;
    uint32_t handles[FACILITY_KIND_COUNT] = {};
    uint32_t request_ids[FACILITY_KIND_COUNT] = {};
};
std::map<int32_t, Subscriptions> g_clients;  // by client number

bool known_kind(uint32_t kind) {
    if (kind < FACILITY_KIND_COUNT) return true;
    report_exception(EXCEPTION_INVALID_ENUM, 1);
    return false;
}

// The subscription's context is the client number, so that a report never reaches a session that is gone.
void MODULE_CALL facilities_added(const FacilityCallBackData* data) {
    if (!data || data->count == 0) return;
    const auto it = g_clients.find(static_cast<int32_t>(reinterpret_cast<intptr_t>(data->context)));
    if (it == g_clients.end()) return;
    for (uint32_t kind = 0; kind < FACILITY_KIND_COUNT; ++kind)
        if (it->second.handles[kind] == data->handle) {
            send_facility_list(it->second.connection_index, kind, data->records, data->count,
                               it->second.request_ids[kind]);
            return;
        }
}

void RequestFacilitiesList(ClientSession* session, uint32_t type, uint32_t request_id) {
    if (!known_kind(type)) return;
    void* records = nullptr;
    const int count = kKinds[type].get_list(&records);
    send_facility_list(session->connection_index(), type, records, count > 0 && records ? count : 0, request_id);
    memory_free(&records);
}

void SubscribeToFacilities(ClientSession* session, uint32_t type, uint32_t request_id) {
    if (!known_kind(type)) return;
    Subscriptions& client = g_clients[session->client_number()];
    client.connection_index = session->connection_index();
    if (client.handles[type] != 0) {
        report_exception(EXCEPTION_ALREADY_SUBSCRIBED, 1);
        return;
    }
    client.handles[type] = kKinds[type].subscribe(
        facilities_added, reinterpret_cast<void*>(static_cast<intptr_t>(session->client_number())));
    client.request_ids[type] = request_id;
}

void UnsubscribeToFacilities(ClientSession* session, uint32_t type) {
    if (!known_kind(type)) return;
    const auto it = g_clients.find(session->client_number());
    if (it == g_clients.end() || it->second.handles[type] == 0) {
        report_exception(EXCEPTION_ERROR, 1);
        return;
    }
    FacilitiesUnSubscribeGetData(it->second.handles[type]);
    it->second.handles[type] = 0;
}

const ServiceRegistrar kRegistrar({"facilities", fill, session_ended});

}  // namespace

void send_facility_list(int32_t connection_index, uint32_t kind, const void* records, uint32_t count,
                        uint32_t request_id) {
    if (kind >= FACILITY_KIND_COUNT) return;
    const Kind& k = kKinds[kind];
    const auto* record = static_cast<const uint8_t*>(records);
    const uint32_t messages = (count + k.limit - 1) / k.limit;
    uint32_t remaining = count, part = 0;
    do {
        const uint32_t entries = remaining < k.limit ? remaining : k.limit;
        const uint32_t size = kListHeaderSize + (entries + 1) * k.entry_size;
        void* block = nullptr;
        if (memory_alloc(MEMORY_POOL_LIBRARY, size, &block, 1) != APPFRAME_OK || !block) return;
        auto* message = static_cast<uint8_t*>(block);
        std::memset(message, 0, size);
        const uint32_t header[5] = {k.reply_id, request_id, entries, part, messages};
        std::memcpy(message + 8, header, sizeof header);
        for (uint32_t i = 0; i < entries; ++i, record += k.record_size)
            k.pack(message + kListHeaderSize + i * k.entry_size, record);
        send_reply(connection_index, message, size);
        if (trace_level <= TRACE_LEVEL_VERBOSE)
            trace_print(connection_index, TRACE_SENT, "Facilities Request:  RequestID=%d  count=%d",
                        static_cast<int>(request_id), static_cast<int>(entries));
        remaining -= entries;
        ++part;
    } while (remaining > 0);
}

void fill(SessionMethods& methods) {
    methods.SubscribeToFacilities = SubscribeToFacilities;
    methods.UnsubscribeToFacilities = UnsubscribeToFacilities;
    methods.RequestFacilitiesList = RequestFacilitiesList;
}

void session_ended(int32_t client_number) {
    const auto it = g_clients.find(client_number);
    if (it == g_clients.end()) return;
    for (uint32_t handle : it->second.handles)
        if (handle != 0) FacilitiesUnSubscribeGetData(handle);
    g_clients.erase(it);
}

}  // namespace velalink::facilities
