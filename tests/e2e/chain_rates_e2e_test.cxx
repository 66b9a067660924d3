// The host's periodic chains keep their periods on average whatever the frame
// rate: "6Hz" six times a second, "1sec" once a second, "4sec" every four
// seconds. Each is due a period after its last due time, not after the frame
// that ran it (which would round every period up to whole frames). A client
// subscribed to their system events counts them over the wire; the host's own
// count on its frames' clock is held to the due-time rule.
// PACING_CHAIN_SECONDS=60 runs the minute a rate that shows the average (CI runs a few seconds).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "test_support.hxx"
#include "tests/e2e/test_support/e2e_client.hxx"

namespace e2e {
namespace {

using namespace vlwire;

DWORD seconds_a_rate() {
    const char* text = std::getenv("PACING_CHAIN_SECONDS");
    const unsigned long seconds = text ? std::strtoul(text, nullptr, 10) : 0;
    return seconds >= 2 && seconds <= 3600 ? DWORD(seconds) : 8;
}

struct ChainCounts {
    double span_ms = -1;  // from the first frame to the last
    unsigned six = 0, second = 0, four = 0;
    unsigned six_skipped = 0, second_skipped = 0, four_skipped = 0;
};

// The host's "periodic chains over <ms> ms of frames: 6Hz <n> (<k> skipped) 1sec ... 4sec ..." line.
ChainCounts chain_counts(const HostProcess& host) {
    ChainCounts c;
    for (const std::string& line : host.lines())
        if (const size_t at = line.find("periodic chains over "); at != std::string::npos)
            std::sscanf(line.c_str() + at, "periodic chains over %lf ms of frames: 6Hz %u (%u skipped) 1sec %u (%u "
                        "skipped) 4sec %u (%u skipped)", &c.span_ms, &c.six, &c.six_skipped, &c.second,
                        &c.second_skipped, &c.four, &c.four_skipped);
    return c;
}

TEST(EndToEndChainRates, SixHertzOneSecondAndFourSecondsKeepTheirPeriodsAtEveryFrameRate) {
    stop_shared_host();  // one host in the prefix at a time
    const DWORD seconds = seconds_a_rate();
    for (unsigned fps : {30u, 60u, 120u}) {
        SCOPED_TRACE(std::to_string(fps) + " frames a second");
        HostProcess host;
        ASSERT_TRUE(host.start(test_support::bin_dir() + "host.exe", "-FPS:" + std::to_string(fps), nullptr))
            << host.error();
        if (!host.wait_ready(180000)) {
            std::string said;  // a host that ended at once says why (its Initialize result, a refusal)
            for (const std::string& line : host.lines()) said += "\n    " + line;
            FAIL() << "the host ended (exit code " << host.exit_code() << ") or did not serve; it said:" << said;
        }
        std::string error;
        auto connection = connect_tcp(AF_INET, host.port_v4(), &error);
        ASSERT_TRUE(connection) << error;
        ASSERT_TRUE(connection->write(open_request(1, "chain rates")));
        auto open = connection->read(kReplyWaitMs);
        ASSERT_TRUE(open && open->id() == kReplyOpen);
        ASSERT_TRUE(connection->write(subscribe_to_system_event(2, 6, "6Hz")));
        ASSERT_TRUE(connection->write(subscribe_to_system_event(3, 1, "1sec")));
        // The events in the order the host sent them: the 6Hz events between the first and the last 1sec event
        // seen are what the host's frames ran in those whole seconds of its own clock. The client's clock only
        // says when to stop reading (a busy machine delays the events' arrival by what it likes).
        LARGE_INTEGER frequency, first{}, last{};
        QueryPerformanceFrequency(&frequency);
        unsigned six = 0, second = 0, six_at_first_second = 0, six_at_last_second = 0;
        const DWORD start = GetTickCount();
        while (GetTickCount() - start < seconds * 1000) {
            auto m = connection->read(kReplyWaitMs);
            ASSERT_TRUE(m) << "the events stopped after " << six << " of 6Hz";
            ASSERT_NE(m->id(), uint32_t(kReplyException));
            if (m->id() != kReplyEvent) continue;
            if (m->u32(16) == 1) {
                if (second++ == 0) six_at_first_second = six;
                six_at_last_second = six;
            }
            if (m->u32(16) != 6) continue;
            QueryPerformanceCounter(six++ == 0 ? &first : &last);
        }
        ASSERT_GE(six, 10u);
        ASSERT_GE(second, 2u) << "fewer than two 1sec events in " << seconds << " s";
        const double seen_seconds = double(last.QuadPart - first.QuadPart) / double(frequency.QuadPart);
        const unsigned bracket_seconds = second - 1, bracket_six = six_at_last_second - six_at_first_second;
        std::printf("    %u fps: %u events of 6Hz in %.3f s on this side's clock (%.3f a second), %u of 1sec; "
                    "%u of 6Hz in the %u s between the first and the last 1sec\n",
                    fps, six, seen_seconds, (six - 1) / seen_seconds, second, bracket_six, bracket_seconds);
        connection.reset();
        EXPECT_EQ(host.stop(), 0u);

        // The host ran every chain once for each due time its frames passed: a due time a period after the
        // last one; a frame late by more than a period skips (and counts) the ones it missed.
        const ChainCounts c = chain_counts(host);
        ASSERT_GT(c.span_ms, 0) << "the host printed no counts of its periodic chains";
        std::printf("    %u fps: %.1f ms of frames: 6Hz %u (%u skipped), 1sec %u (%u), 4sec %u (%u)\n", fps,
                    c.span_ms, c.six, c.six_skipped, c.second, c.second_skipped, c.four, c.four_skipped);
        EXPECT_EQ(c.six + c.six_skipped, unsigned(std::floor(c.span_ms * 6 / 1000)));
        EXPECT_EQ(c.second + c.second_skipped, unsigned(std::floor(c.span_ms / 1000)));
        EXPECT_EQ(c.four + c.four_skipped, unsigned(std::floor(c.span_ms / 4000)));
        EXPECT_LE(c.six_skipped, c.six / 10) << "frames more than a sixth of a second late, again and again";
        // Six 6Hz events reached this side for each second of the host's between two 1sec events (a due time of
        // 6Hz falls on each due time of 1sec, and 6Hz runs first in a frame): no fewer than the host's skips
        // account for, and no more than the seconds the host's skips of 1sec hid (one either way for the
        // rounding of the periods' sums).
        EXPECT_GE(bracket_six + c.six_skipped + 1, 6 * bracket_seconds);
        EXPECT_LE(bracket_six, 6 * (bracket_seconds + c.second_skipped) + 1);
    }
}

}  // namespace
}  // namespace e2e
