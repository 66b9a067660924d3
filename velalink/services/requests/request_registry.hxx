// A session's periodic requests: the registry that owns them and hands each to
// the scheduler of its period, and the rest of the client's request state (the
// synchronous block). Kept by client number; main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "platform/containers/growable_array.hxx"
#include "velalink/services/requests/periodic_request.hxx"
#include "velalink/services/requests/request_schedulers.hxx"
#include "velalink/transport/connections/reply_pool.hxx"

namespace velalink {

// The periodic requests a session may have registered at once (exception 11 past it).
constexpr size_t kMaxSessionRequests = 1000;
// The same of all sessions together.
constexpr size_t kMaxRequestsOfAllClients = 32768;
// The bytes all a session's changed-only requests may keep of their last answers.
constexpr size_t kMaxSessionLastValues = 4 * 1024 * 1024;

class RequestRegistry {
public:
    explicit RequestRegistry(ClientSession* session);
    ~RequestRegistry();
    RequestRegistry(const RequestRegistry&) = delete;
    RequestRegistry& operator=(const RequestRegistry&) = delete;

    // The only way into the engine: takes ownership of request (null: nothing).
    // A request of the same id is replaced; period 0 only stops it; period once
    // is answered at once and deleted.
    void Add(PeriodicRequest* request);
    // Takes every request out of its scheduler and deletes them all.
    void Clear();
    // The session ended: no request of it is walked or answers again (Detach of every scheduler).
    void Detach();
    // Deletes up to `most` requests of a detached registry; whether some are left.
    bool LetGo(size_t most);
    // Stops and deletes the registered request of that id, if any (a once-answered request of the id replaces it).
    void Replace(uint32_t request_id);

    // The registered request of that id (also one that has finished), or null.
    PeriodicRequest* Find(uint32_t request_id) const;
    size_t Count() const { return requests_.size(); }
    // The scheduler of a period (2, 3, 4 or 0x10000), or null.
    RequestScheduler* Scheduler(uint32_t period) const;

private:
    // Removes and deletes a registered request of the same id; false (and the
    // new request refused) when there is none and the new period is 0.
    bool RemoveExisting(PeriodicRequest* request);
    // Whether one more request may be registered; finished ones are dropped to make room.
    bool Room();

    std::map<uint32_t, PeriodicRequest*> requests_;
    // The periods' schedulers, in the allocation of the session's request state rather than four of their own
    // (a const registry still hands them out to be ticked, as it did when it held pointers).
    mutable ChainRequestScheduler second_;
    mutable ChainRequestScheduler visual_frame_;
    mutable SimFrameRequestScheduler sim_frame_;
    mutable OnSetRequestScheduler on_set_;
};

// What the request family keeps of one client.
struct ClientRequests {
    explicit ClientRequests(ClientSession* session_) : session(session_), registry(session_) {}
    ~ClientRequests() { reply_pool_close(reply_pool); }  // its blocks still queued go when written
    ClientRequests(const ClientRequests&) = delete;
    ClientRequests& operator=(const ClientRequests&) = delete;
    // The blocks its periodic answers are built in, made on first use (null without memory).
    ReplyPool* pool() {
        if (!reply_pool) reply_pool = reply_pool_make();
        return reply_pool;
    }
    ClientSession* session;
    RequestRegistry registry;
    // The synchronous block: entered blocks, when the block times out
    // (performance counter) and the timeout of the next blocks in seconds.
    int32_t block_count = 0;
    uint64_t deadline = 0;
    double timeout = 0.1;
    size_t last_values_bytes = 0;  // held by the changed-only requests' copies of their last answers
    // The answers of its searches by type not sent yet (object_search.hxx); made on first use.
    std::unique_ptr<RequestScheduler> searches;
    ReplyPool* reply_pool = nullptr;
};

// The client's state, made on first use.
ClientRequests& client_requests(ClientSession* session);
RequestRegistry& request_registry(ClientSession* session);
// The periodic requests registered in every session's registry, those of ended sessions still leaving too.
size_t requests_of_all_clients();
// The state of a client number, or null.
ClientRequests* client_requests_find(int32_t client_number);
// Requests of an ended session deleted in one piece: closing a session of 500 on-set requests held the main
// thread for 5 to 9 ms when they all went at once.
constexpr size_t kRequestsLeavingAPiece = 32;
// Forgets the client: leaves any block and stops every request of it at once; the requests and the state are
// freed a piece at a time (leaving_work.hxx).
void client_requests_end(int32_t client_number);

// Sizes a changed-only request's copy of its last answer (0 frees it) within the session's
// kMaxSessionLastValues; false, and nothing changes, when the copy would pass it.
bool last_values_resize(const ClientSession* session, platform::GrowableArray<uint8_t>& values, int count);
// Frees the copy and gives its bytes back to the session (the request goes).
void last_values_free(const ClientSession* session, platform::GrowableArray<uint8_t>& values);
// The same for a copy kept otherwise: its bytes counted from `held` to `count`; false, and nothing changes, when
// a larger count would pass the session's kMaxSessionLastValues. What is kept is bounded over all sessions by
// the bytes really held (kMaxKeptBytesOfAllClients, kMaxClientDataKeptBytes), since requests share them.
bool last_values_recount(const ClientSession* session, size_t held, size_t count);

}  // namespace velalink
