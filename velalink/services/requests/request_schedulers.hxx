// The schedulers that tick a session's requests: one per period. Two ride on
// framework chains, one on the simulation scheduler's frame callback, one on
// client-data writes. A scheduler keeps its subscription only while it holds
// requests. Main thread only.
#pragma once

#include <cstdint>
#include <map>

#include "appframe/chains.h"
#include "velalink/services/requests/periodic_request.hxx"

namespace velalink {

constexpr CHAINID kChainFrame = 1;
constexpr CHAINID kChainOneSecond = 3;
constexpr CHAINID kChainEvents = 16;
constexpr unsigned kEventFlightUnloaded = 55;
// What one walk of a session's requests of one period (a frame's, a second's)
// may answer, in bytes: past it the walk stops before the next request that is
// due, and the next walk starts there. A session that asks for more sees its
// periods stretch, in order, nothing dropped, and other sessions keep theirs.
// A request whose one answer could never fit is refused (exception 11); twice
// the largest data definition, it leaves every definition a client may make
// its periodic answers.
constexpr uint64_t kSessionAnswerBytesPerFrame = 128 * 1024;

// The requests of one period of one session, by request id (not owning).
class RequestScheduler {
public:
    using Requests = std::map<uint32_t, PeriodicRequest*>;

    explicit RequestScheduler(ClientSession* session) : session_(session) {}
    RequestScheduler(const RequestScheduler&) = delete;
    RequestScheduler& operator=(const RequestScheduler&) = delete;

    // Takes one request out; yields the next position.
    virtual Requests::iterator Remove(Requests::iterator position);
    // Ticks the requests (an on-set scheduler given an area ticks that area's requests of every session).
    virtual void Tick(const void* area);
    virtual ~RequestScheduler() = default;  // each kind empties itself through its own Remove
    virtual void Add(PeriodicRequest* request);

    // Takes the request of that id out; false when the scheduler does not hold it.
    bool Remove(uint32_t request_id);
    void RemoveAll();
    bool Holds(uint32_t request_id) const { return requests_.count(request_id) != 0; }
    size_t Count() const { return requests_.size(); }
    ClientSession* session() const { return session_; }

    // Ticks the requests in ascending id, from where the last walk stopped and
    // round, within kSessionAnswerBytesPerFrame; then runs the synchronous-block wait.
    void TickRequests();
    // The request the next walk starts with (0: the first).
    uint32_t resume_id() const { return resume_id_; }

protected:
    // One pass of the walk over [from, to) (to 0: to the end); false when the budget stopped it.
    bool TickFrom(uint32_t from, uint32_t to, uint64_t* spent);

    Requests requests_;
    ClientSession* session_;
    uint32_t resume_id_ = 0;
};

// Visual-frame (chain 1) and one-second (chain 3) requests.
class ChainRequestScheduler final : public RequestScheduler {
public:
    ChainRequestScheduler(ClientSession* session, CHAINID chain) : RequestScheduler(session), chain_(chain) {}
    ~ChainRequestScheduler() override { RemoveAll(); }
    Requests::iterator Remove(Requests::iterator position) override;
    void Add(PeriodicRequest* request) override;
    bool subscribed() const { return subscribed_ != 0; }

    static void APPFRAME_CALL OnChain(unsigned code, void* pointer, void* scheduler, void* unused);

private:
    uint8_t subscribed_ = 0;
    CHAINID chain_;
};

// Simulation-frame requests: ticked by the server's frame callback, all
// stopped when the flight is unloaded (event 55 of chain 16).
class SimFrameRequestScheduler final : public RequestScheduler {
public:
    explicit SimFrameRequestScheduler(ClientSession* session) : RequestScheduler(session) {}
    ~SimFrameRequestScheduler() override { RemoveAll(); }
    Requests::iterator Remove(Requests::iterator position) override;
    void Add(PeriodicRequest* request) override;
    bool subscribed() const { return subscribed_ != 0; }

    static void APPFRAME_CALL OnSimEvent(unsigned code, void* pointer, void* scheduler, void* unused);

private:
    uint8_t subscribed_ = 0;
};

// Requests answered when a client-data area is written; indexed by area.
class OnSetRequestScheduler final : public RequestScheduler {
public:
    explicit OnSetRequestScheduler(ClientSession* session) : RequestScheduler(session) {}
    ~OnSetRequestScheduler() override { RemoveAll(); }
    Requests::iterator Remove(Requests::iterator position) override;
    void Tick(const void* area) override;
    void Add(PeriodicRequest* request) override;
};

// After a client-data area was written: ticks the on-set requests that listen
// to it, of every session.
void on_set_requests_tick(const void* area);
// How many (session, request) pairs listen to the area (diagnostics and tests).
size_t on_set_request_count(const void* area);

// Whether the server's frame callback is registered with the simulation scheduler.
bool sim_frame_callback_registered();

}  // namespace velalink
