#include "velalink/services/requests/request_registry.hxx"

#include <memory>

#include "velalink/services/leaving/leaving_work.hxx"
#include "velalink/services/requests/synchronous_block.hxx"
#include "velalink/services/requests/work_share.hxx"
#include "velalink/transport/dispatch/send.hxx"
#include "velalink/transport/server/client_session.hxx"

namespace velalink {

namespace {

std::map<int32_t, std::unique_ptr<ClientRequests>>& clients() {
    // The shares' state is made first: it outlives the schedulers that leave it at the end.
    static const bool shares_made = (work_share_init(), true);
    (void)shares_made;
    static std::map<int32_t, std::unique_ptr<ClientRequests>> by_number;
    return by_number;
}

// The registered requests of every registry, live or leaving: counted as requests enter and leave one, so
// that an add costs the same however many sessions there are.
size_t g_requests_of_all = 0;

void requests_taken_off(size_t n) { g_requests_of_all = n < g_requests_of_all ? g_requests_of_all - n : 0; }

// Whether one more request fits the session's bound and all sessions' bound.
bool requests_fit(size_t mine) { return mine < kMaxSessionRequests && g_requests_of_all < kMaxRequestsOfAllClients; }

}  // namespace

RequestRegistry::RequestRegistry(ClientSession* session)
    : second_(session, kChainOneSecond), visual_frame_(session, kChainFrame), sim_frame_(session), on_set_(session) {}

RequestRegistry::~RequestRegistry() { Clear(); }

RequestScheduler* RequestRegistry::Scheduler(uint32_t period) const {
    RequestScheduler* scheduler = nullptr;
    switch (period) {
        case PERIOD_VISUAL_FRAME: scheduler = &visual_frame_; break;
        case PERIOD_SIM_FRAME: scheduler = &sim_frame_; break;
        case PERIOD_SECOND: scheduler = &second_; break;
        case PERIOD_ON_SET: scheduler = &on_set_; break;
        default: break;
    }
    return scheduler;
}

PeriodicRequest* RequestRegistry::Find(uint32_t request_id) const {
    auto found = requests_.find(request_id);
    return found == requests_.end() ? nullptr : found->second;
}

bool RequestRegistry::RemoveExisting(PeriodicRequest* request) {
    auto found = requests_.find(request->request_id);
    if (found == requests_.end()) {
        if (request->period != PERIOD_NEVER) return true;
        report_exception(EXCEPTION_ERROR, kNoParameter);
        return false;
    }
    Replace(request->request_id);
    return true;
}

void RequestRegistry::Replace(uint32_t request_id) {
    auto found = requests_.find(request_id);
    if (found == requests_.end()) return;
    PeriodicRequest* old = found->second;
    if (RequestScheduler* scheduler = Scheduler(old->period)) scheduler->Remove(old->request_id);
    requests_.erase(found);
    requests_taken_off(1);
    delete old;
}

void RequestRegistry::Add(PeriodicRequest* request) {
    if (!request) return;
    if (!RemoveExisting(request)) {
        delete request;
        return;
    }
    switch (request->period) {
        case PERIOD_NEVER:
            delete request;
            return;
        case PERIOD_ONCE: {
            {
                EngineBusy busy;
                request->Evaluate();
            }
            // Deleted before the wait: the messages it dispatches may replace anything of this session.
            delete request;
            synchronous_block_wait();
            return;
        }
        case PERIOD_VISUAL_FRAME:
        case PERIOD_SIM_FRAME:
        case PERIOD_SECOND:
        case PERIOD_ON_SET:
            // An answer larger than a frame's budget could never be given in its turn.
            if (!Room() || request->AnswerSize() > kSessionAnswerBytesPerFrame) {
                report_exception(EXCEPTION_TOO_MANY_OBJECTS, kNoParameter);
                delete request;
                return;
            }
            requests_[request->request_id] = request;
            ++g_requests_of_all;
            Scheduler(request->period)->Add(request);
            return;
        default:
            report_exception(EXCEPTION_INVALID_ENUM, 4);
            delete request;
            return;
    }
}

bool RequestRegistry::Room() {
    if (requests_fit(requests_.size())) return true;
    // Finished requests are only kept for their ids: at the bound they make room.
    for (auto position = requests_.begin(); position != requests_.end();) {
        PeriodicRequest* request = position->second;
        const RequestScheduler* scheduler = Scheduler(request->period);
        if (scheduler && scheduler->Holds(request->request_id)) {
            ++position;
            continue;
        }
        position = requests_.erase(position);
        requests_taken_off(1);
        delete request;
    }
    return requests_fit(requests_.size());
}

void RequestRegistry::Clear() {
    // In the order of their periods, as the schedulers were emptied when the registry kept them by period.
    for (uint32_t period : {PERIOD_VISUAL_FRAME, PERIOD_SIM_FRAME, PERIOD_SECOND, PERIOD_ON_SET})
        Scheduler(period)->RemoveAll();
    auto requests = std::move(requests_);
    requests_.clear();
    requests_taken_off(requests.size());
    for (auto& entry : requests) delete entry.second;
}

void RequestRegistry::Detach() {
    for (uint32_t period : {PERIOD_VISUAL_FRAME, PERIOD_SIM_FRAME, PERIOD_SECOND, PERIOD_ON_SET})
        Scheduler(period)->Detach();
}

bool RequestRegistry::LetGo(size_t most) {
    for (size_t n = 0; n < most && !requests_.empty(); ++n) {
        const auto first = requests_.begin();
        PeriodicRequest* request = first->second;
        if (RequestScheduler* scheduler = Scheduler(request->period)) scheduler->Forget(request->request_id);
        requests_.erase(first);
        requests_taken_off(1);
        request->session = nullptr;  // gone: what the request kept counts against no session's bound
        delete request;
    }
    return !requests_.empty();
}

namespace {

// An ended session's requests and state, a piece at a time.
class LeavingRequests : public LeavingWork {
public:
    explicit LeavingRequests(std::unique_ptr<ClientRequests> state) : state_(std::move(state)) {}
    void LeavePiece() override {
        if (state_ && !state_->registry.LetGo(kRequestsLeavingAPiece)) state_.reset();
    }
    void LeaveAll() override { state_.reset(); }
    size_t size() const override { return state_ ? state_->registry.Count() + 1 : 0; }

private:
    std::unique_ptr<ClientRequests> state_;
};

}  // namespace

ClientRequests& client_requests(ClientSession* session) {
    std::unique_ptr<ClientRequests>& state = clients()[session->client_number()];
    if (!state) state = std::make_unique<ClientRequests>(session);
    return *state;
}

size_t requests_of_all_clients() { return g_requests_of_all; }

RequestRegistry& request_registry(ClientSession* session) { return client_requests(session).registry; }

ClientRequests* client_requests_find(int32_t client_number) {
    auto found = clients().find(client_number);
    return found == clients().end() ? nullptr : found->second.get();
}

void client_requests_end(int32_t client_number) {
    auto found = clients().find(client_number);
    if (found == clients().end()) return;
    synchronous_block_forget(client_number);
    work_client_ended(client_number);
    std::unique_ptr<ClientRequests> state = std::move(found->second);
    clients().erase(found);
    reply_pool_close(state->reply_pool);  // its blocks still queued go when written
    state->reply_pool = nullptr;
    state->searches.reset();
    state->registry.Detach();
    leaving_add(LeavingKind::Requests, std::make_unique<LeavingRequests>(std::move(state)));
}

namespace {

// The state whose budget the copy counts against; none once the session's state is gone.
ClientRequests* budget_of(const ClientSession* session) {
    return session ? client_requests_find(session->client_number()) : nullptr;
}

// The session's bytes without this copy's (a copy made before the state was counts nothing).
size_t held_without(const ClientRequests& state, const platform::GrowableArray<uint8_t>& values) {
    const size_t own = size_t(values.capacity);
    return state.last_values_bytes > own ? state.last_values_bytes - own : 0;
}

}  // namespace

bool last_values_resize(const ClientSession* session, platform::GrowableArray<uint8_t>& values, int count) {
    if (count <= 0) {
        last_values_free(session, values);
        return true;
    }
    if (count <= values.capacity) {
        values.SetSize(count);
        return true;
    }
    ClientRequests* state = budget_of(session);
    const size_t held = state ? held_without(*state, values) : 0;
    if (state && held + size_t(count) > kMaxSessionLastValues) return false;
    values.Reserve(count, true);
    values.SetSize(count);
    if (state) state->last_values_bytes = held + size_t(values.capacity);
    return true;
}

bool last_values_recount(const ClientSession* session, size_t held, size_t count) {
    ClientRequests* state = budget_of(session);
    if (!state) return true;
    const size_t others = state->last_values_bytes > held ? state->last_values_bytes - held : 0;
    if (count > held && others + count > kMaxSessionLastValues) return false;
    state->last_values_bytes = others + count;
    return true;
}

void last_values_free(const ClientSession* session, platform::GrowableArray<uint8_t>& values) {
    if (ClientRequests* state = budget_of(session)) state->last_values_bytes = held_without(*state, values);
    values.FreeStorage();
}

}  // namespace velalink
