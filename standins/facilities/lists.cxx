// Stand-in for the facilities module's lists and subscriptions: the lists a
// test sets, and subscriptions called back when a test adds facilities.
#include <cstring>
#include <map>
#include <vector>

#include "standins/facilities/control.h"
#include "standins/log/module_log.hxx"
#include "standins/support/library_exports.hxx"

namespace {

constexpr size_t kRecordSize[FACILITY_KIND_COUNT] = {sizeof(FACILITY_AIRPORT_ID), sizeof(FACILITY_WAYPOINT_ID),
                                                     sizeof(FACILITY_NDB_ID), sizeof(FACILITY_VOR_ID),
                                                     sizeof(FACILITY_TACAN_ID)};
constexpr const char* kKindName[FACILITY_KIND_COUNT] = {"Airport", "WayPoint", "Ndb", "Vor", "Tacan"};

struct Subscription {
    int kind;
    FACILITY_CALLBACK callback;
    void* context;
};

std::vector<unsigned char> g_lists[FACILITY_KIND_COUNT];
std::map<DWORD, Subscription> g_subscriptions;  // by handle, handles rising
DWORD g_next_handle = 1;

bool known_kind(int kind) { return kind >= 0 && kind < FACILITY_KIND_COUNT; }

int get_list(int kind, void** records) {
    *records = nullptr;
    const std::vector<unsigned char>& list = g_lists[kind];
    const int count = static_cast<int>(list.size() / kRecordSize[kind]);
    if (count > 0) {
        *records = standin::library_alloc(list.size());
        if (*records) std::memcpy(*records, list.data(), list.size());
    }
    const int result = *records || count == 0 ? count : 0;  // no memory: nothing handed out
    standin::log_call("facilities", "FacilityGet%sList() = %d", kKindName[kind], result);
    return result;
}

DWORD subscribe(int kind, FACILITY_CALLBACK callback, void* context) {
    DWORD handle = 0;
    if (callback) {
        handle = g_next_handle++;
        g_subscriptions[handle] = {kind, callback, context};
    }
    standin::log_call("facilities", "FacilitiesSubscribeGet%ss() = %lu", kKindName[kind],
                      static_cast<unsigned long>(handle));
    return handle;
}

}  // namespace

MODULE_FUNCTION int MODULE_CALL FacilityGetAirportList(FACILITY_AIRPORT_ID** records) {
    return get_list(FACILITY_KIND_AIRPORT, reinterpret_cast<void**>(records));
}
MODULE_FUNCTION int MODULE_CALL FacilityGetWayPointList(FACILITY_WAYPOINT_ID** records) {
    return get_list(FACILITY_KIND_WAYPOINT, reinterpret_cast<void**>(records));
}
MODULE_FUNCTION int MODULE_CALL FacilityGetNdbList(FACILITY_NDB_ID** records) {
    return get_list(FACILITY_KIND_NDB, reinterpret_cast<void**>(records));
}
MODULE_FUNCTION int MODULE_CALL FacilityGetVorList(FACILITY_VOR_ID** records) {
    return get_list(FACILITY_KIND_VOR, reinterpret_cast<void**>(records));
}
MODULE_FUNCTION int MODULE_CALL FacilityGetTacanList(FACILITY_TACAN_ID** records) {
    return get_list(FACILITY_KIND_TACAN, reinterpret_cast<void**>(records));
}

MODULE_FUNCTION DWORD MODULE_CALL FacilitiesSubscribeGetAirports(FACILITY_CALLBACK callback, void* context) {
    return subscribe(FACILITY_KIND_AIRPORT, callback, context);
}
MODULE_FUNCTION DWORD MODULE_CALL FacilitiesSubscribeGetWayPoints(FACILITY_CALLBACK callback, void* context) {
    return subscribe(FACILITY_KIND_WAYPOINT, callback, context);
}
MODULE_FUNCTION DWORD MODULE_CALL FacilitiesSubscribeGetNdbs(FACILITY_CALLBACK callback, void* context) {
    return subscribe(FACILITY_KIND_NDB, callback, context);
}
MODULE_FUNCTION DWORD MODULE_CALL FacilitiesSubscribeGetVors(FACILITY_CALLBACK callback, void* context) {
    return subscribe(FACILITY_KIND_VOR, callback, context);
}
MODULE_FUNCTION DWORD MODULE_CALL FacilitiesSubscribeGetTacans(FACILITY_CALLBACK callback, void* context) {
    return subscribe(FACILITY_KIND_TACAN, callback, context);
}

MODULE_FUNCTION void MODULE_CALL FacilitiesUnSubscribeGetData(DWORD handle) {
    const bool held = g_subscriptions.erase(handle) != 0;
    standin::log_call("facilities", "FacilitiesUnSubscribeGetData(%lu)%s", static_cast<unsigned long>(handle),
                      held ? "" : " not subscribed");
}

MODULE_FUNCTION BOOL MODULE_CALL standin_facilities_set_list(int kind, const void* records, int count) {
    if (!known_kind(kind) || count < 0 || (count > 0 && !records)) return FALSE;
    const auto* bytes = static_cast<const unsigned char*>(records);
    g_lists[kind].assign(bytes, bytes + static_cast<size_t>(count) * kRecordSize[kind]);
    return TRUE;
}

MODULE_FUNCTION int MODULE_CALL standin_facilities_add(int kind, const void* records, int count) {
    if (!known_kind(kind) || count < 0) return 0;
    std::vector<std::pair<DWORD, Subscription>> called;
    for (const auto& entry : g_subscriptions)
        if (entry.second.kind == kind) called.push_back(entry);
    // A callback may unsubscribe: each one is looked up again before it is called.
    int made = 0;
    for (const auto& [handle, subscription] : called) {
        if (!g_subscriptions.count(handle)) continue;
        const FacilityCallBackData data{handle, static_cast<DWORD>(count), subscription.context, records};
        subscription.callback(&data);
        ++made;
    }
    return made;
}

MODULE_FUNCTION int MODULE_CALL standin_facilities_subscription_count(void) {
    return static_cast<int>(g_subscriptions.size());
}

MODULE_FUNCTION void MODULE_CALL standin_facilities_reset(void) {
    for (auto& list : g_lists) list.clear();
    g_subscriptions.clear();
    g_next_handle = 1;
}
