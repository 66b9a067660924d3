// Object data by type: the objects of a kind around the user's object, each
// answered once with reply 9 and its place in the result.
#include "velalink/services/requests/object_search.hxx"

#include <cstring>
#include <vector>

#include "appframe/memory.h"
#include "modules/graphics3d.h"
#include "velalink/services/datadefs/data_definition.hxx"
#include "velalink/services/requests/object_data_request.hxx"
#include "velalink/services/requests/request_registry.hxx"
#include "velalink/transport/dispatch/send.hxx"
#include "velalink/transport/server/client_session.hxx"
#include "velalink/transport/trace/trace.hxx"

namespace velalink {

namespace {

constexpr uint32_t kLargestRadius = 200000;
constexpr uint32_t kUserOnly = 0, kEveryObject = 1, kLastType = 6;
// The categories of types 2 to 6, in type order.
const char* const kCategories[] = {"Airplane", "Helicopter", "Boat", "GroundVehicle", "Weapon"};

// The found objects of the type, by object id, in the order the world walks them.
std::vector<OBJID> search_world(IAircraftContainer* user, uint32_t radius, uint32_t type) {
    std::vector<OBJID> found;
    IWorld* world = scenedb_get_world();
    if (!world) return found;
    LATLONALT centre{};
    user->GetPosition(&centre);
    IWorldSearch* search = world->Search(kWorldSearchIid, &centre, static_cast<double>(radius));
    if (!search) return found;
    for (IUnknown* item = search->Current(); item; search->Next(), item = search->Current()) {
        IWorldSimObject* object = nullptr;
        if (FAILED(item->QueryInterface(kWorldSearchIid, reinterpret_cast<void**>(&object))) || !object) continue;
        ISimCategory* simulation = object->GetSimCategory();
        if (simulation && (type == kEveryObject || simulation->IsCategory(kCategories[type - 2])))
            found.push_back(simulation->GetObjectId());
        object->Release();
    }
    search->Release();
    return found;
}

// The 44-byte reply 9 of a search that found nothing: only the request and definition ids.
void send_empty(ClientSession* session, uint32_t request_id, uint32_t define_id) {
    void* block = nullptr;
    if (memory_alloc(MEMORY_POOL_LIBRARY, kObjectDataMinimumSize, &block, 1) != APPFRAME_OK || !block) return;
    auto* reply = static_cast<uint8_t*>(block);
    std::memset(reply, 0, kObjectDataMinimumSize);
    const uint32_t reply_id = REPLY_OBJECT_DATA_BY_TYPE;
    std::memcpy(reply + 8, &reply_id, 4);
    std::memcpy(reply + 12, &request_id, 4);
    std::memcpy(reply + 20, &define_id, 4);
    if (trace_level <= TRACE_LEVEL_VERBOSE)
        trace_print(session->connection_index(), TRACE_SENT, "ObjectDataByType: RequestID=%d  DefineID=%d",
                    static_cast<int>(request_id), static_cast<int>(define_id));
    send_reply(session->connection_index(), reply, kObjectDataMinimumSize);
}

}  // namespace

void RequestDataOnSimObjectType(ClientSession* session, uint32_t request_id, uint32_t define_id, uint32_t radius,
                                uint32_t type) {
    if (!data_definition_get(session, define_id, false))
        return report_exception(EXCEPTION_UNRECOGNIZED_ID, kNoParameter);
    IAircraftContainer* user = UserContainerGet();
    if (!user) return;
    // Reported, and the search still runs with that radius.
    if (radius > kLargestRadius) report_exception(EXCEPTION_OUT_OF_BOUNDS, kNoParameter);

    std::vector<OBJID> found;
    if (type == kUserOnly) {
        if (user->GetSimObject()) found.push_back(UserContainerIdGet());
    } else if (type > kLastType) {
        report_exception(EXCEPTION_INVALID_ENUM, 4);
    } else {
        found = search_world(user, radius, type);
    }

    if (found.empty()) return send_empty(session, request_id, define_id);
    const uint32_t n = static_cast<uint32_t>(found.size());
    std::vector<PeriodicRequest*> answers;
    answers.reserve(n);
    for (uint32_t i = 0; i < n; ++i)
        answers.push_back(new ObjectDataRequest(session, request_id, define_id, found[i], PERIOD_ONCE, 0, 0, 1, 1,
                                                REPLY_OBJECT_DATA_BY_TYPE, i + 1, n));
    // Many objects of a large definition are more than a turn's work: given as the shares allow.
    request_registry(session).AddAnswers(std::move(answers));
}

}  // namespace velalink
