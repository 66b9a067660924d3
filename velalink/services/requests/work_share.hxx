// What the main thread gives the work clients cause through their requests
// (the walks of periodic and on-set requests) in each frame interval. Work is
// charged by the time it took on the performance counter, whatever it sent:
// reading and comparing datums that did not change costs as much as sending
// them. Each session has a share of the interval, and all sessions together a
// total share; the sessions whose work waits are served in the order of the
// work they were given so far (the least first), so a light session is served
// every frame beside heavy ones and none waits without end. Main thread only.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <cstdint>

#include "velalink/services/requests/walk_hints.hxx"
#include "velalink/services/requests/work_clock.hxx"
#include "velalink/transport/handover/frame_shares.hxx"

namespace velalink {

class RequestScheduler;

// The frame interval the shares are of (60 frames a second).
constexpr LONGLONG kWorkIntervalUs = kFrameShareIntervalUs;
// All sessions' walks together in one frame interval.
constexpr LONGLONG kClientWorkShareUs = 5000;
// Of it, what work outside the frame's chains may take (on-set walks run by a
// client-data write), so that the frame's walks always find some left.
constexpr LONGLONG kClientWorkOutsideFrameUs = 3000;
// Of that, what one run of it may take at once (the on-set walks one client-data write starts): a single
// client's write holds the main thread no longer, whatever of the share is left; the rest goes on from the
// frame's chain.
constexpr LONGLONG kOutsideRunUs = 1000;
// One session's walks in one frame interval.
constexpr LONGLONG kSessionWorkShareUs = kSessionFrameShareUs;

// Makes the shares' state (so that it outlives what is made after).
void work_share_init();

// The walks' clock (work_clock.hxx: work_clock_now, work_clock_read) and its ticks in microseconds.
LONGLONG work_ticks_to_us(LONGLONG ticks);

// Held while the frame's chains (or the simulation frame) run work: it may then
// use the whole total, other work only kClientWorkOutsideFrameUs of it. The
// first work of each frame starts a new interval.
class WorkInFrame {
public:
    WorkInFrame();
    ~WorkInFrame();
    WorkInFrame(const WorkInFrame&) = delete;
    WorkInFrame& operator=(const WorkInFrame&) = delete;
};

// One walk of a session's scheduler: started only when the shares allow it; what
// it took is charged to the session when it ends (what: its name in the frame stats).
class WorkTurn {
public:
    WorkTurn(int32_t client, const char* what);
    ~WorkTurn();
    WorkTurn(const WorkTurn&) = delete;
    WorkTurn& operator=(const WorkTurn&) = delete;

    // Whether the shares let the walk start.
    bool started() const { return started_; }
    // Whether the session's or the total share is spent by now (reads the clock).
    bool spent();
    // Whether the total share (rather than the session's) was what ran out.
    bool cut_by_total() const { return cut_by_total_; }

private:
    int32_t client_;
    const char* what_;
    bool frame_ = false;
    bool started_ = false;
    bool cut_by_total_ = false;
    bool cut_ = false;  // spent() said so: the walk stopped before its end
    uint8_t left_ = 0;  // the frame stats' phase the walk interrupted
    LONGLONG began_ = 0;
};

// A scheduler is about to subscribe to a framework chain, or left it: while some
// are (or work is owed), the frame's chain counts the frames, ahead of every walk
// subscribed after it. The walks on the frame's chain itself (frame_chain) are
// then all taken at the count, as owed work, the sessions given least first.
void work_walker(bool subscribed, RequestScheduler* scheduler, bool frame_chain);
// Whether the frame's count took the scheduler's walk of this frame (it is done or owed).
bool work_walk_taken(const RequestScheduler* scheduler);
// Whether it took every walk on the frame's chain this frame: it ran, and no scheduler joined the chain since.
bool work_frame_walks_taken();

// Work owed to a scheduler: it runs when the shares next allow, the schedulers
// of the sessions given least so far first. A scheduler is entered at most once.
void work_owed(RequestScheduler* scheduler);
// Takes a scheduler out of the owed work.
void work_forget(RequestScheduler* scheduler);
// A scheduler was made, or goes (its owed work with it); whether it still lives.
void work_scheduler_made(const RequestScheduler* scheduler);
void work_scheduler_gone(RequestScheduler* scheduler);
bool work_scheduler_alive(const RequestScheduler* scheduler);
// Runs owed work while the shares allow (frame: from the frame's chains). Not re-entered. Outside the frame's
// chains the run's whole time counts against kClientWorkOutsideFrameUs, from `began` (the clock when the work
// that runs it began, so that what it did first counts too; 0: the run's own start) to its end, and the run
// stops once kOutsideRunUs passed since `began`.
void work_run_owed(bool frame, LONGLONG began = 0);
// A request of the client took that long on the main thread (its dispatch, outside every walk): charged to
// the session's own share, so that its walks of the interval wait when its requests spent it. Not to the
// total: the hand-over's drain bounds requests by the main loop's turn and the frame's due time.
void work_charge_request(int32_t client, LONGLONG ticks);
// Something that may take long ran since the last walk ended (a synchronous block's wait): the owed work
// reads the clock again before the next walk.
void work_clock_stale();
// Forgets a client's account (its session ended).
void work_client_ended(int32_t client);
// While set, no share stops a walk or keeps one waiting: every walk runs whole in the turn that starts it,
// whatever the clock says (its time is still charged). For a caller that compares what the walks answer
// rather than when (a test of what the engine sends, on a machine that may hold its thread up past a share).
void work_shares_unbounded(bool unbounded);

}  // namespace velalink
