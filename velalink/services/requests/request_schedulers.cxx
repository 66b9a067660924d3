#include "velalink/services/requests/request_schedulers.hxx"

#include <xmmintrin.h>

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "modules/simscheduler.h"
#include "platform/code/hot_path.hxx"
#include "velalink/services/clientdata/client_data.hxx"
#include "velalink/services/leaving/leaving_work.hxx"
#include "velalink/services/requests/datum_cache.hxx"
#include "velalink/services/requests/object_search.hxx"
#include "velalink/services/requests/request_registry.hxx"
#include "velalink/services/requests/synchronous_block.hxx"
#include "velalink/services/requests/work_share.hxx"
#include "velalink/transport/dispatch/send.hxx"
#include "velalink/transport/server/client_session.hxx"

namespace velalink {

namespace {

// The server's single frame callback: the sim-frame requests of every session.
class SimFrameCallback {
public:
    static SimFrameCallback& instance() {
        static SimFrameCallback callback;
        return callback;
    }
    void Enter(int32_t client, PeriodicRequest* request) {
        const bool first = sessions_.empty();
        sessions_[client][request->request_id] = request;
        if (first) {
            SimScheduler_RegisterVelaLink(&object_);
            registered_ = true;
        }
    }
    void Leave(int32_t client, uint32_t request_id) {
        auto found = sessions_.find(client);
        if (found == sessions_.end()) return;
        found->second.erase(request_id);
        if (found->second.empty()) sessions_.erase(found);
        if (sessions_.empty() && registered_) {
            SimScheduler_RegisterVelaLink(nullptr);
            registered_ = false;
        }
    }
    // Every request of the client at once (the nodes that held them a piece at a time).
    void LeaveClient(int32_t client) {
        auto found = sessions_.find(client);
        if (found == sessions_.end()) return;
        leave_nodes(found->second);
        sessions_.erase(found);
        if (sessions_.empty() && registered_) {
            SimScheduler_RegisterVelaLink(nullptr);
            registered_ = false;
        }
    }
    bool registered() const { return registered_; }

private:
    static void MODULE_CALL Simulate(ISimulateCallback*) {
        SimFrameCallback& self = instance();
        const DatumWalk walk;  // every session's requests of this simulation frame
        WorkInFrame frame;
        work_run_owed(true);
        // A session's walk ends with the synchronous-block wait, which may change the map.
        std::vector<int32_t> clients;
        for (const auto& entry : self.sessions_) clients.push_back(entry.first);
        for (int32_t client : clients) {
            if (!self.sessions_.count(client)) continue;
            ClientRequests* state = client_requests_find(client);
            if (RequestScheduler* scheduler = state ? state->registry.Scheduler(PERIOD_SIM_FRAME) : nullptr)
                scheduler->TickRequests();
        }
    }

    static constexpr ISimulateCallbackVtbl kVtbl{&SimFrameCallback::Simulate};
    ISimulateCallback object_{&kVtbl};
    std::map<int32_t, std::map<uint32_t, PeriodicRequest*>> sessions_;
    bool registered_ = false;
};

// One on-set request in the index: ticked for the writes numbered above `since` (those made after it came).
struct OnSetEntry {
    PeriodicRequest* request;
    uint64_t since;
    const ClientDataRequest* client_data;  // the request, when it is of client data (null: another kind)
};
// area -> client number -> request id -> request
using OnSetClientRequests = std::map<uint32_t, OnSetEntry>;
using OnSetRequestIndex = std::map<const void*, std::map<int32_t, OnSetClientRequests>>;
OnSetRequestIndex& on_set_index() {
    static OnSetRequestIndex index;
    return index;
}
// Raised by every change of the index: a walk that sees it unchanged since its last step goes on with the
// same position instead of finding its place again.
uint64_t g_on_set_index_changes = 0;

// The session's requests of the area in the index, or null.
OnSetClientRequests* on_set_requests_of(const void* area, int32_t client) {
    OnSetRequestIndex& index = on_set_index();
    auto found = index.find(area);
    if (found == index.end()) return nullptr;
    auto requests = found->second.find(client);
    return requests == found->second.end() ? nullptr : &requests->second;
}

// The steps of an on-set walk that answer nothing (a request counting down, or not ticked for the write) read
// between two readings of the clock at most.
constexpr uint32_t kOnSetStepsUnread = 64;

int32_t client_of(ClientSession* session) { return session ? session->client_number() : -1; }

// What a chain scheduler's callback is given beside it: whether it walks on the frame's chain.
void* on_frame_chain(CHAINID chain) { return chain == kChainFrame ? reinterpret_cast<void*>(1) : nullptr; }

// Client-data writes noted by the on-set schedulers, numbered from 1.
uint64_t g_on_set_writes = 0;
uint64_t g_on_set_rounds_skipped = 0;  // rounds found quiet and not walked

// The areas with on-set requests owed: the number of the last write, and the contents kept for writes whose
// answers are owed since the area changed after them.
struct AreaWrites {
    uint64_t last_write = 0;
    std::map<uint64_t, std::shared_ptr<const ClientDataContents>> kept;
};
std::unordered_map<const void*, AreaWrites>& area_writes() {
    static std::unordered_map<const void*, AreaWrites> writes;
    return writes;
}
size_t g_kept_bytes = 0;

OnSetRequestScheduler* on_set_scheduler_of(int32_t client) {
    ClientRequests* state = client_requests_find(client);
    return state ? static_cast<OnSetRequestScheduler*>(state->registry.Scheduler(PERIOD_ON_SET)) : nullptr;
}

// The earliest write of the area some session still owes ticks (0: none).
uint64_t earliest_owed(const void* area) {
    uint64_t earliest = 0;
    auto found = on_set_index().find(area);
    if (found == on_set_index().end()) return 0;
    for (const auto& entry : found->second)
        if (OnSetRequestScheduler* scheduler = on_set_scheduler_of(entry.first)) {
            const uint64_t owed = scheduler->EarliestOwed(area);
            if (owed && (!earliest || owed < earliest)) earliest = owed;
        }
    return earliest;
}

// Lets go of the contents kept for writes of the area no session owes any more.
void forget_kept(const void* area) {
    auto found = area_writes().find(area);
    if (found == area_writes().end()) return;
    AreaWrites& writes = found->second;
    const uint64_t earliest = earliest_owed(area);
    for (auto kept = writes.kept.begin(); kept != writes.kept.end() && (!earliest || kept->first < earliest);) {
        g_kept_bytes -= kept->second->bytes.size();
        kept = writes.kept.erase(kept);
    }
    if (!earliest && writes.kept.empty()) area_writes().erase(found);
}

// While it lives, the area's requests read the contents the write left. Those kept for a write are what the
// area held until the first change after it, so also what every write before it back to the last change left;
// none kept for it or a later write: the area as it is.
class ReadAsWritten {
public:
    ReadAsWritten(const void* area, uint64_t write) {
        auto found = area_writes().find(area);
        if (found == area_writes().end()) return;
        auto kept = found->second.kept.lower_bound(write);
        if (kept == found->second.kept.end()) return;
        contents_ = kept->second;
        client_data_read_as(static_cast<const ClientDataArea*>(area), contents_.get());
    }
    // The contents the write left, when they are not the area's own as it is (null).
    const ClientDataContents* contents() const { return contents_.get(); }
    ~ReadAsWritten() {
        if (contents_) client_data_read_as(nullptr, nullptr);
    }
    ReadAsWritten(const ReadAsWritten&) = delete;
    ReadAsWritten& operator=(const ReadAsWritten&) = delete;

private:
    std::shared_ptr<const ClientDataContents> contents_;
};

// Consecutive writes of one area make one pending entry; past this many entries
// a write joins the last entry of its area (its requests are still ticked for it).
constexpr size_t kMostPendingWrites = 1024;

}  // namespace

RequestScheduler::RequestScheduler(ClientSession* session) : session_(session), client_(client_of(session)) {
    work_scheduler_made(this);
}

RequestScheduler::~RequestScheduler() { work_scheduler_gone(this); }

RequestScheduler::Requests::iterator RequestScheduler::Remove(Requests::iterator position) {
    ++edits_;
    auto next = requests_.erase(position);
    only_ = requests_.size() == 1 ? requests_.begin()->second : nullptr;
    return next;
}

APPFRAME_HOT_PATH void RequestScheduler::Tick(const void*) { TickRequests(); }

void RequestScheduler::Add(PeriodicRequest* request) {
    ++edits_;
    requests_[request->request_id] = request;
    only_ = requests_.size() == 1 ? requests_.begin()->second : nullptr;
}

APPFRAME_HOT_PATH void RequestScheduler::RunOwed() { TickRequests(); }

APPFRAME_HOT_PATH void RequestScheduler::Prefetch(int stage) const {
    if (requests_.empty()) return;
    const auto first = requests_.begin();  // the map's header is in the scheduler
    if (stage == 0) {
        _mm_prefetch(reinterpret_cast<const char*>(session_), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(&*first), _MM_HINT_T0);
    } else if (stage == 1) {
        // The request's countdown and flags, and what its answer reads (two lines hold any kind's).
        const char* request = reinterpret_cast<const char*>(first->second);
        _mm_prefetch(request, _MM_HINT_T0);
        _mm_prefetch(request + 64, _MM_HINT_T0);
    } else {
        first->second->Prefetch();
    }
}

const char* RequestScheduler::WorkName() const {
    if (work_name_) return work_name_;  // a scheduler keeps its period: found once
    if (!session_) return "walk, client";
    const ClientRequests* state = client_requests_find(session_->client_number());
    if (!state) return "walk, client";
    if (state->registry.Scheduler(PERIOD_VISUAL_FRAME) == this) return work_name_ = "visual-frame walk, client";
    if (state->registry.Scheduler(PERIOD_SIM_FRAME) == this) return work_name_ = "simulation-frame walk, client";
    if (state->registry.Scheduler(PERIOD_SECOND) == this) return work_name_ = "one-second walk, client";
    return work_name_ = "on-set walk, client";
}

bool RequestScheduler::Remove(uint32_t request_id) {
    auto found = requests_.find(request_id);
    if (found == requests_.end()) return false;
    Remove(found);
    return true;
}

void RequestScheduler::RemoveAll() {
    for (auto position = requests_.begin(); position != requests_.end();) position = Remove(position);
}

void RequestScheduler::Detach() { work_scheduler_gone(this); }

void RequestScheduler::Forget(uint32_t request_id) {
    auto found = requests_.find(request_id);
    if (found == requests_.end()) return;
    ++edits_;
    requests_.erase(found);
    only_ = requests_.size() == 1 ? requests_.begin()->second : nullptr;
}

APPFRAME_HOT_PATH RequestScheduler::Requests::iterator RequestScheduler::After(uint32_t id) {
    // Looked up again: the walk goes on from the id, whatever the answer did.
    auto position = requests_.find(id);
    if (position == requests_.end()) return requests_.upper_bound(id);
    return position->second->Finished() ? Remove(position) : std::next(position);
}

APPFRAME_HOT_PATH bool RequestScheduler::MayTick(const PeriodicRequest& request, uint32_t id, WorkTurn& turn) {
    // A request that is not due only counts down: the clock is read before those that answer, the first
    // of the walk excepted (each walk answers one at least).
    if (!request.Due()) return true;
    if (answered_in_walk_ && turn.spent()) {
        resume_id_ = id;
        return false;
    }
    answered_in_walk_ = true;
    return true;
}

APPFRAME_HOT_PATH bool RequestScheduler::TickFrom(uint32_t from, uint32_t to, WorkTurn& turn) {
    Requests::iterator position;
    if (PeriodicRequest* const only = only_) {
        const uint32_t id = only->request_id;  // its key in the map
        if (id < from || (to && id >= to)) return true;
        if (!MayTick(*only, id, turn)) return false;
        work_hint(only, 128);
        const uint32_t edits = edits_;
        only->Tick();
        if (edits == edits_) {
            if (only->Finished()) Remove(requests_.begin());
            return true;
        }
        position = After(id);
    } else {
        position = requests_.lower_bound(from);
    }
    while (position != requests_.end()) {
        const uint32_t id = position->first;
        if (to && id >= to) return true;
        if (!MayTick(*position->second, id, turn)) return false;
        // Its place in the map (the node's links lie before the value) and the request, for the next walk.
        work_hint(reinterpret_cast<const char*>(&*position) - 16, 32);
        work_hint(position->second, 128);
        const uint32_t edits = edits_;
        position->second->Tick();
        if (edits == edits_) {  // the answer left the requests as they were: the position holds
            position = position->second->Finished() ? Remove(position) : std::next(position);
            continue;
        }
        position = After(id);
    }
    return true;
}

APPFRAME_HOT_PATH void RequestScheduler::TickRequests() {
    // The answers of the session's searches come first: the walk waits for them.
    if (session_ && search_answers_waiting(client_)) return work_owed(this);
    {
        WorkTurn turn(client_, WorkName());
        if (!turn.started()) {
            work_owed(this);  // the shares are spent: it runs first when they allow
            return;
        }
        work_forget(this);  // an owed walk is this one
        // The scheduler itself is asked for with its walker, and its session is not read: the scheduler and its
        // requests keep the session's numbers.
        EngineBusy busy;
        // From where the last walk stopped to the end, then from the first to there.
        const uint32_t start = resume_id_;
        resume_id_ = 0;
        answered_in_walk_ = false;
        if (TickFrom(start, 0, turn) && start) TickFrom(0, start, turn);
    }
    // Nothing of this scheduler is touched after the wait: a message it dispatches may end the session.
    synchronous_block_wait();
}

RequestScheduler::Requests::iterator ChainRequestScheduler::Remove(Requests::iterator position) {
    auto next = RequestScheduler::Remove(position);
    if (requests_.empty() && subscribed_) {
        chain_delete2(chain_, &ChainRequestScheduler::OnChain, this, on_frame_chain(chain_));
        subscribed_ = 0;
        work_walker(false, this, chain_ == kChainFrame);
    }
    return next;
}

void ChainRequestScheduler::Detach() {
    if (subscribed_) {
        chain_delete2(chain_, &ChainRequestScheduler::OnChain, this, on_frame_chain(chain_));
        subscribed_ = 0;
        work_walker(false, this, chain_ == kChainFrame);
    }
    RequestScheduler::Detach();
}

void ChainRequestScheduler::Add(PeriodicRequest* request) {
    RequestScheduler::Add(request);
    if (subscribed_) return;
    work_walker(true, this, chain_ == kChainFrame);  // first: the frame's count comes before the walks
    if (chain_insert2(chain_, &ChainRequestScheduler::OnChain, this, on_frame_chain(chain_)) == APPFRAME_OK)
        subscribed_ = 1;
    else
        work_walker(false, this, chain_ == kChainFrame);
}

APPFRAME_HOT_PATH
void APPFRAME_CALL ChainRequestScheduler::OnChain(unsigned, void*, void* scheduler, void* frame_chain) {
    // The frame's count took every walk on the frame's chain (none joined since): nothing of this one is read.
    if (frame_chain && work_frame_walks_taken()) return;
    auto* self = static_cast<ChainRequestScheduler*>(scheduler);
    // The frame's count already ran this frame's walks, the least given first: nothing is left to do here.
    if (work_walk_taken(self) || !work_scheduler_alive(self)) return;  // taken: the common case, asked first
    WorkInFrame frame;
    // Work owed from earlier turns comes before the new; it may end sessions, this one's too.
    work_run_owed(true);
    if (work_scheduler_alive(self)) self->Tick(nullptr);
}

RequestScheduler::Requests::iterator SimFrameRequestScheduler::Remove(Requests::iterator position) {
    SimFrameCallback::instance().Leave(client_, position->first);
    auto next = RequestScheduler::Remove(position);
    if (requests_.empty() && subscribed_) {
        chain_delete2(kChainEvents, &SimFrameRequestScheduler::OnSimEvent, this, nullptr);
        subscribed_ = 0;
        work_walker(false, this, false);
    }
    return next;
}

void SimFrameRequestScheduler::Detach() {
    SimFrameCallback::instance().LeaveClient(client_);
    if (subscribed_) {
        chain_delete2(kChainEvents, &SimFrameRequestScheduler::OnSimEvent, this, nullptr);
        subscribed_ = 0;
        work_walker(false, this, false);
    }
    RequestScheduler::Detach();
}

void SimFrameRequestScheduler::Add(PeriodicRequest* request) {
    RequestScheduler::Add(request);
    if (!subscribed_ &&
        chain_insert2(kChainEvents, &SimFrameRequestScheduler::OnSimEvent, this, nullptr) == APPFRAME_OK) {
        subscribed_ = 1;
        work_walker(true, this, false);  // its walks too are in frame intervals
    }
    SimFrameCallback::instance().Enter(client_, request);
}

void APPFRAME_CALL SimFrameRequestScheduler::OnSimEvent(unsigned code, void*, void* scheduler, void*) {
    if (code == kEventFlightUnloaded) static_cast<SimFrameRequestScheduler*>(scheduler)->RemoveAll();
}

RequestScheduler::Requests::iterator OnSetRequestScheduler::Remove(Requests::iterator position) {
    OnSetRequestIndex& index = on_set_index();
    auto area = index.find(position->second->Key());
    if (area != index.end()) {
        auto client = area->second.find(client_);
        if (client != area->second.end()) {
            client->second.erase(position->first);
            if (client->second.empty()) area->second.erase(client);
        }
        if (area->second.empty()) index.erase(area);
    }
    ++g_on_set_index_changes;
    ForgetQuiet(position->second->Key());
    round_ = kRoundMoved;
    return RequestScheduler::Remove(position);
}

void OnSetRequestScheduler::QuietThrough::Note(ClientDataSnapshot* record) {
    if (!record) {
        more = true;
        return;
    }
    for (size_t i = 0; i < count; ++i)
        if (records[i] == record) return;
    if (count < kMostQuietRecords)
        records[count++] = record;
    else
        more = true;
}

void OnSetRequestScheduler::ForgetQuiet(const void* area) {
    auto quiet = quiet_.find(area);
    if (quiet == quiet_.end()) return;
    if (quiet->second.skipped)
        if (OnSetClientRequests* requests = on_set_requests_of(area, client_))
            for (auto& [id, entry] : *requests)
                if (entry.client_data)
                    static_cast<ClientDataRequest*>(entry.request)->CountQuietTicks(quiet->second.skipped);
    quiet_.erase(quiet);
}

void OnSetRequestScheduler::Add(PeriodicRequest* request) {
    ForgetQuiet(request->Key());  // before the new request is among those that count
    RequestScheduler::Add(request);
    on_set_index()[request->Key()][client_][request->request_id] =
        OnSetEntry{request, g_on_set_writes, dynamic_cast<const ClientDataRequest*>(request)};
    ++g_on_set_index_changes;
    round_ = kRoundMoved;
}

OnSetRequestScheduler::~OnSetRequestScheduler() {
    RemoveAll();
    std::vector<const void*> areas;
    for (const PendingWrite& write : pending_) areas.push_back(write.area);
    pending_.clear();
    for (const void* area : areas) forget_kept(area);
}

void OnSetRequestScheduler::Detach() {
    // The session's entries of the index go at once (their nodes a piece at a time): no write ticks them again.
    OnSetRequestIndex& index = on_set_index();
    const void* last = nullptr;
    for (const auto& entry : requests_) {
        const void* key = entry.second->Key();
        if (key == last) continue;  // most of a session's requests listen to one area or a few
        last = key;
        auto area = index.find(key);
        if (area == index.end()) continue;
        auto client = area->second.find(client_);
        if (client == area->second.end()) continue;
        leave_nodes(client->second);
        area->second.erase(client);
        if (area->second.empty()) index.erase(area);
    }
    ++g_on_set_index_changes;
    quiet_.clear();  // its requests go uncounted: nothing of them answers again
    round_ = kRoundMoved;
    std::vector<const void*> areas;
    for (const PendingWrite& write : pending_) areas.push_back(write.area);
    pending_.clear();
    rounds_done_ = 0;
    cursor_ = 0;
    cursor_at_end_ = false;
    RequestScheduler::Detach();  // first out of the shares: the kept contents no longer wait for it
    for (const void* area : areas) forget_kept(area);
}

uint64_t OnSetRequestScheduler::EarliestOwed(const void* area) const {
    for (size_t i = 0; i < pending_.size(); ++i)
        if (pending_[i].area == area) return pending_[i].first + (i == 0 ? rounds_done_ : 0);
    return 0;
}

void OnSetRequestScheduler::Tick(const void* area) {
    if (!area) {
        TickRequests();
        return;
    }
    on_set_requests_tick(area);
}

void OnSetRequestScheduler::Note(const void* area, uint64_t write) {
    if (!pending_.empty()) {
        PendingWrite& last = pending_.back();
        if (last.area == area && last.first + last.rounds == write && last.rounds < UINT32_MAX) {
            ++last.rounds;
            return;
        }
    }
    if (pending_.size() >= kMostPendingWrites) {
        for (auto entry = pending_.rbegin(); entry != pending_.rend(); ++entry)
            if (entry->area == area && entry->rounds < UINT32_MAX) {
                ++entry->rounds;
                return;
            }
    }
    pending_.push_back(PendingWrite{area, write, 1});
}

void OnSetRequestScheduler::RunOwed() {
    if (session_ && search_answers_waiting(client_)) {
        if (!pending_.empty()) work_owed(this);
        return;
    }
    {
        WorkTurn turn(client_, "on-set walk, client");
        if (!turn.started()) {
            if (!pending_.empty()) work_owed(this);
            return;
        }
        work_forget(this);
        EngineBusy busy;
        bool first = true;  // no request has answered in this turn yet
        uint32_t unread = 0;  // steps that did not answer since the clock was last read
        while (!pending_.empty()) {
            const PendingWrite head = pending_.front();
            const uint64_t write = head.first + rounds_done_;
            bool cut = false;
            // The walk keeps its place while the index stays as it was; a tick that changed it (or a
            // finished request taken out) makes it find the next id again.
            OnSetClientRequests* requests = nullptr;
            OnSetClientRequests::iterator position;
            uint64_t seen = 0;
            const ReadAsWritten as_written(head.area, write);
            // The contents the round answers, as its requests read them (the area is one of client data here).
            const auto answered = [&] {
                const auto* area = static_cast<const ClientDataArea*>(head.area);
                const ClientDataContents* kept = as_written.contents();
                return kept ? QuietRound{kept->changes, int32_t(kept->bytes.size()), 0}
                            : QuietRound{area->content_changes, area->buffer.count, 0};
            };
            const bool round_begins = cursor_ == 0 && !cursor_at_end_;
            bool skipped = false;
            if (round_begins) {
                round_ = kRoundUnticked;
                round_definitions_ = client_data_definitions_changes();
                round_most_ = UINT64_MAX;
                round_through_ = QuietThrough{};
                auto quiet = quiet_.find(head.area);
                if (quiet != quiet_.end()) {
                    const QuietRound now = answered();
                    const QuietRound& was = quiet->second;
                    const auto nothing_moves = [&] {
                        const ClientDataContents* kept = as_written.contents();
                        const uint8_t* bytes =
                            kept ? kept->bytes.data() : static_cast<const ClientDataArea*>(head.area)->buffer.data;
                        if (was.through.more || was.through.count == 0) return false;
                        for (size_t i = 0; i < was.through.count; ++i)
                            if (client_data_snapshot_moved(was.through.records[i], now.changes, bytes)) return false;
                        return true;
                    };
                    if (was.size == now.size && was.definitions == round_definitions_ && was.skipped < was.most &&
                        (was.changes == now.changes || nothing_moves())) {
                        cursor_at_end_ = true;  // nothing of it would move: the round is done, counted later
                        ++quiet->second.skipped;
                        ++g_on_set_rounds_skipped;
                        skipped = true;
                    } else {
                        ForgetQuiet(head.area);  // walked: its requests count what was skipped first
                    }
                }
            }
            while (!cursor_at_end_) {
                if (!requests || seen != g_on_set_index_changes) {
                    requests = on_set_requests_of(head.area, client_);
                    if (!requests) break;
                    position = requests->lower_bound(cursor_);
                    seen = g_on_set_index_changes;
                }
                if (position == requests->end()) break;
                const uint32_t id = position->first;
                PeriodicRequest* request = position->second.request;
                const bool due = position->second.since < write;
                // As the periodic walk does: the clock is read before every request that answers (one that only
                // counts down or is not ticked for this write costs nothing), the turn's first excepted (each
                // turn answers one at least). A single answer that took long (its thread held up) ends the
                // turn at once.
                const bool answers = due && request->Due();
                // Steps that only count down are read past in runs of kOnSetStepsUnread: a walk of writes its
                // requests all came after is bounded too.
                if ((answers ? !first : ++unread >= kOnSetStepsUnread) && (unread = 0, turn.spent())) {
                    cursor_ = id;
                    cut = true;
                    break;
                }
                if (answers) {
                    // A write's answer to a client with more unread than its share waits until it reads (the
                    // rest of the walk with it, in order): dropped, its last answer would stay stale for good.
                    if (request->session && answers_wait(request->connection)) {
                        cursor_ = id;
                        cut = true;
                        break;
                    }
                    first = false;
                }
                if (id == UINT32_MAX)
                    cursor_at_end_ = true;
                else
                    cursor_ = id + 1;
                const ClientDataRequest* const client_data = position->second.client_data;
                ++position;
                if (!due) {
                    round_ = kRoundMoved;  // ticked by later rounds only
                    continue;
                }
                request->Tick();
                // Whether the round's requests stay quiet so far (read before a finished request goes).
                if (round_ != kRoundMoved) {
                    bool quiet = client_data && seen == g_on_set_index_changes;
                    if (quiet) {
                        const QuietRound now = answered();
                        quiet = client_data->QuietFor(now.changes, now.size);
                        round_most_ = std::min(round_most_, client_data->QuietRoundsLeft());
                        round_through_.Note(client_data->QuietThrough(now.size));
                    }
                    round_ = quiet ? kRoundQuiet : kRoundMoved;
                }
                // Unchanged index: the request is still held, and the position still good.
                if (seen == g_on_set_index_changes ? request->Finished() : Holds(id) && request->Finished())
                    RequestScheduler::Remove(id);
            }
            if (cut) break;
            if (skipped) {
                // The quiet round stands, one more skipped.
            } else if (round_ == kRoundQuiet && round_definitions_ == client_data_definitions_changes()) {
                ForgetQuiet(head.area);
                QuietRound quiet = answered();
                quiet.definitions = round_definitions_;
                quiet.most = round_most_;
                quiet.through = round_through_;
                quiet_[head.area] = quiet;
            } else {
                ForgetQuiet(head.area);
            }
            round_ = kRoundMoved;
            cursor_ = 0;
            cursor_at_end_ = false;
            if (++rounds_done_ >= head.rounds) {
                pending_.pop_front();
                rounds_done_ = 0;
            }
            // Only a round of a write no later than the first contents kept can let some go: after any other the
            // earliest write owed below them stays where it was (and finding it walks every session of the area,
            // for each session's round of each write).
            const auto writes = area_writes().find(head.area);
            if (writes != area_writes().end() && !writes->second.kept.empty() &&
                write <= writes->second.kept.begin()->first)
                forget_kept(head.area);
        }
        if (!pending_.empty()) work_owed(this);  // the rest in later turns
    }
    synchronous_block_wait();
}

void on_set_requests_tick(const void* area, int64_t began) {
    if (!began) began = work_clock_now();  // noting the write to every session counts against its share
    const uint64_t write = ++g_on_set_writes;
    std::vector<int32_t> clients;
    {
        const OnSetRequestIndex& index = on_set_index();
        auto found = index.find(area);
        if (found == index.end()) return;
        for (const auto& entry : found->second) clients.push_back(entry.first);
    }
    for (int32_t client : clients) {
        OnSetRequestScheduler* scheduler = on_set_scheduler_of(client);
        if (!scheduler) continue;
        scheduler->Note(area, write);
        work_owed(scheduler);
    }
    area_writes()[area].last_write = write;
    // As much as the shares allow at once; the rest from the frame's chain.
    {
        const DatumWalk walk;  // the requests of this write, of every session
        work_run_owed(false, began);
    }
    forget_kept(area);  // nothing is owed when every session's ticks ran
}

void on_set_area_changing(const void* area) {
    auto found = area_writes().find(area);
    if (found == area_writes().end()) return;
    AreaWrites& writes = found->second;
    if (writes.kept.count(writes.last_write) || !earliest_owed(area)) return;
    const auto* written = static_cast<const ClientDataArea*>(area);
    const size_t size = size_t(written->buffer.count);
    if (g_kept_bytes + size > kOnSetKeptBytes) return;
    // The last kept contents again when no byte changed since (a writer writing the same bytes).
    std::shared_ptr<const ClientDataContents> contents;
    if (!writes.kept.empty() && writes.kept.rbegin()->second->changes == written->content_changes &&
        writes.kept.rbegin()->second->bytes.size() == size)
        contents = writes.kept.rbegin()->second;
    else
        contents = client_data_contents_now(*written);
    writes.kept[writes.last_write] = contents;
    g_kept_bytes += size;
}

size_t on_set_pending_writes() {
    size_t count = 0;
    // Every session's on-set scheduler, through the index of areas (a session without requests has none pending).
    std::vector<int32_t> seen;
    for (const auto& [area, clients] : on_set_index())
        for (const auto& entry : clients) seen.push_back(entry.first);
    std::sort(seen.begin(), seen.end());
    seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
    for (int32_t client : seen)
        if (ClientRequests* state = client_requests_find(client))
            count += static_cast<OnSetRequestScheduler*>(state->registry.Scheduler(PERIOD_ON_SET))->PendingWrites();
    return count;
}

uint64_t on_set_rounds_skipped() { return g_on_set_rounds_skipped; }

size_t on_set_request_count(const void* area) {
    const OnSetRequestIndex& index = on_set_index();
    auto found = index.find(area);
    if (found == index.end()) return 0;
    size_t count = 0;
    for (const auto& entry : found->second) count += entry.second.size();
    return count;
}

bool sim_frame_callback_registered() { return SimFrameCallback::instance().registered(); }

}  // namespace velalink
