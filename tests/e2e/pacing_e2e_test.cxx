// The host's frame pacing seen from outside: with -FPS:<n> it runs at most n
// frames a second, and a client's requests are answered between frames, as
// soon as they arrive, not at the next frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "test_support.hxx"
#include "tests/e2e/test_support/e2e_client.hxx"

namespace e2e {
namespace {

using namespace vlwire;

// The frames and milliseconds of the host's "main loop ended after <n> frames in <ms> ms".
bool frames_and_time(const HostProcess& host, unsigned long* frames, unsigned long* ms) {
    for (const std::string& line : host.lines())
        if (const size_t at = line.find("main loop ended after "); at != std::string::npos) {
            char* end = nullptr;
            *frames = std::strtoul(line.c_str() + at + 22, &end, 10);
            return std::sscanf(end, " frames in %lu ms", ms) == 1;
        }
    return false;
}

// The server's time from a Test request's receipt to its answer, in milliseconds, for 16 requests in a row.
std::vector<double> answer_times(Connection& connection, uint32_t& send_id) {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    std::vector<double> times;
    for (int i = 0; i < 16; ++i) {
        if (!connection.write(test_request(++send_id, 7))) break;
        std::optional<Message> echo;
        while ((echo = connection.read(kReplyWaitMs)) && echo->id() != kReplyTestEcho) {
        }
        if (!echo) break;
        times.push_back(double(echo->u64(40) - echo->u64(32)) * 1000.0 / double(frequency.QuadPart));
    }
    return times;
}

TEST(EndToEndPacing, FramesKeepTheirRateAndRequestsAreAnsweredBetweenThem) {
    stop_shared_host();  // one host in the prefix at a time: they would publish their ports in one place
    HostProcess host;
    ASSERT_TRUE(host.start(test_support::bin_dir() + "host.exe", "-FPS:5", stdout, "    paced| ")) << host.error();
    ASSERT_TRUE(host.wait_ready(180000));
    EXPECT_TRUE(host.wait_for_line("host: at most 5 frames a second", 10000));
    std::string error;
    // A frame every 200 ms: a request held to the next frame would wait 100 ms on average.
    for (bool pipe : {false, true}) {
        auto connection = pipe ? connect_pipe(kDefaultPipe, 5000, &error) : connect_tcp(AF_INET, host.port_v4(), &error);
        ASSERT_TRUE(connection) << error;
        uint32_t send_id = 0;
        ASSERT_TRUE(connection->write(open_request(++send_id, "pacing test")));
        auto open = connection->read(kReplyWaitMs);
        ASSERT_TRUE(open && open->id() == kReplyOpen);
        std::vector<double> times = answer_times(*connection, send_id);
        ASSERT_EQ(times.size(), 16u) << connection->describe();
        std::sort(times.begin(), times.end());
        EXPECT_LT(times[8], 40.0) << connection->describe() << ": the median time from receipt to answer, in ms";
        if (pipe) continue;
        // Data of every visual frame comes at the paced rate: six answers span at least five frames.
        ASSERT_TRUE(connection->write(add_to_data_definition(++send_id, 1, "PLANE ALTITUDE", "feet", kFloat64)));
        ASSERT_TRUE(connection->write(request_data_on_sim_object(++send_id, 1, 1, kUserObject, kVisualFrame)));
        for (int answers = 0; answers < 6;) {
            auto m = connection->read(kReplyWaitMs);
            ASSERT_TRUE(m) << "visual-frame data stopped after " << answers << " answers";
            ASSERT_NE(m->id(), uint32_t(kReplyException));
            answers += m->id() == kReplyObjectData;
        }
    }
    EXPECT_EQ(host.stop(), 0u);
    unsigned long frames = 0, ms = 0;
    ASSERT_TRUE(frames_and_time(host, &frames, &ms));
    EXPECT_GE(ms, 900u) << "six frames' data came sooner than five frames' time";
    EXPECT_LE(frames, ms * 5 / 1000 + 2) << frames << " frames in " << ms << " ms";
}

// The hand-over events the host's main thread was posted ("... events (<n> VelaLink hand-overs)").
bool hand_overs(const HostProcess& host, unsigned long* count) {
    for (const std::string& line : host.lines())
        if (const size_t at = line.find(" events ("); at != std::string::npos && line.find("main loop ended") != std::string::npos)
            return std::sscanf(line.c_str() + at, " events (%lu VelaLink hand-overs)", count) == 1;
    return false;
}

// One host's run of pairs of requests two milliseconds apart: the wake-ups its main thread was posted.
// The second of a pair comes within the look after the first's input, which takes it: the first comes
// after a pause, when every look has ended, and posts. Both of a pair are sent before either is answered,
// so that how long an answer takes to come back changes nothing.
void run_pairs(unsigned pairs, unsigned long* posted) {
    HostProcess host;
    ASSERT_TRUE(host.start(test_support::bin_dir() + "host.exe", "", stdout, "    paced| ")) << host.error();
    ASSERT_TRUE(host.wait_ready(180000));
    std::string error;
    auto connection = connect_tcp(AF_INET, host.port_v4(), &error);
    ASSERT_TRUE(connection) << error;
    uint32_t send_id = 0;
    ASSERT_TRUE(connection->write(open_request(++send_id, "look test")));
    auto open = connection->read(kReplyWaitMs);
    ASSERT_TRUE(open && open->id() == kReplyOpen);
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    auto wait_ms = [&](LONGLONG ms) {
        LARGE_INTEGER now;
        QueryPerformanceCounter(&now);
        const LONGLONG until = now.QuadPart + frequency.QuadPart * ms / 1000;
        do QueryPerformanceCounter(&now);
        while (now.QuadPart < until);
    };
    for (unsigned i = 0; i < pairs; ++i) {
        wait_ms(10);  // every look has ended
        ASSERT_TRUE(connection->write(test_request(++send_id, 7)));
        wait_ms(2);
        ASSERT_TRUE(connection->write(test_request(++send_id, 7)));
        for (int answers = 0; answers < 2;) {
            auto m = connection->read(kReplyWaitMs);
            ASSERT_TRUE(m) << "no answer to pair " << i;
            answers += m->id() == kReplyTestEcho;
        }
    }
    connection->close();
    EXPECT_EQ(host.stop(), 0u);
    ASSERT_TRUE(hand_overs(host, posted));
}

// Requests two milliseconds apart are served by the host's look after input: the second of each pair posts
// the main thread no wake-up. How many seconds are late for their look the machine decides: beside seven
// other test programs 130 to 157 wake-ups were posted for 100 pairs, and a look that ended after its first
// millisecond (no sleep after the turn) gave 175, no look at all 200. So the bound lies between, and a run
// past it is run once more on a fresh host before the test says the look is missing.
TEST(EndToEndPacing, ARequestSoonAfterAnotherIsTakenByTheLookAfterInputWithoutAPostedWakeUp) {
    stop_shared_host();
    constexpr unsigned kPairs = 100, kRuns = 2;
    constexpr unsigned long kMostPosted = 165;
    unsigned long posted = 0;
    for (unsigned run = 0; run < kRuns; ++run) {
        ASSERT_NO_FATAL_FAILURE(run_pairs(kPairs, &posted));
        std::printf("    look: %lu wake-ups posted for %u pairs of requests\n", posted, kPairs);
        ASSERT_GE(posted, kPairs / 2) << "the first of each pair comes after every look, and posts";
        if (posted <= kMostPosted) break;
    }
    EXPECT_LE(posted, kMostPosted) << "the second of each pair posted its wake-up, in " << kRuns << " runs";
}

// The host's "<n> looks for input after input over <ms> ms, <q> looks at the thread's queue in them; <s> slept
// from their start".
struct LookCounts {
    unsigned long looks = 0, queue_looks = 0, slept = 0;
    double ms = 0;
};
bool look_counts(const HostProcess& host, LookCounts* counts) {
    for (const std::string& line : host.lines())
        if (const size_t at = line.find("host: "); at != std::string::npos && line.find("looks for input after input") != std::string::npos)
            return std::sscanf(line.c_str() + at, "host: %lu looks for input after input over %lf ms, %lu looks at the "
                               "thread's queue in them; %lu slept from their start", &counts->looks, &counts->ms,
                               &counts->queue_looks, &counts->slept) == 4;
    return false;
}

// A host of its own (the first in the prefix) with a TCP client whose Open was answered.
std::unique_ptr<Connection> open_host_session(HostProcess& host, const char* name) {
    stop_shared_host();
    if (!host.start(test_support::bin_dir() + "host.exe", "", stdout, "    paced| ") || !host.wait_ready(180000)) {
        ADD_FAILURE() << host.error();
        return nullptr;
    }
    std::string error;
    auto connection = connect_tcp(AF_INET, host.port_v4(), &error);
    if (!connection) {
        ADD_FAILURE() << error;
        return nullptr;
    }
    auto open = connection->write(open_request(1, name)) ? connection->read(kReplyWaitMs) : std::nullopt;
    if (!open || open->id() != kReplyOpen) {
        ADD_FAILURE() << "no Open reply: " << connection->describe();
        return nullptr;
    }
    return connection;
}

// While the host's look after input turns, its looks at the thread's queue (each a wineserver call, in which
// a request that arrives is not seen) come once a millisecond: a client in a quick exchange finds the main
// thread looking at the hand-over, not waiting on the wineserver. Looked at every 50 microseconds, a
// millisecond's turning made twenty of them.
TEST(EndToEndPacing, TheLookAfterInputLooksAtTheThreadsQueueOnceAMillisecond) {
    HostProcess host;
    auto connection = open_host_session(host, "queue look test");
    ASSERT_TRUE(connection);
    uint32_t send_id = 1;
    // Each answer starts a look; a request sent 3 ms after the previous answer finds it over.
    for (int i = 0; i < 200; ++i) {
        ASSERT_TRUE(connection->write(test_request(++send_id, 7)));
        std::optional<Message> echo;
        while ((echo = connection->read(kReplyWaitMs)) && echo->id() != kReplyTestEcho) {
        }
        ASSERT_TRUE(echo) << "no answer to Test " << i;
        if (i % 2) Sleep(3);
    }
    connection->close();
    EXPECT_EQ(host.stop(), 0u);
    LookCounts counts;
    ASSERT_TRUE(look_counts(host, &counts));
    std::printf("    look: %lu looks over %.1f ms, %lu looks at the thread's queue\n", counts.looks, counts.ms,
                counts.queue_looks);
    EXPECT_GE(counts.looks, 100u) << "the answers started no looks";
    // One a millisecond of looking, and one more a look for where a look began within a millisecond of its last.
    EXPECT_LE(double(counts.queue_looks), counts.ms + double(counts.looks))
        << "the look looked at the thread's queue more than once a millisecond";
    // Every echo's way to its write is counted, stage by stage (the wire benchmark's split), the ones a drain
    // left in the slot's queue too.
    unsigned long echoes = 0, stages[9] = {};
    for (const std::string& line : host.lines()) {
        if (const size_t at = line.find("Test echoes written over TCP: "); at != std::string::npos) {
            ASSERT_EQ(std::sscanf(line.c_str() + at,
                                  "Test echoes written over TCP: %lu; answer to hand-over p50 %lu p90 %lu p99 %lu us, "
                                  "to a send thread's take p50 %lu p90 %lu p99 %lu us, the write call p50 %lu p90 %lu p99 %lu",
                                  &echoes, &stages[0], &stages[1], &stages[2], &stages[3], &stages[4], &stages[5],
                                  &stages[6], &stages[7], &stages[8]), 10) << line;
        }
    }
    EXPECT_EQ(echoes, 200u) << "echoes written, of the 200 Tests answered";
    for (int stage = 0; stage < 3; ++stage)
        EXPECT_TRUE(stages[stage * 3] <= stages[stage * 3 + 1] && stages[stage * 3 + 1] <= stages[stage * 3 + 2])
            << "stage " << stage << ": p50 " << stages[stage * 3] << ", p90 " << stages[stage * 3 + 1] << ", p99 "
            << stages[stage * 3 + 2];
    EXPECT_GT(stages[6], 0u) << "a write call takes some time";
}

namespace {
// Holds the test, and the host it starts meanwhile (a child inherits the set), to two of its processors: the
// busy loops then take those two alone, not every processor of a machine whose other tests run beside this one.
struct TwoProcessors {
    DWORD_PTR was = 0;
    TwoProcessors() {
        DWORD_PTR system = 0;
        GetProcessAffinityMask(GetCurrentProcess(), &was, &system);
        DWORD_PTR two = 0;
        for (int i = 0, taken = 0; i < int(sizeof was * 8) && taken < 2; ++i)
            if (was & (DWORD_PTR(1) << i)) two |= DWORD_PTR(1) << i, ++taken;
        SetProcessAffinityMask(GetCurrentProcess(), two);
    }
    ~TwoProcessors() { SetProcessAffinityMask(GetCurrentProcess(), was); }
};

struct BusyLoops {
    volatile LONG stop = 0;
    std::vector<HANDLE> threads;
    static DWORD WINAPI turn(void* context) {
        auto* loops = static_cast<BusyLoops*>(context);
        while (!loops->stop) YieldProcessor();
        return 0;
    }
    // One a processor the process may run on (the host, its child, inherits the set), each held to its own.
    void start() {
        DWORD_PTR mine = 0, system = 0;
        GetProcessAffinityMask(GetCurrentProcess(), &mine, &system);
        for (int i = 0; i < int(sizeof mine * 8); ++i) {
            if (!(mine & (DWORD_PTR(1) << i))) continue;
            HANDLE thread = CreateThread(nullptr, 0, turn, this, CREATE_SUSPENDED, nullptr);
            SetThreadAffinityMask(thread, DWORD_PTR(1) << i);
            ResumeThread(thread);
            threads.push_back(thread);
        }
    }
    ~BusyLoops() {
        InterlockedExchange(&stop, 1);
        for (HANDLE thread : threads) WaitForSingleObject(thread, INFINITE), CloseHandle(thread);
    }
};
}  // namespace

// A second of quick exchanges with the host while a busy loop takes each processor it may use: its looks.
void exchange_beside_busy_loops(LookCounts* counts) {
    HostProcess host;
    auto connection = open_host_session(host, "busy look test");
    ASSERT_TRUE(connection);
    uint32_t send_id = 1;
    {
        BusyLoops loops;
        loops.start();
        ASSERT_FALSE(loops.threads.empty());
        // A second of exchanges: the host reads its processors' idle time every tenth of one.
        const DWORD began = GetTickCount();
        for (int i = 0; i < 100 || GetTickCount() - began < 1000; ++i) {
            ASSERT_TRUE(connection->write(test_request(++send_id, 7)));
            std::optional<Message> echo;
            while ((echo = connection->read(kReplyWaitMs)) && echo->id() != kReplyTestEcho) {
            }
            ASSERT_TRUE(echo) << "no answer to Test " << i;
        }
    }
    connection->close();
    EXPECT_EQ(host.stop(), 0u);
    ASSERT_TRUE(look_counts(host, counts));
    std::printf("    look: %lu looks, %lu of them slept from their start\n", counts->looks, counts->slept);
}

// A look that turns takes a processor from the I/O threads and the clients it waits for: with every processor
// the host may use taken (a busy loop on each), the looks sleep from their start. Four busy programs on six
// processors made the turning look's quick exchanges 2.4 times slower.
TEST(EndToEndPacing, TheLookAfterInputSleepsFromItsStartWhileNoProcessorIsToSpare) {
    const TwoProcessors two;
    // Answers slower than a look's three milliseconds start none: beside other programs on the same two
    // processors a second's exchanges may leave too few looks to judge, and then they go on on a fresh host.
    constexpr unsigned long kFewestLooks = 5;
    LookCounts counts;
    for (int run = 0; run < 3 && counts.looks < kFewestLooks; ++run) {
        LookCounts more;
        ASSERT_NO_FATAL_FAILURE(exchange_beside_busy_loops(&more));
        counts.looks += more.looks, counts.slept += more.slept;
    }
    EXPECT_GE(counts.looks, kFewestLooks);
    EXPECT_GE(counts.slept, counts.looks / 2) << "the looks turned while every processor was taken";
}

// A text request: the display of type 0, shown for the seconds given, answered with events of the event id.
Bytes text_request(uint32_t send_id, uint32_t event_id, float seconds, const std::string& text) {
    return RequestBuilder(0xF0000040, send_id).u32(0).f32(seconds).u32(event_id).u32(uint32_t(text.size() + 1))
        .raw(text.c_str(), text.size() + 1).finish();
}

// The data of the next event (reply 4) with the event id; 0 when none came.
uint32_t event_data(Connection& connection, uint32_t event_id) {
    while (auto m = connection.read(kReplyWaitMs))
        if (m->id() == kReplyEvent && m->u32(16) == event_id) return m->u32(20);
    return 0;
}

// Clients that leave at the same moment (between two frames, as a slow frame rate makes sure) all have their
// sessions ended at the next frame: what they held, here a text on the display, goes with them at once.
TEST(EndToEndPacing, ClientsThatLeaveTogetherAllEndAtTheNextFrame) {
    constexpr uint32_t kDisplayed = 0x10000;
    stop_shared_host();
    HostProcess host;
    ASSERT_TRUE(host.start(test_support::bin_dir() + "host.exe", "-FPS:2", stdout, "    paced| ")) << host.error();
    ASSERT_TRUE(host.wait_ready(180000));
    std::string error;
    auto open = [&](const char* name) {
        auto c = connect_tcp(AF_INET, host.port_v4(), &error);
        EXPECT_TRUE(c) << error;
        if (!c || !c->write(open_request(1, name))) return std::unique_ptr<Connection>();
        auto reply = c->read(kReplyWaitMs);
        EXPECT_TRUE(reply && reply->id() == kReplyOpen) << name;
        return c;
    };
    auto observer = open("observer");
    std::vector<std::unique_ptr<Connection>> leaving;
    for (const char* name : {"idle 1", "idle 2", "idle 3", "idle 4"}) leaving.push_back(open(name));
    auto holder = open("holder");
    ASSERT_TRUE(observer && holder && leaving.back());
    ASSERT_TRUE(holder->write(text_request(2, 50, 60.0f, "held while its client is here")));
    ASSERT_EQ(event_data(*holder, 50), kDisplayed);
    leaving.push_back(std::move(holder));
    for (auto& c : leaving) c->close();
    // Two frames later every close has been seen by a frame's poll.
    ASSERT_TRUE(observer->write(subscribe_to_system_event(2, 8, "Frame")));
    for (int frames = 0; frames < 2;) {
        auto m = observer->read(kReplyWaitMs);
        ASSERT_TRUE(m) << "no frame events";
        frames += m->id() == 7;
    }
    ASSERT_TRUE(observer->write(text_request(3, 60, 1.0f, "the display is free")));
    EXPECT_EQ(event_data(*observer, 60), kDisplayed) << "not shown at once (0x10001: queued behind the text of a client that left)";
    EXPECT_EQ(host.stop(), 0u);
}

TEST(EndToEndPacing, AFrameRateThatIsNotANumberOfZeroToAThousandIsRefused) {
    stop_shared_host();
    for (const char* rate : {"-FPS:fast", "-FPS:", "-FPS:1001", "-FPS:-1", "-FPS:60x"}) {
        HostProcess host;
        ASSERT_TRUE(host.start(test_support::bin_dir() + "host.exe", rate)) << host.error();
        EXPECT_TRUE(host.wait_for_line("host: -FPS wants a number of frames a second from 0", 60000)) << rate;
        EXPECT_EQ(host.stop(), 2u) << rate;
    }
}

}  // namespace
}  // namespace e2e
