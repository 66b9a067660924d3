// Object data by type: the objects of a kind around the user's object, each
// answered once with reply 9 and its place in the result. The answers go as
// the session's and the total share of each frame interval allow: a search
// over every object, each read whole, would otherwise hold the main thread for
// as long as it takes to read them all.
#include "velalink/services/requests/object_search.hxx"

#include <cstring>
#include <deque>
#include <vector>

#include "appframe/memory.h"
#include "modules/graphics3d.h"
#include "velalink/services/datadefs/data_definition.hxx"
#include "velalink/services/requests/object_data_request.hxx"
#include "velalink/services/requests/datum_cache.hxx"
#include "velalink/services/requests/request_registry.hxx"
#include "velalink/services/requests/synchronous_block.hxx"
#include "velalink/services/requests/work_share.hxx"
#include "velalink/transport/dispatch/send.hxx"
#include "velalink/transport/endpoints/comm_server.hxx"
#include "velalink/transport/server/client_session.hxx"
#include "velalink/transport/trace/trace.hxx"

namespace velalink {

namespace {

constexpr uint32_t kLargestRadius = 200000;
constexpr uint32_t kUserOnly = 0, kEveryObject = 1, kLastType = 6;
// The categories of types 2 to 6, in type order.
const char* const kCategories[] = {"Airplane", "Helicopter", "Boat", "GroundVehicle", "Weapon"};

// A session's found objects not answered yet, in the order of its searches, each of its search's send id; run as
// owed work (work_share.hxx). Answers wait while the client holds more unread than its share (they are not
// dropped: a search's answers are once-only). While some wait, what the client sends after the search waits in
// the hand-over and the session's walks are owed (request_schedulers.cxx), so that it receives what it would
// have had every answer been given at once, in the same order.
// Answers waiting in all sessions: every walk asks whether its session's wait, mostly when none do.
size_t g_answers_waiting = 0;

class SearchAnswers final : public RequestScheduler {
public:
    struct Answer {
        uint32_t request_id, define_id, send_id;
        OBJID object;
        uint32_t entry, out_of;
    };

    explicit SearchAnswers(ClientSession* session) : RequestScheduler(session) {}
    ~SearchAnswers() override {
        g_answers_waiting -= waiting_.size();
        Hold(false);
    }

    bool Room(size_t more) const { return waiting_.size() + more <= kMostSearchAnswersWaiting; }
    void Push(const Answer& answer) {
        waiting_.push_back(answer);
        ++g_answers_waiting;
    }
    size_t Waiting() const { return waiting_.size(); }
    void HoldWhileWaiting() { Hold(!waiting_.empty()); }

    void RunOwed() override {
        ClientSession* owner = session();
        WorkTurn turn(owner->client_number(), "search answers, client");
        if (!turn.started()) {
            if (!waiting_.empty()) work_owed(this);
            return;
        }
        work_forget(this);
        const int32_t connection = owner->connection_index();
        const int32_t dispatched_to = current_client_index();
        const uint32_t dispatched_id = current_send_id();
        {
            EngineBusy busy;
            const DatumWalk walk;
            for (bool first = true; !waiting_.empty() && !answers_wait(connection); first = false) {
                if (!first && turn.spent()) break;
                const Answer answer = waiting_.front();
                waiting_.pop_front();
                --g_answers_waiting;
                // An exception of the answer names the search's message.
                dispatch_context_set(connection, answer.send_id);
                ObjectDataRequest request(owner, answer.request_id, answer.define_id, answer.object, PERIOD_ONCE, 0, 0,
                                          1, 1, REPLY_OBJECT_DATA_BY_TYPE, answer.entry, answer.out_of);
                request.Evaluate();
            }
        }
        dispatch_context_set(dispatched_to, dispatched_id);
        if (!waiting_.empty()) work_owed(this);  // the rest in later turns
        Hold(!waiting_.empty());
    }

private:
    // The client's later messages wait (held) or go on.
    void Hold(bool hold) {
        if (hold == holding_) return;
        holding_ = hold;
        const int connection = session()->connection_index();
        if (hold)
            CommServer_HoldMessages(connection, CommServer_ConnectionGeneration(connection));
        else
            CommServer_ReleaseMessages(connection);
    }

    std::deque<Answer> waiting_;
    bool holding_ = false;
};

SearchAnswers& search_answers(ClientSession* session) {
    ClientRequests& state = client_requests(session);
    if (!state.searches) state.searches = std::make_unique<SearchAnswers>(session);
    return static_cast<SearchAnswers&>(*state.searches);
}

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
    SearchAnswers& answers = search_answers(session);
    if (!answers.Room(found.size())) return report_exception(EXCEPTION_TOO_MANY_OBJECTS, kNoParameter);
    // A periodic request of the id stops, as a once-answered request of the id replaces it.
    request_registry(session).Replace(request_id);
    const uint32_t n = static_cast<uint32_t>(found.size());
    for (uint32_t i = 0; i < n; ++i)
        answers.Push({request_id, define_id, current_send_id(), found[i], i + 1, n});
    // As much at once as the shares allow; the rest from the frame's chain.
    work_owed(&answers);
    work_run_owed(false);
    // The shares may not have let it run at all: what the client sends next waits for the answers all the same.
    answers.HoldWhileWaiting();
}

size_t search_answers_waiting(int32_t client_number) {
    if (g_answers_waiting == 0) return 0;
    const ClientRequests* state = client_requests_find(client_number);
    return state && state->searches ? static_cast<const SearchAnswers&>(*state->searches).Waiting() : 0;
}

}  // namespace velalink
