// The frame chain's split into phases: each stretch of a frame is charged to the one phase the thread was in,
// nested phases never twice, and only the walks' sends count as answers.
#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>

#include "velalink/services/requests/walk_phases.hxx"

namespace {

using namespace velalink;

// Keeps the thread busy at least that long (a busy machine only adds to it).
void spin_us(LONGLONG us) {
    LARGE_INTEGER frequency, start, now;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    do QueryPerformanceCounter(&now);
    while ((now.QuadPart - start.QuadPart) * 1000000 < us * frequency.QuadPart);
}

struct Timing {
    Timing() { walk_phases_enable(true); }
    ~Timing() { walk_phases_enable(false); }
};

TEST(WalkPhases, EachStretchIsChargedOnceToThePhaseItRanInAndOnlyWalksAnswer) {
    const Timing timing;
    walk_phases_frame(true);
    spin_us(300);  // the chain's own work
    {
        const InPhase walk(PHASE_WALK);
        spin_us(1000);
        for (int i = 0; i < 3; ++i) {  // three answers sent from the walk
            const WalkPhase left = walk_phases_switch(PHASE_SENDS);
            EXPECT_EQ(left, PHASE_WALK);
            walk_phases_answer();
            spin_us(200);
            walk_phases_switch(left);
        }
        const InPhase handing_over(PHASE_HANDOVER);
        spin_us(400);
    }
    {
        const InPhase polling(PHASE_POLLS);
        spin_us(500);
    }
    walk_phases_frame(false);
    walk_phases_answer();  // outside a frame: not counted
    {
        const InPhase walk(PHASE_WALK);  // outside a frame: nothing charged
        spin_us(2000);
    }

    const WalkPhaseMedians m = walk_phases_take();
    ASSERT_EQ(m.frames, 1u);
    EXPECT_EQ(m.answers, 3u);
    EXPECT_GE(m.frame_ns[PHASE_OTHER], 300000u);
    EXPECT_GE(m.frame_ns[PHASE_WALK], 1000000u);
    EXPECT_GE(m.frame_ns[PHASE_SENDS], 600000u);
    EXPECT_GE(m.frame_ns[PHASE_HANDOVER], 400000u);
    EXPECT_GE(m.frame_ns[PHASE_POLLS], 500000u);
    EXPECT_EQ(m.frame_ns[PHASE_SHARES], 0u);
    // The phases add up to the whole chain.
    uint64_t sum = 0;
    for (int phase = 0; phase < PHASE_COUNT; ++phase) sum += m.frame_ns[phase];
    EXPECT_NEAR(double(sum), double(m.frame_ns[PHASE_COUNT]), 20.0);
    // Per answer: a third of each.
    EXPECT_NEAR(double(m.answer_ns[PHASE_SENDS]), m.frame_ns[PHASE_SENDS] / 3.0, 2.0);
    EXPECT_NEAR(double(m.answer_ns[PHASE_COUNT]), m.frame_ns[PHASE_COUNT] / 3.0, 2.0);

    // Taken: the record starts again.
    EXPECT_EQ(walk_phases_take().frames, 0u);
}

TEST(WalkPhases, MediansAreOverFramesAndPerAnswerOnlyOverFramesThatAnswered) {
    const Timing timing;
    const int answers[] = {0, 2, 4, 4, 6};
    for (int n : answers) {
        walk_phases_frame(true);
        const InPhase walk(PHASE_WALK);
        for (int i = 0; i < n; ++i) walk_phases_answer();
        spin_us(100);
        walk_phases_frame(false);
    }
    const WalkPhaseMedians m = walk_phases_take();
    EXPECT_EQ(m.frames, 5u);
    EXPECT_EQ(m.answers, 4u);
    // The frame without answers has no figure per answer: the median of 2, 4, 4 and 6 answers' shares.
    EXPECT_GE(m.answer_ns[PHASE_WALK], 100000u / 6);
    EXPECT_LE(m.answer_ns[PHASE_WALK], m.frame_ns[PHASE_WALK]);
}

TEST(WalkPhases, OffNothingIsKept) {
    walk_phases_enable(false);
    walk_phases_frame(true);
    walk_phases_answer();
    walk_phases_frame(false);
    const WalkPhaseMedians m = walk_phases_take();
    EXPECT_EQ(m.frames, 0u);
    EXPECT_EQ(m.answers, 0u);
}

}  // namespace
