// A client's longest time between two writes and where it went: the host's frame stats put it beside the
// platform's floor, so its parts must add up and a client's own pause must not count.
#include <gtest/gtest.h>

#include "platform/threads/main_turn.hxx"
#include "velalink/transport/connections/write_stats.hxx"

namespace {

using velalink::WriteGap;
using velalink::WriteMark;
using velalink::write_stats_gap;
using velalink::write_stats_take_gap;

LONGLONG ms(double value) { return static_cast<LONGLONG>(value * platform::performance_counter_frequency() / 1000); }

TEST(WriteStatsTest, TheLongestGapKeepsItsPartsAndTheWritesMadeMeanwhile) {
    write_stats_take_gap();
    const LONGLONG t = ms(100000);
    WriteMark a, b;
    write_stats_gap(a, 1, t, 0, 0);  // a first write: no gap yet
    EXPECT_EQ(write_stats_take_gap().gap_us, 0u);
    write_stats_gap(b, 1, t, 0, 0);
    // a's next write: due 5 ms after its last, taken 30 ms later, written 2 ms after that; b wrote twice meanwhile.
    write_stats_gap(b, 1, t + ms(10), t + ms(4), t + ms(6));
    write_stats_gap(b, 1, t + ms(20), t + ms(12), t + ms(15));
    write_stats_gap(a, 1, t + ms(37), t + ms(5), t + ms(35));
    const WriteGap gap = write_stats_take_gap();
    EXPECT_EQ(gap.gap_us, 37000u);
    EXPECT_EQ(gap.writes_between, 4u) << "b's two, b's first write, and a's own";
    EXPECT_EQ(gap.idle_us, 5000u);
    EXPECT_EQ(gap.waited_us, 30000u);
    EXPECT_EQ(gap.thread_us, 2000u);
    EXPECT_EQ(gap.completion_us, 0u);
    EXPECT_EQ(write_stats_take_gap().gap_us, 0u) << "each take starts again";
}

TEST(WriteStatsTest, GapsOfAPauseANewClientOrACompletionAreToldApart) {
    const LONGLONG t = ms(200000);
    struct Case {
        const char* what;
        DWORD generation;  // of the second write (the first is 1)
        LONGLONG handed, taken;  // after the first write, 0: none
        DWORD gap_us, waited_us, completion_us;
    };
    const Case cases[] = {
        {"handed over while the last write went: no idle", 1, ms(-1), ms(8), 50000, 8000, 0},
        {"after a completion: the whole gap", 1, 0, 0, 50000, 0, 50000},
        {"the client paused 30 ms: not counted", 1, ms(30), ms(31), 0, 0, 0},
        {"the slot's next client", 2, ms(1), ms(2), 0, 0, 0},
    };
    for (const Case& c : cases) {
        write_stats_take_gap();
        WriteMark mark;
        write_stats_gap(mark, 1, t, 0, 0);
        write_stats_gap(mark, c.generation, t + ms(50), c.handed ? t + c.handed : 0, c.taken ? t + c.taken : 0);
        const WriteGap gap = write_stats_take_gap();
        EXPECT_EQ(gap.gap_us, c.gap_us) << c.what;
        EXPECT_EQ(gap.waited_us, c.waited_us) << c.what;
        EXPECT_EQ(gap.completion_us, c.completion_us) << c.what;
    }
}

}  // namespace
