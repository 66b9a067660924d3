// Object data by type: the objects of a kind around the user's object, each
// answered once with reply 9 and its place in the result. The world's walk of
// the objects within the radius begins when the request is handled; walking it,
// telling the kinds apart and answering them go as the session's and the total
// share of each frame interval allow: a search over every object, each read
// whole, would otherwise hold the main thread for as long as it takes to read
// them all.
#include "velalink/services/requests/object_search.hxx"

#include <cstring>
#include <deque>
#include <memory>
#include <vector>

#include "appframe/memory.h"
#include "modules/graphics3d.h"
#include "platform/code/hot_path.hxx"
#include "velalink/services/datadefs/data_definition.hxx"
#include "velalink/services/requests/object_data_request.hxx"
#include "velalink/services/requests/datum_cache.hxx"
#include "velalink/services/requests/request_registry.hxx"
#include "velalink/services/requests/synchronous_block.hxx"
#include "velalink/services/requests/work_share.hxx"
#include "velalink/services/requests/world_search.hxx"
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

// A session's found objects not answered yet, each of its search's send id, then its searches whose objects'
// kinds are still to be told, in the order of its searches; run as owed work (work_share.hxx). Answers wait while the client holds more unread than its share (they are not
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

    // A search whose objects the world is still walking and whose kinds are still to be told.
    struct Walk {
        std::unique_ptr<WorldSearch> search;
        uint32_t request_id, define_id, send_id, type;
        std::vector<OBJID> found;
    };

    explicit SearchAnswers(ClientSession* session) : RequestScheduler(session) {}
    ~SearchAnswers() override {
        g_answers_waiting -= Waiting();
        Hold(false);
    }

    bool Room(size_t more) const { return waiting_.size() + more <= kMostSearchAnswersWaiting; }
    void Push(const Answer& answer) {
        waiting_.push_back(answer);
        ++g_answers_waiting;
    }
    // A search whose kinds are being told counts as one answer: walks wait for it as for its answers.
    size_t Waiting() const { return waiting_.size() + walks_.size(); }
    bool Busy() const { return !walks_.empty() || !waiting_.empty(); }
    void HoldWhileWaiting() { Hold(Busy()); }
    // A search's kinds are told after every earlier search is answered.
    void Start(Walk walk) {
        walks_.push_back(std::move(walk));
        ++g_answers_waiting;
    }

    void RunOwed() override {
        ClientSession* owner = session();
        WorkTurn turn(owner->client_number(), "search, client");
        if (!turn.started()) {
            if (Busy()) work_owed(this);
            return;
        }
        work_forget(this);
        const int32_t connection = owner->connection_index();
        const int32_t dispatched_to = current_client_index();
        const uint32_t dispatched_id = current_send_id();
        // The answers waiting go first; then the next search's kinds are told, and its answers go.
        for (bool first = true; !turn.spent() || first; first = false) {
            if (!SendAnswers(turn, first) || walks_.empty() || !TellKinds(turn)) break;
            // An exception or the empty answer names the search's message.
            dispatch_context_set(connection, walks_.front().send_id);
            Found();
        }
        dispatch_context_set(dispatched_to, dispatched_id);
        if (Busy()) work_owed(this);  // the rest in later turns
        Hold(Busy());
    }

private:
    // Sends waiting answers while the shares allow (the first of a turn always); true when none waits.
    bool SendAnswers(WorkTurn& turn, bool first) {
        ClientSession* owner = session();
        const int32_t connection = owner->connection_index();
        EngineBusy busy;
        const DatumWalk walk;
        for (; !waiting_.empty() && !answers_wait(connection); first = false) {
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
        return waiting_.empty();
    }
    // Tells the kinds of the first search's objects in the world's order while the shares allow (some at
    // least); true at its end.
    bool TellKinds(WorkTurn& turn);
    // The first search's answers wait in order (or it is answered as empty, or refused), and it goes.
    void Found();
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
    std::deque<Walk> walks_;
    std::vector<IUnknown*> piece_;  // TellKinds's, kept
    bool holding_ = false;
};

void send_empty(ClientSession* session, uint32_t request_id, uint32_t define_id);

// The world's objects are walked so many at a time, the clock read after each piece: looking at one
// object costs far less than a reading.
constexpr DWORD kObjectsBetweenClockReadings = 32;

bool SearchAnswers::TellKinds(WorkTurn& turn) {
    Walk& walk = walks_.front();
    for (;;) {
        piece_.clear();
        const bool more = walk.search->take(kObjectsBetweenClockReadings, piece_);
        for (IUnknown* item : piece_) {
            IWorldSimObject* object = nullptr;
            if (SUCCEEDED(item->QueryInterface(kWorldSearchIid, reinterpret_cast<void**>(&object))) && object) {
                ISimCategory* simulation = object->GetSimCategory();
                if (simulation && (walk.type == kEveryObject || simulation->IsCategory(kCategories[walk.type - 2])))
                    walk.found.push_back(simulation->GetObjectId());
                object->Release();
            }
            item->Release();
        }
        piece_.clear();
        if (!more) return true;
        if (turn.spent()) return false;
    }
}

void SearchAnswers::Found() {
    Walk walk = std::move(walks_.front());
    walks_.pop_front();
    --g_answers_waiting;
    walk.search.reset();
    ClientSession* owner = session();
    if (walk.found.empty()) return send_empty(owner, walk.request_id, walk.define_id);
    if (!Room(walk.found.size())) return report_exception(EXCEPTION_TOO_MANY_OBJECTS, kNoParameter);
    // A periodic request of the id stops, as a once-answered request of the id replaces it.
    request_registry(owner).Replace(walk.request_id);
    const uint32_t n = static_cast<uint32_t>(walk.found.size());
    for (uint32_t i = 0; i < n; ++i)
        Push({walk.request_id, walk.define_id, walk.send_id, walk.found[i], i + 1, n});
}

SearchAnswers& search_answers(ClientSession* session) {
    ClientRequests& state = client_requests(session);
    if (!state.searches) state.searches = std::make_unique<SearchAnswers>(session);
    return static_cast<SearchAnswers&>(*state.searches);
}

// The world's search of the objects within the radius of the user's object; null when there is no world.
std::unique_ptr<WorldSearch> search_world(IAircraftContainer* user, uint32_t radius) {
    LATLONALT centre{};
    user->GetPosition(&centre);
    return WorldSearch::start(centre, static_cast<double>(radius));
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
    } else if (std::unique_ptr<WorldSearch> search = search_world(user, radius)) {
        // The world is walked, its objects' kinds told and they are answered as the shares allow, the first
        // turn now.
        SearchAnswers& answers = search_answers(session);
        answers.Start({std::move(search), request_id, define_id, current_send_id(), type, {}});
        work_owed(&answers);
        work_run_owed(false);
        // What the client sends next waits for the search's answers, whether the shares let it run or not.
        answers.HoldWhileWaiting();
        return;
    }

    if (found.empty()) return send_empty(session, request_id, define_id);
    SearchAnswers& answers = search_answers(session);
    if (!answers.Room(found.size())) return report_exception(EXCEPTION_TOO_MANY_OBJECTS, kNoParameter);
    // A periodic request of the id stops, as a once-answered request of the id replaces it.
    request_registry(session).Replace(request_id);
    answers.Push({request_id, define_id, current_send_id(), found[0], 1, 1});
    work_owed(&answers);
    work_run_owed(false);
    answers.HoldWhileWaiting();
}

APPFRAME_HOT_PATH size_t search_answers_waiting(int32_t client_number) {
    if (g_answers_waiting == 0) return 0;
    const ClientRequests* state = client_requests_find(client_number);
    return state && state->searches ? static_cast<const SearchAnswers&>(*state->searches).Waiting() : 0;
}

}  // namespace velalink
