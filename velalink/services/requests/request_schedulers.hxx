// The schedulers that tick a session's requests: one per period. Two ride on
// framework chains, one on the simulation scheduler's frame callback, one on
// client-data writes. A scheduler keeps its subscription only while it holds
// requests. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>

#include "appframe/chains.h"
#include "velalink/services/requests/periodic_request.hxx"
#include "velalink/services/requests/walk_hints.hxx"

namespace velalink {

struct ClientDataSnapshot;

class WorkTurn;

constexpr CHAINID kChainFrame = 1;
constexpr CHAINID kChainOneSecond = 3;
constexpr CHAINID kChainEvents = 16;
constexpr unsigned kEventFlightUnloaded = 55;
// All areas' contents kept for on-set answers owed (on_set_area_changing); past it a late answer carries
// the area as it is then.
constexpr size_t kOnSetKeptBytes = 16 * 1024 * 1024;
// The largest answer a periodic request may give: twice the largest data
// definition, it leaves every definition a client may make its periodic
// answers; a request whose one answer could not fit is refused (exception 11).
// What a walk may do is bounded by the time it takes (work_share.hxx).
constexpr uint64_t kSessionAnswerBytesPerFrame = 128 * 1024;

// What a walk reads of its scheduler: its fields and its first hints, the first two of its lines (only a walk
// of several requests reads hints past them).
constexpr size_t kSchedulerWalkBytes = 128;

// The requests of one period of one session, by request id (not owning). A scheduler starts on a cache line, so
// that what its walks read takes no more lines than kSchedulerWalkBytes does.
class alignas(64) RequestScheduler {
public:
    using Requests = std::map<uint32_t, PeriodicRequest*>;

    explicit RequestScheduler(ClientSession* session);
    RequestScheduler(const RequestScheduler&) = delete;
    RequestScheduler& operator=(const RequestScheduler&) = delete;

    // Takes one request out; yields the next position.
    virtual Requests::iterator Remove(Requests::iterator position);
    // Ticks the requests (an on-set scheduler given an area ticks that area's requests of every session).
    virtual void Tick(const void* area);
    virtual ~RequestScheduler();  // each kind empties itself through its own Remove
    virtual void Add(PeriodicRequest* request);
    // The work owed to the scheduler, run when the shares allow (a walk of its requests).
    virtual void RunOwed();

    // Takes the request of that id out; false when the scheduler does not hold it.
    bool Remove(uint32_t request_id);
    void RemoveAll();
    // The session ended: the scheduler leaves its chains, callbacks, indexes and the shares at once, so that
    // none of its requests is walked or answers again; it keeps them (not owning) for Forget, a piece at a time.
    virtual void Detach();
    // Takes the request of that id out and nothing else (a detached scheduler).
    void Forget(uint32_t request_id);
    bool Holds(uint32_t request_id) const { return requests_.count(request_id) != 0; }
    size_t Count() const { return requests_.size(); }
    ClientSession* session() const { return session_; }

    // Ticks the requests in ascending id, from where the last walk stopped and
    // round, within the session's and the total share of the frame interval; a
    // walk the shares do not let start is owed, and runs first when they do. Then
    // runs the synchronous-block wait.
    void TickRequests();
    // The request the next walk starts with (0: the first).
    uint32_t resume_id() const { return resume_id_; }
    // Asks the memory for what the next walk reads, a stage at a time, each reading only what the stage before
    // asked for: 0 the session and the first request's place in the map, 1 the request, 2 what it reads.
    void Prefetch(int stage) const;
    // What its last walk run as owed work read (none yet: count 0), beside the scheduler's own fields, which the
    // shares fetch ahead of its walk anyway.
    WalkHints& walk_hints() { return walk_hints_; }
    const WalkHints& walk_hints() const { return walk_hints_; }

protected:
    // One pass of the walk over [from, to) (to 0: to the end); false when the shares stopped it.
    bool TickFrom(uint32_t from, uint32_t to, WorkTurn& turn);
    // Whether the walk may tick the request now (false: the shares stopped it there, to resume at the id).
    bool MayTick(const PeriodicRequest& request, uint32_t id, WorkTurn& turn);
    // Where the walk goes on after the request of that id answered and changed the requests (or finished).
    Requests::iterator After(uint32_t id);
    // The walk's name in the frame stats.
    const char* WorkName() const;

    Requests requests_;
    ClientSession* session_;
    int32_t client_;  // the session's client number (-1: none), which a session keeps
    uint32_t resume_id_ = 0;
    bool answered_in_walk_ = false;  // the walk under way has answered a request
    uint32_t edits_ = 0;             // raised by every Add and Remove: a position kept across them holds
    // The request when the scheduler holds one alone (most hold one): a walk of it reads no node of the map.
    PeriodicRequest* only_ = nullptr;
    mutable const char* work_name_ = nullptr;  // WorkName's, once its registry holds it
    WalkHints walk_hints_;
};

// Visual-frame (chain 1) and one-second (chain 3) requests.
class ChainRequestScheduler final : public RequestScheduler {
public:
    ChainRequestScheduler(ClientSession* session, CHAINID chain) : RequestScheduler(session), chain_(chain) {}
    ~ChainRequestScheduler() override { RemoveAll(); }
    Requests::iterator Remove(Requests::iterator position) override;
    void Add(PeriodicRequest* request) override;
    void Detach() override;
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
    void Detach() override;
    bool subscribed() const { return subscribed_ != 0; }

    static void APPFRAME_CALL OnSimEvent(unsigned code, void* pointer, void* scheduler, void* unused);

private:
    uint8_t subscribed_ = 0;
};

// Requests answered when a client-data area is written; indexed by area. A
// write is noted and its requests ticked as periodic work is: in order of
// writes, each write's requests in ascending id, resumed where the shares
// stopped it; a request registered after a write is not ticked for it.
class OnSetRequestScheduler final : public RequestScheduler {
public:
    explicit OnSetRequestScheduler(ClientSession* session) : RequestScheduler(session) {}
    ~OnSetRequestScheduler() override;
    Requests::iterator Remove(Requests::iterator position) override;
    void Tick(const void* area) override;
    void Add(PeriodicRequest* request) override;
    void RunOwed() override;
    void Detach() override;

    // The area was written (the write's number): its requests are owed a tick.
    void Note(const void* area, uint64_t write);
    // Writes whose ticks have not all run.
    size_t PendingWrites() const { return pending_.size(); }
    // The number of the earliest write of the area whose ticks have not all run (0: none).
    uint64_t EarliestOwed(const void* area) const;

private:
    // Consecutive writes of one area: its requests are ticked once for each.
    struct PendingWrite {
        const void* area;
        uint64_t first;  // the first write's number
        uint32_t rounds;
    };
    std::deque<PendingWrite> pending_;
    uint32_t rounds_done_ = 0;  // of the first pending write
    uint32_t cursor_ = 0;       // the next request id of the round
    bool cursor_at_end_ = false;
    // An area whose last round found every request of it quiet (client-data requests whose answer could not
    // move) for contents numbered `changes` of `size` bytes, the definitions as `definitions` says: a round for
    // the same contents, nothing edited since, would do nothing but count, and is skipped, up to `most` rounds
    // (until a limited request's last answer is due); the rounds skipped are counted into each request before
    // the next round walks them or the area's requests change. When the requests' last values are a few
    // shared records (`through`: requests first answered from different writes keep theirs while nothing moves),
    // a round for other contents that move nothing of any of them is skipped too.
    static constexpr size_t kMostQuietRecords = 16;
    struct QuietThrough {
        ClientDataSnapshot* records[kMostQuietRecords] = {};
        size_t count = 0;
        bool more = false;  // others besides: none is skipped through them
        void Note(ClientDataSnapshot* record);
    };
    struct QuietRound {
        uint64_t changes;
        int32_t size;
        uint64_t definitions;
        uint64_t most = 0;
        uint64_t skipped = 0;
        QuietThrough through;
    };
    std::map<const void*, QuietRound> quiet_;
    // The area's requests count the rounds skipped since its quiet round, which is forgotten.
    void ForgetQuiet(const void* area);
    uint64_t round_most_ = 0;  // the least rounds a request of the round under way may be skipped
    QuietThrough round_through_;  // the last values its requests hold so far
    // The round under way: none ticked yet, every request it ticked quiet after it, or some not (or an edit came).
    enum Round : uint8_t { kRoundUnticked, kRoundQuiet, kRoundMoved };
    Round round_ = kRoundMoved;
    uint64_t round_definitions_ = 0;  // the definitions' changes as the round began
};

// After a client-data area was written: the on-set requests that listen to it,
// of every session, are owed a tick; as much of it runs at once as the shares
// allow, the rest in later turns. began: the clock when the write began (0: now), from which the run counts.
void on_set_requests_tick(const void* area, int64_t began = 0);
// Writes of client-data areas whose ticks have not all run, over all sessions (tests and diagnostics).
size_t on_set_pending_writes();
// Rounds of sessions' on-set requests skipped, having found them quiet, since the library was loaded
// (diagnostics and tests).
uint64_t on_set_rounds_skipped();
// How many (session, request) pairs listen to the area (diagnostics and tests).
size_t on_set_request_count(const void* area);
// Before a change of the area's bytes (a write, the area growing): while on-set requests still owe its last
// write their answers, the area's contents as that write left them are kept, and those answers read them, so
// that a late answer is the one the write would have had at once (within kOnSetKeptBytes for all areas).
void on_set_area_changing(const void* area);

// Whether the server's frame callback is registered with the simulation scheduler.
bool sim_frame_callback_registered();

}  // namespace velalink
