#include "velalink/services/requests/request_schedulers.hxx"

#include <utility>
#include <vector>

#include "modules/simscheduler.h"
#include "velalink/services/requests/datum_cache.hxx"
#include "velalink/services/requests/request_registry.hxx"
#include "velalink/services/requests/synchronous_block.hxx"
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
    bool registered() const { return registered_; }

private:
    static void MODULE_CALL Simulate(ISimulateCallback*) {
        SimFrameCallback& self = instance();
        const DatumWalk walk;  // every session's requests of this simulation frame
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

// area -> client number -> request id -> request
using OnSetRequestIndex = std::map<const void*, std::map<int32_t, std::map<uint32_t, PeriodicRequest*>>>;
OnSetRequestIndex& on_set_index() {
    static OnSetRequestIndex index;
    return index;
}

int32_t client_of(ClientSession* session) { return session ? session->client_number() : -1; }

}  // namespace

RequestScheduler::Requests::iterator RequestScheduler::Remove(Requests::iterator position) {
    return requests_.erase(position);
}

void RequestScheduler::Tick(const void*) { TickRequests(); }

void RequestScheduler::Add(PeriodicRequest* request) { requests_[request->request_id] = request; }

bool RequestScheduler::Remove(uint32_t request_id) {
    auto found = requests_.find(request_id);
    if (found == requests_.end()) return false;
    Remove(found);
    return true;
}

void RequestScheduler::RemoveAll() {
    for (auto position = requests_.begin(); position != requests_.end();) position = Remove(position);
}

bool RequestScheduler::TickFrom(uint32_t from, uint32_t to, uint64_t* spent) {
    for (auto position = requests_.lower_bound(from); position != requests_.end();) {
        const uint32_t id = position->first;
        if (to && id >= to) return true;
        if (*spent >= kSessionAnswerBytesPerFrame && position->second->Due()) {
            resume_id_ = id;
            return false;
        }
        const uint64_t before = sent_bytes_total();
        position->second->Tick();
        *spent += sent_bytes_total() - before;
        // Looked up again: the walk goes on from the id, whatever the answer did.
        position = requests_.find(id);
        if (position == requests_.end())
            position = requests_.upper_bound(id);
        else if (position->second->Finished())
            position = Remove(position);
        else
            ++position;
    }
    return true;
}

void RequestScheduler::TickRequests() {
    {
        EngineBusy busy;
        // From where the last walk stopped to the end, then from the first to there.
        const uint32_t start = resume_id_;
        uint64_t spent = 0;
        resume_id_ = 0;
        if (TickFrom(start, 0, &spent) && start) TickFrom(0, start, &spent);
    }
    // Nothing of this scheduler is touched after the wait: a message it dispatches may end the session.
    synchronous_block_wait();
}

RequestScheduler::Requests::iterator ChainRequestScheduler::Remove(Requests::iterator position) {
    auto next = RequestScheduler::Remove(position);
    if (requests_.empty() && subscribed_) {
        chain_delete2(chain_, &ChainRequestScheduler::OnChain, this, nullptr);
        subscribed_ = 0;
    }
    return next;
}

void ChainRequestScheduler::Add(PeriodicRequest* request) {
    RequestScheduler::Add(request);
    if (!subscribed_ && chain_insert2(chain_, &ChainRequestScheduler::OnChain, this, nullptr) == APPFRAME_OK)
        subscribed_ = 1;
}

void APPFRAME_CALL ChainRequestScheduler::OnChain(unsigned, void*, void* scheduler, void*) {
    static_cast<ChainRequestScheduler*>(scheduler)->Tick(nullptr);
}

RequestScheduler::Requests::iterator SimFrameRequestScheduler::Remove(Requests::iterator position) {
    SimFrameCallback::instance().Leave(client_of(session_), position->first);
    auto next = RequestScheduler::Remove(position);
    if (requests_.empty() && subscribed_) {
        chain_delete2(kChainEvents, &SimFrameRequestScheduler::OnSimEvent, this, nullptr);
        subscribed_ = 0;
    }
    return next;
}

void SimFrameRequestScheduler::Add(PeriodicRequest* request) {
    RequestScheduler::Add(request);
    if (!subscribed_ &&
        chain_insert2(kChainEvents, &SimFrameRequestScheduler::OnSimEvent, this, nullptr) == APPFRAME_OK)
        subscribed_ = 1;
    SimFrameCallback::instance().Enter(client_of(session_), request);
}

void APPFRAME_CALL SimFrameRequestScheduler::OnSimEvent(unsigned code, void*, void* scheduler, void*) {
    if (code == kEventFlightUnloaded) static_cast<SimFrameRequestScheduler*>(scheduler)->RemoveAll();
}

RequestScheduler::Requests::iterator OnSetRequestScheduler::Remove(Requests::iterator position) {
    OnSetRequestIndex& index = on_set_index();
    auto area = index.find(position->second->Key());
    if (area != index.end()) {
        auto client = area->second.find(client_of(session_));
        if (client != area->second.end()) {
            client->second.erase(position->first);
            if (client->second.empty()) area->second.erase(client);
        }
        if (area->second.empty()) index.erase(area);
    }
    return RequestScheduler::Remove(position);
}

void OnSetRequestScheduler::Add(PeriodicRequest* request) {
    RequestScheduler::Add(request);
    on_set_index()[request->Key()][client_of(session_)][request->request_id] = request;
}

void OnSetRequestScheduler::Tick(const void* area) {
    if (!area) {
        TickRequests();
        return;
    }
    on_set_requests_tick(area);
}

void on_set_requests_tick(const void* area) {
    std::vector<std::pair<int32_t, uint32_t>> pairs;
    {
        const OnSetRequestIndex& index = on_set_index();
        auto found = index.find(area);
        if (found == index.end()) return;
        for (const auto& [client, requests] : found->second)
            for (const auto& entry : requests) pairs.emplace_back(client, entry.first);
    }
    const DatumWalk walk;  // the requests of this write, of every session
    for (const auto& [client, request_id] : pairs) {
        // Each turn's wait may have changed everything: look the pair up again.
        ClientRequests* state = client_requests_find(client);
        RequestScheduler* scheduler = state ? state->registry.Scheduler(PERIOD_ON_SET) : nullptr;
        if (!scheduler || !scheduler->Holds(request_id)) continue;
        PeriodicRequest* request = state->registry.Find(request_id);
        if (!request || request->Key() != area) continue;
        {
            EngineBusy busy;
            request->Tick();
            if (scheduler->Holds(request_id) && request->Finished()) scheduler->Remove(request_id);
        }
        synchronous_block_wait();
    }
}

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
