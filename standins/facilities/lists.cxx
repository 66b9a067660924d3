// Stand-in for the facilities module's lists and subscriptions: a list holds
// the facilities of the world in reach of the user aircraft (or what a test
// set); a subscription is told of the facilities that come into reach as the
// aircraft flies, and again of those that come back after they left it.
#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "standins/facilities/control.h"
#include "standins/facilities/world.hxx"
#include "standins/log/module_log.hxx"
#include "standins/support/library_exports.hxx"

namespace {

using facilities_world::kRecordSize;
constexpr const char* kKindName[FACILITY_KIND_COUNT] = {"Airport", "WayPoint", "Ndb", "Vor", "Tacan"};

struct Subscription {
    int kind;
    FACILITY_CALLBACK callback;
    void* context;
    std::set<size_t> reported;  // records of the world in reach at the last check
};

bool g_set[FACILITY_KIND_COUNT] = {};  // a test's list stands in for the world's
std::vector<unsigned char> g_lists[FACILITY_KIND_COUNT];
std::map<DWORD, Subscription> g_subscriptions;  // by handle, handles rising
DWORD g_next_handle = 1;

bool known_kind(int kind) { return kind >= 0 && kind < FACILITY_KIND_COUNT; }

std::vector<unsigned char> reachable(int kind) {
    if (g_set[kind]) return g_lists[kind];
    std::vector<unsigned char> list;
    double latitude = 0, longitude = 0;
    if (!facilities_world::user_position(&latitude, &longitude)) return list;
    const std::vector<unsigned char>& all = facilities_world::records(kind);
    for (size_t i : facilities_world::in_reach(kind, latitude, longitude))
        list.insert(list.end(), all.begin() + i * kRecordSize[kind], all.begin() + (i + 1) * kRecordSize[kind]);
    return list;
}

int get_list(int kind, void** records) {
    *records = nullptr;
    const std::vector<unsigned char> list = reachable(kind);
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
        g_subscriptions[handle] = {kind, callback, context, {}};
    }
    standin::log_call("facilities", "FacilitiesSubscribeGet%ss() = %lu", kKindName[kind],
                      static_cast<unsigned long>(handle));
    return handle;
}

// Calls the subscriptions of a kind with the records; a callback may unsubscribe, so each
// one is looked up again before it is called. The callbacks made.
int report(int kind, const void* records, int count, const std::vector<DWORD>& handles) {
    int made = 0;
    for (DWORD handle : handles) {
        const auto it = g_subscriptions.find(handle);
        if (it == g_subscriptions.end() || it->second.kind != kind) continue;
        const FacilityCallBackData data{handle, static_cast<DWORD>(count), it->second.context, records};
        it->second.callback(&data);
        ++made;
    }
    return made;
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
    g_set[kind] = true;
    return TRUE;
}

MODULE_FUNCTION int MODULE_CALL standin_facilities_add(int kind, const void* records, int count) {
    if (!known_kind(kind) || count < 0) return 0;
    std::vector<DWORD> handles;
    for (const auto& entry : g_subscriptions)
        if (entry.second.kind == kind) handles.push_back(entry.first);
    return report(kind, records, count, handles);
}

MODULE_FUNCTION int MODULE_CALL standin_facilities_check_reach(void) {
    double latitude = 0, longitude = 0;
    const bool placed = facilities_world::user_position(&latitude, &longitude);
    std::vector<std::pair<DWORD, std::vector<unsigned char>>> due;  // handle, records come into reach
    for (auto& [handle, subscription] : g_subscriptions) {
        const int kind = subscription.kind;
        std::set<size_t> now;
        if (placed)
            for (size_t i : facilities_world::in_reach(kind, latitude, longitude)) now.insert(i);
        std::vector<unsigned char> added;
        const std::vector<unsigned char>& all = facilities_world::records(kind);
        for (size_t i : now)
            if (!subscription.reported.count(i))
                added.insert(added.end(), all.begin() + i * kRecordSize[kind],
                             all.begin() + (i + 1) * kRecordSize[kind]);
        subscription.reported.swap(now);  // those that left reach are told again when they come back
        if (!added.empty()) due.emplace_back(handle, std::move(added));
    }
    int made = 0;
    for (const auto& [handle, added] : due) {
        const auto it = g_subscriptions.find(handle);
        if (it == g_subscriptions.end()) continue;
        const int kind = it->second.kind;
        made += report(kind, added.data(), static_cast<int>(added.size() / kRecordSize[kind]), {handle});
    }
    return made;
}

MODULE_FUNCTION int MODULE_CALL standin_facilities_subscription_count(void) {
    return static_cast<int>(g_subscriptions.size());
}

MODULE_FUNCTION void MODULE_CALL standin_facilities_reset(void) {
    for (auto& list : g_lists) list.clear();
    for (bool& set : g_set) set = false;
    g_subscriptions.clear();
    g_next_handle = 1;
}
