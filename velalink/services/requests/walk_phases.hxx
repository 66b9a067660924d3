// Where the main thread's time in a frame's chain goes, for the host's frame
// stats: while timing is on, each run of the frame chain is split into phases
// (the walks' own work, the shares' ordering of them, the sends into the
// gathering, the hand-overs to the send threads, the connection polls, the
// rest) and the answers the walks made are counted. Time is charged to one
// phase at a time: entering a phase charges what passed to the one it
// interrupts, so nested phases never count twice. The clock is the time-stamp
// counter (a few ns a reading, no system call); a phase is entered once a walk,
// a send once an answer. Off, every entry point is one test of a flag. Main
// thread only.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velalink {

enum WalkPhase : uint8_t {
    PHASE_OTHER = 0,  // what the frame chain runs besides the phases below
    PHASE_WALK,       // the schedulers' walks: requests, reading and copying datums, changed-only compares
    PHASE_SHARES,     // the shares' run of the walks owed (ordering, accounts), outside the walks themselves
    PHASE_SENDS,      // the sends of the walks' answers into the gathering
    PHASE_HANDOVER,   // the hand-overs of what was gathered to the send threads
    PHASE_POLLS,      // the connection checks, close polls and in-process pumps of the frame chain
    PHASE_COUNT
};

// Frames kept between two takes (the host takes once a second); past it a frame is not kept.
constexpr size_t kWalkPhasesMostFrames = 4096;

extern bool g_walk_phases_on;

void walk_phases_enable(bool on);
// A run of the frame chain begins or ends (the outermost run only).
void walk_phases_frame(bool begin);
// The phase the main thread is in from now on; yields the one it left.
WalkPhase walk_phases_switch(WalkPhase phase);
// The same at a time-stamp counter reading the caller just took.
WalkPhase walk_phases_switch_at(WalkPhase phase, uint64_t stamp);
// One answer made by a walk (counted while a frame runs).
void walk_phases_answer();

// The medians since the last take, over the frames kept: per frame (ns), per answer (ns, over the frames that
// answered), for the whole chain (index PHASE_COUNT) and each phase; and the median answers a frame.
struct WalkPhaseMedians {
    uint32_t frames = 0;
    uint32_t answers = 0;
    uint32_t frame_ns[PHASE_COUNT + 1] = {};
    uint32_t answer_ns[PHASE_COUNT + 1] = {};
};
WalkPhaseMedians walk_phases_take();

// A phase for the lifetime of the object (nothing while timing is off).
class InPhase {
public:
    explicit InPhase(WalkPhase phase) {
        if (g_walk_phases_on) on_ = true, left_ = walk_phases_switch(phase);
    }
    ~InPhase() {
        if (on_) walk_phases_switch(left_);
    }
    InPhase(const InPhase&) = delete;
    InPhase& operator=(const InPhase&) = delete;

private:
    bool on_ = false;
    WalkPhase left_ = PHASE_OTHER;
};

}  // namespace velalink
