#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "appframe/memory.h"
#include "standins/simscheduler/velalink_control.h"
#include "test_support/requests_fixture.hxx"
#include "velalink/services/requests/synchronous_block.hxx"
#include "velalink/services/requests/work_share.hxx"
#include "velalink/services/sysevents/system_events.hxx"

namespace {

using namespace velalink;
using requests_test::RequestsTest;
using requests_test::Message;
using requests_test::g;
using requests_test::Sent;

constexpr uint32_t kRequestSynchronousBlock = 0xF000005E;
constexpr uint32_t kSynchronousUnblock = 0xF000005F;
constexpr uint32_t kSetSynchronousTimeout = 0xF0000060;

// A request that records the tick at which it was answered.
class CountingRequest final : public PeriodicRequest {
public:
    CountingRequest(ClientSession* session, uint32_t id, uint32_t period, uint32_t origin, uint32_t interval,
                    uint32_t limit, std::vector<int>* answers, const int* tick, const void* area = nullptr)
        : PeriodicRequest(session, id, period, 0, origin, interval, limit), answers_(answers), tick_(tick),
          area_(area) {}
    ~CountingRequest() override { ++deleted; }
    void Evaluate() override { answers_->push_back(*tick_); }
    const void* Key() const override { return area_; }
    static inline int deleted = 0;

private:
    std::vector<int>* answers_;
    const int* tick_;
    const void* area_;
};

Message block_request(uint32_t send_id, uint32_t request_id, uint32_t period, uint32_t flags, uint32_t origin,
                      uint32_t interval, uint32_t limit) {
    Message m(40, requests_test::kVersion, kRequestSynchronousBlock, send_id);
    m.put(16, request_id).put(20, period).put(24, flags).put(28, origin).put(32, interval).put(36, limit);
    return m;
}
Message unblock(uint32_t send_id) { return Message(16, requests_test::kVersion, kSynchronousUnblock, send_id); }
Message timeout(uint32_t send_id, float seconds) {
    return Message(20, requests_test::kVersion, kSetSynchronousTimeout, send_id).put(16, seconds);
}

double seconds_since(const LARGE_INTEGER& start) {
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return double(now.QuadPart - start.QuadPart) / double(frequency.QuadPart);
}

TEST_F(RequestsTest, OriginIntervalAndLimitChooseTheAnsweringTicks) {
    struct Case {
        uint32_t origin, interval, limit;
        std::vector<int> answered;  // ticks 1 to 10
    };
    const Case cases[] = {
        {2, 3, 2, {3, 6}},
        {0, 0, 3, {1, 2, 3}},
        {0, 1, 3, {1, 2, 3}},
        {0, 1, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {1, 4, 0, {2, 6, 10}},
        {9, 0, 5, {10}},
    };
    ClientSession* session = open(1, 1);
    RequestRegistry& registry = request_registry(session);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "origin " << c.origin << " interval " << c.interval << " limit " << c.limit);
        std::vector<int> answers;
        int tick = 0;
        registry.Add(new CountingRequest(session, 7, PERIOD_VISUAL_FRAME, c.origin, c.interval, c.limit, &answers,
                                         &tick));
        for (tick = 1; tick <= 10; ++tick) chain_execute(kChainFrame, 0, nullptr);
        EXPECT_EQ(c.answered, answers);
        // A limited request leaves its scheduler after its last answer but stays registered.
        EXPECT_EQ(c.limit == 0 || c.answered.size() < c.limit, registry.Scheduler(PERIOD_VISUAL_FRAME)->Holds(7));
        EXPECT_NE(nullptr, registry.Find(7));
        registry.Add(new CountingRequest(session, 7, PERIOD_NEVER, 0, 0, 0, &answers, &tick));
    }
    EXPECT_EQ(0u, registry.Count());
    EXPECT_TRUE(exceptions(1).empty());
}

// A request whose every answer takes `us` microseconds of the main thread on the
// clock the engine reads (as reading and comparing many datums does), sending nothing.
class CostlyRequest final : public PeriodicRequest {
public:
    CostlyRequest(ClientSession* session, uint32_t id, LONGLONG us, std::vector<uint32_t>* answered,
                  uint32_t period = PERIOD_VISUAL_FRAME, const void* area = nullptr)
        : PeriodicRequest(session, id, period, 0, 0, 0, 0), us_(us), answered_(answered), area_(area) {}
    void Evaluate() override {
        const LONGLONG until = work_clock_now() + us_ * frequency() / 1000000;
        while (work_clock_now() < until) {
        }
        answered_->push_back(request_id);
    }
    const void* Key() const override { return area_; }
    static LONGLONG frequency() {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f.QuadPart;
    }

private:
    LONGLONG us_;
    std::vector<uint32_t>* answered_;
    const void* area_;
};

// One frame of the host: the frame chain, then the rest of a frame interval (the
// shares are of an interval; the machine may be slower, never faster).
void frame_interval() {
    chain_execute(kChainFrame, 0, nullptr);
    Sleep(DWORD(kWorkIntervalUs / 1000 + 1));
}

// Whether the ids come in ascending turn, each walk going on where the last stopped.
bool in_turn(const std::vector<uint32_t>& ids, uint32_t first, uint32_t last) {
    for (size_t i = 0; i < ids.size(); ++i)
        if (ids[i] != first + uint32_t(i % (last - first + 1))) return false;
    return true;
}

// A session whose walk costs more than its share of a frame interval gets its
// answers in turn, in order, over the next frames, whatever it sends; another
// session is answered every frame meanwhile; a request whose one answer could
// never fit in a frame's answers is refused.
TEST_F(RequestsTest, ASessionsWalkStaysWithinItsShareOfTheFrameAndTheRestComesInTurn) {
    ClientSession* heavy = open(1, 1);
    ClientSession* light = open(2, 2);
    std::vector<uint32_t> heavy_answers, light_answers;
    constexpr LONGLONG kCost = kSessionWorkShareUs * 2 / 5;
    for (uint32_t id = 1; id <= 4; ++id) request_registry(heavy).Add(new CostlyRequest(heavy, id, kCost, &heavy_answers));
    request_registry(light).Add(new CostlyRequest(light, 9, 1, &light_answers));
    Sleep(DWORD(kWorkIntervalUs / 1000 + 1));
    std::vector<size_t> per_frame;
    for (int frame = 0; frame < 8; ++frame) {
        const size_t before = heavy_answers.size();
        frame_interval();
        per_frame.push_back(heavy_answers.size() - before);
    }
    // Three answers pass the share (each takes at least its cost on the clock): a walk stops before the fourth.
    for (size_t n : per_frame) {
        EXPECT_GE(n, 1u);
        EXPECT_LE(n, 3u);
    }
    EXPECT_TRUE(in_turn(heavy_answers, 1, 4)) << testing::PrintToString(heavy_answers);
    EXPECT_GE(light_answers.size(), 7u) << "the light session is answered every frame (once late at most)";
    EXPECT_TRUE(exceptions(1).empty());

    // One answer larger than a frame's answers: refused, nothing registered.
    dispatch_context_set(2, 77);
    const size_t registered = request_registry(light).Count();
    struct Huge final : PeriodicRequest {
        using PeriodicRequest::PeriodicRequest;
        void Evaluate() override {}
        uint64_t AnswerSize() const override { return kSessionAnswerBytesPerFrame + 1; }
    };
    request_registry(light).Add(new Huge(light, 10, PERIOD_VISUAL_FRAME, 0, 0, 0, 0));
    EXPECT_EQ((std::vector<std::string>{"11/-1"}), exceptions(2));
    EXPECT_EQ(registered, request_registry(light).Count());
}

// A session is charged what its requests took however short each was: one whose requests took half a
// microsecond each (charged nothing when the shares counted whole microseconds) has been given more, and
// waits behind the other session in every frame (10 ms more each frame: more than a busy machine holds
// up the other's walks).
TEST_F(RequestsTest, RequestsShorterThanAMicrosecondAreChargedWhatTheyTook) {
    ClientSession* charged = open(1, 1);
    ClientSession* other = open(2, 2);
    std::vector<uint32_t> answers;
    request_registry(charged).Add(new CostlyRequest(charged, 1, 1, &answers));
    request_registry(other).Add(new CostlyRequest(other, 2, 1, &answers));
    const LONGLONG half_us = CostlyRequest::frequency() / 2000000;
    ASSERT_GT(half_us, 0);
    Sleep(DWORD(kWorkIntervalUs / 1000 + 1));
    // A frame whose walks the machine held up past the total share answers one session now, the other with
    // the next frame's: the order is what is judged, in every frame, and both are answered in most.
    std::vector<uint32_t> first_each_frame;
    int both = 0;
    for (int frame = 0; frame < 12; ++frame) {
        for (int request = 0; request < 20000; ++request) work_charge_request(1, half_us);  // 10 ms in all
        answers.clear();
        frame_interval();
        ASSERT_FALSE(answers.empty()) << "frame " << frame;
        ASSERT_LE(answers.size(), 2u) << "frame " << frame;
        both += answers.size() == 2;
        first_each_frame.push_back(answers[0]);
    }
    EXPECT_EQ(std::vector<uint32_t>(12, 2), first_each_frame);
    EXPECT_GE(both, 6) << "frames in which both sessions were answered";
}

// All sessions' walks together stay within the total share of a frame interval;
// the sessions it leaves waiting come first in the next frames (the least served
// first), so none waits without end, and each walk is answered in full in turn.
TEST_F(RequestsTest, TheTotalShareOfAFrameIsRotatedOverTheSessions) {
    constexpr int kSessions = 8;
    // Enough frames that a walk the machine held up (charged what it took) leaves its session only a few turns behind.
    constexpr int kFrames = 32;
    constexpr LONGLONG kCost = kClientWorkShareUs * 3 / 10;  // a walk; three pass the total
    std::vector<std::vector<uint32_t>> answers(kSessions);
    for (int i = 0; i < kSessions; ++i) {
        ClientSession* session = open(i + 1, i + 1);
        request_registry(session).Add(new CostlyRequest(session, 1, kCost, &answers[i]));
    }
    Sleep(DWORD(kWorkIntervalUs / 1000 + 1));
    std::vector<int> served_at(kSessions, -1);
    for (int frame = 0; frame < kFrames; ++frame) {
        std::vector<size_t> before;
        for (const auto& a : answers) before.push_back(a.size());
        frame_interval();
        size_t walks = 0;
        for (int i = 0; i < kSessions; ++i) {
            walks += answers[i].size() - before[i];
            if (answers[i].size() > before[i] && served_at[i] < 0) served_at[i] = frame;
        }
        EXPECT_GE(walks, 1u) << "frame " << frame;
        EXPECT_LE(walks, 4u) << "frame " << frame << ": a walk starts only while the total is not spent";
    }
    for (int i = 0; i < kSessions; ++i) EXPECT_GE(served_at[i], 0) << "session " << i + 1 << " was never served";
    // Walks are rotated: the sessions first in the chain do not keep the share.
    size_t fewest = answers[0].size(), most = answers[0].size();
    for (const auto& a : answers) fewest = std::min(fewest, a.size()), most = std::max(most, a.size());
    std::vector<size_t> counts;
    for (const auto& a : answers) counts.push_back(a.size());
    // Each walk is charged what it took (a walk the machine held up costs its session turns), so the fair part
    // (32 frames x 3 walks / 8 sessions = 12) is only roughly each session's.
    EXPECT_GE(fewest, 2u) << "a session was served once at most: " << testing::PrintToString(counts);
    EXPECT_LE(most, 24u) << testing::PrintToString(counts);
    for (int i = 0; i < kSessions; ++i) request_registry(requests_test::g_sessions[i + 1]).Clear();
    Sleep(DWORD(kWorkIntervalUs / 1000 + 1));
}

// Beside many sessions whose walks take all the total share, a light session is
// answered in every frame (its own walk, or the one owed from the frame before),
// whether its walk comes before theirs on the frame's chain or after.
TEST_F(RequestsTest, ALightSessionIsAnsweredEveryFrameBesideManyHeavyOnes) {
    for (const bool light_first : {true, false}) {
        SCOPED_TRACE(light_first ? "the light session first" : "the light session last");
        constexpr int kHeavy = 24;
        std::vector<std::vector<uint32_t>> heavy(kHeavy);
        std::vector<uint32_t> light;
        int connection = 1;
        auto open_light = [&] {
            ClientSession* session = open(connection, connection);
            ++connection;
            request_registry(session).Add(new CostlyRequest(session, 1, 1, &light));
        };
        if (light_first) open_light();
        for (int i = 0; i < kHeavy; ++i, ++connection) {
            ClientSession* session = open(connection, connection);
            for (uint32_t id = 1; id <= 4; ++id)
                request_registry(session).Add(new CostlyRequest(session, id, kSessionWorkShareUs / 3, &heavy[i]));
        }
        if (!light_first) open_light();
        Sleep(DWORD(kWorkIntervalUs / 1000 + 1));
        frame_interval();  // the first frame: the light session may come after the total is spent
        std::vector<size_t> per_frame;
        for (int frame = 0; frame < 20; ++frame) {
            const size_t before = light.size();
            frame_interval();
            per_frame.push_back(light.size() - before);
        }
        for (size_t n : per_frame) EXPECT_GE(n, 1u) << testing::PrintToString(per_frame);
        size_t served = 0;
        for (const auto& h : heavy) served += !h.empty();
        EXPECT_GT(served, size_t(kHeavy / 2)) << "the heavy sessions are served in turn";
        for (auto& entry : requests_test::g_sessions) {
            request_registry(entry.second).Clear();
            delete entry.second;
        }
        requests_test::g_sessions.clear();
        Sleep(DWORD(kWorkIntervalUs / 1000 + 1));
    }
}

// A write's share outside frames counts from the write: its first tick runs at once unless the write itself
// took the whole share before it (the main thread preempted on a busy machine), when all of them wait.
void expect_a_tick_unless_stalled(const std::vector<uint32_t>& answers, LONGLONG write_us) {
    if (answers.empty()) {
        EXPECT_GE(write_us, kClientWorkOutsideFrameUs) << "no tick at once though the write's share was left";
    }
}

// A client-data write's on-set ticks leave the write: as many run at once as the
// share outside frames allows, the rest from the frames that follow, in order of
// writes and request ids, nothing dropped; a request registered after a write is
// not ticked for it.
TEST_F(RequestsTest, OnSetTicksRunAsResumablePeriodicWorkInOrderOfWrites) {
    ClientSession* listener = open(1, 1);
    static const int area = 0;
    std::vector<uint32_t> answers;
    constexpr LONGLONG kCost = kClientWorkOutsideFrameUs / 3;
    for (uint32_t id = 1; id <= 8; ++id)
        request_registry(listener).Add(new CostlyRequest(listener, id, kCost, &answers, PERIOD_ON_SET, &area));
    Sleep(DWORD(kWorkIntervalUs / 1000 + 1));
    const LONGLONG began = work_clock_now();
    on_set_requests_tick(&area);
    const LONGLONG write_us = work_ticks_to_us(work_clock_now() - began);
    expect_a_tick_unless_stalled(answers, write_us);
    EXPECT_LE(answers.size(), 3u) << "the write's own turn ran " << answers.size() << " ticks in " << write_us << " us";
    EXPECT_EQ(1u, on_set_pending_writes());
    on_set_requests_tick(&area);  // a second write before the first's ticks all ran
    request_registry(listener).Add(new CostlyRequest(listener, 20, 1, &answers, PERIOD_ON_SET, &area));
    for (int frame = 0; frame < 40 && on_set_pending_writes(); ++frame) frame_interval();
    EXPECT_EQ(0u, on_set_pending_writes());
    // Each write's requests in ascending id; the one registered after both writes was ticked for neither.
    EXPECT_TRUE(in_turn(answers, 1, 8) && answers.size() == 16) << testing::PrintToString(answers);
    on_set_requests_tick(&area);
    for (int frame = 0; frame < 40 && on_set_pending_writes(); ++frame) frame_interval();
    ASSERT_EQ(25u, answers.size());
    EXPECT_EQ(20u, answers.back()) << "a third write ticks it, after the others";
    EXPECT_TRUE(exceptions(1).empty());
    request_registry(listener).Clear();
    Sleep(DWORD(kWorkIntervalUs / 1000 + 1));
}

// A write's on-set ticks get one share outside frames, also when the frame interval ends while they run (a
// frame that comes late): they stop once the share is spent counted from the write, the rest waits.
TEST_F(RequestsTest, OneWritesOnSetTicksGetOneShareWhenTheIntervalEndsWhileTheyRun) {
    static const int area = 0;
    constexpr int kListeners = 8;
    constexpr LONGLONG kCost = kClientWorkOutsideFrameUs / 3;
    std::vector<uint32_t> answers;
    for (int c = 1; c <= kListeners; ++c) {
        ClientSession* listener = open(c, c);
        request_registry(listener).Add(new CostlyRequest(listener, 1, kCost, &answers, PERIOD_ON_SET, &area));
    }
    // A cheap walk on the frame's chain: each frame starts an interval.
    ClientSession* walker = open(kListeners + 1, kListeners + 1);
    std::vector<int> frames;
    const int tick = 0;
    request_registry(walker).Add(new CountingRequest(walker, 1, PERIOD_VISUAL_FRAME, 0, 0, 0, &frames, &tick));
    Sleep(DWORD(kWorkIntervalUs / 1000 + 1));
    chain_execute(kChainFrame, 0, nullptr);
    ASSERT_EQ(1u, frames.size());
    // The write comes a share and a half of a tick before the interval ends: its second tick ends past it.
    const LONGLONG write_at = work_clock_now() + (kWorkIntervalUs - 3 * kCost / 2) * CostlyRequest::frequency() / 1000000;
    while (work_clock_now() < write_at) {
    }
    const LONGLONG began = work_clock_now();
    on_set_requests_tick(&area);
    expect_a_tick_unless_stalled(answers, work_ticks_to_us(work_clock_now() - began));
    EXPECT_LE(answers.size(), 3u) << "a new interval gave the write's ticks a second share";
    for (int frame = 0; frame < 40 && on_set_pending_writes(); ++frame) frame_interval();
    EXPECT_EQ(size_t(kListeners), answers.size()) << "the rest came from the frames";
    for (auto& entry : requests_test::g_sessions) request_registry(entry.second).Clear();
    Sleep(DWORD(kWorkIntervalUs / 1000 + 1));
}

// A request whose answer changes its session's requests: on its first answer it runs `edit` (null: none).
class EditingRequest final : public PeriodicRequest {
public:
    EditingRequest(ClientSession* session, uint32_t id, uint32_t limit, std::vector<uint32_t>* answered,
                   std::function<void()> edit = nullptr)
        : PeriodicRequest(session, id, PERIOD_VISUAL_FRAME, 0, 0, 0, limit), answered_(answered),
          edit_(std::move(edit)) {}
    void Evaluate() override {
        answered_->push_back(request_id);
        if (!edit_) return;
        const std::function<void()> edit = std::move(edit_);
        edit_ = nullptr;
        edit();  // may delete this request: nothing of it is touched after
    }

private:
    std::vector<uint32_t>* answered_;
    std::function<void()> edit_;
};

// A session's requests as the walk tests make and stop them, each answer noted in `answered`.
struct EditedRequests {
    ClientSession* session;
    std::vector<uint32_t> answered;
    void add(uint32_t id, uint32_t limit, std::function<void()> edit = nullptr) {
        request_registry(session).Add(new EditingRequest(session, id, limit, &answered, std::move(edit)));
    }
    void stop(uint32_t id) {
        request_registry(session).Add(new CountingRequest(session, id, PERIOD_NEVER, 0, 0, 0, nullptr, nullptr));
    }
    // The ids answered in each of that many frames.
    std::vector<std::vector<uint32_t>> frames(size_t count) {
        std::vector<std::vector<uint32_t>> out;
        for (size_t frame = 0; frame < count; ++frame) {
            answered.clear();
            chain_execute(kChainFrame, 0, nullptr);
            out.push_back(answered);
        }
        return out;
    }
};

// The walk goes on in ascending id whatever an answer did to the requests: one stopped ahead of it is not
// answered, one added ahead is, one that replaced or stopped itself is not answered again, and a limited
// request leaves after its last answer; the same ids as a walk that looks every id up again after each answer.
TEST_F(RequestsTest, AWalkGoesOnInOrderWhateverItsAnswersDidToTheRequests) {
    EditedRequests r{open(1, 1), {}};
    auto add = [&](uint32_t id, uint32_t limit, std::function<void()> edit = nullptr) { r.add(id, limit, std::move(edit)); };
    auto stop = [&](uint32_t id) { r.stop(id); };
    add(1, 0);
    add(2, 0, [&] { stop(3), add(12, 0); });  // stops the next one, adds one past the last
    add(3, 0);
    add(4, 0, [&] { add(4, 0); });            // replaced by a new request of its id
    add(5, 2);                                 // two answers, then it leaves
    add(6, 0, [&] { stop(6); });              // stops itself
    add(7, 0, [&] { stop(1), add(8, 0); });   // stops one behind it, adds the next id
    const std::vector<std::vector<uint32_t>> frames = r.frames(3);
    const std::vector<std::vector<uint32_t>> expected = {
        {1, 2, 4, 5, 6, 7, 8, 12},
        {2, 4, 5, 7, 8, 12},
        {2, 4, 7, 8, 12},
    };
    EXPECT_EQ(expected, frames);
    EXPECT_TRUE(exceptions(1).empty());
    request_registry(r.session).Clear();
}

// A scheduler that holds one request alone walks it without its map, and goes on through the map as soon as
// the answer changed the requests: the ids each frame are those of a walk of many.
TEST_F(RequestsTest, ARequestHeldAloneIsWalkedAsOneOfManyWhateverItsAnswerDid) {
    const struct {
        const char* name;
        uint32_t limit;
        int edit;  // 0 none, 1 adds 9, 2 adds 2, 3 stops itself, 4 replaces itself, 5 adds 9 and stops itself
        std::vector<std::vector<uint32_t>> frames;
    } cases[] = {
        {"limited", 2, 0, {{5}, {5}, {}, {}}},
        {"adds one ahead", 0, 1, {{5, 9}, {5, 9}, {5, 9}, {5, 9}}},
        {"adds one behind", 0, 2, {{5}, {2, 5}, {2, 5}, {2, 5}}},
        {"stops itself", 0, 3, {{5}, {}, {}, {}}},
        // The new request subscribes to the chain again and answers in the chain's run of that frame.
        {"replaces itself", 0, 4, {{5, 5}, {5}, {5}, {5}}},
        {"adds one ahead and stops itself", 0, 5, {{5, 9}, {9}, {9}, {9}}},
        {"its last answer adds one ahead", 1, 1, {{5, 9}, {9}, {9}, {9}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EditedRequests r{open(1, 1), {}};
        const int edit = c.edit;
        r.add(5, c.limit, [&r, edit] {
            if (edit == 1 || edit == 5) r.add(9, 0);
            if (edit == 2) r.add(2, 0);
            if (edit == 3 || edit == 5) r.stop(5);
            if (edit == 4) r.add(5, 0);
        });
        if (edit == 0) r.add(5, c.limit);  // no edit at all
        EXPECT_EQ(c.frames, r.frames(c.frames.size()));
        EXPECT_TRUE(exceptions(1).empty());
        request_registry(r.session).Clear();
        close(1);
    }
}

// Sessions that end and begin in the middle of a frame's walks (an answer of one ends two that wait in the same
// turn and opens two more): the ended ones are never walked again, and every session is walked once a frame at
// most, however the records the frame's turn holds are taken by the new sessions' schedulers.
TEST_F(RequestsTest, SessionsEndedAndOpenedInAFramesWalksAreWalkedRightly) {
    constexpr int kSessions = 6;
    std::vector<uint32_t> answered;  // request ids: the client's number times ten, and one
    auto serve = [&](int client) {
        ClientSession* session = open(client, client);
        request_registry(session).Add(new EditingRequest(session, uint32_t(client * 10 + 1), 0, &answered));
    };
    for (int client = 1; client <= kSessions; ++client) serve(client);
    auto frame = [&] {
        answered.clear();
        chain_execute(kChainFrame, 0, nullptr);
        std::vector<uint32_t> ids = answered;
        std::sort(ids.begin(), ids.end());
        return ids;
    };
    EXPECT_EQ((std::vector<uint32_t>{11, 21, 31, 41, 51, 61}), frame());
    ClientSession* first = requests_test::g_sessions[1];
    request_registry(first).Add(new EditingRequest(first, 12, 0, &answered, [&] {
        close(2), close(4);
        serve(7), serve(8);
    }));
    const std::vector<uint32_t> closing = frame();
    EXPECT_TRUE(std::adjacent_find(closing.begin(), closing.end()) == closing.end())
        << "a session walked twice: " << testing::PrintToString(closing);
    for (uint32_t id : {11u, 12u, 31u, 51u, 61u})
        EXPECT_EQ(1, std::count(closing.begin(), closing.end(), id)) << id << " in " << testing::PrintToString(closing);
    for (int later = 0; later < 3; ++later)
        EXPECT_EQ((std::vector<uint32_t>{11, 12, 31, 51, 61, 71, 81}), frame()) << "frame " << later;
    EXPECT_TRUE(exceptions(1).empty());
    for (int client : {1, 3, 5, 6, 7, 8}) request_registry(requests_test::g_sessions[client]).Clear();
}

// A walk asks for its scheduler's first kSchedulerWalkBytes and its request's lines from their starts: the
// runtime's allocations must give every session's schedulers and requests a line of their own to start on.
TEST_F(RequestsTest, ASessionsSchedulersAndRequestsStartOnCacheLines) {
    std::vector<int> answers;
    const int tick = 0;
    for (int client = 1; client <= 5; ++client) {
        ClientSession* session = open(client, client);
        RequestRegistry& registry = request_registry(session);
        for (uint32_t period : {PERIOD_VISUAL_FRAME, PERIOD_SIM_FRAME, PERIOD_SECOND, PERIOD_ON_SET})
            EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(registry.Scheduler(period)) % 64) << client << ", " << period;
        for (uint32_t id = 1; id <= 3; ++id) {
            registry.Add(new CountingRequest(session, id, PERIOD_VISUAL_FRAME, 0, 0, 0, &answers, &tick));
            EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(registry.Find(id)) % 64) << client << ", " << id;
        }
    }
    for (int client = 1; client <= 5; ++client) close(client);
}

TEST_F(RequestsTest, PeriodZeroStopsARequestAndARepeatedIdReplacesIt) {
    ClientSession* session = open(1, 1);
    RequestRegistry& registry = request_registry(session);
    std::vector<int> frame, second;
    int tick = 0;
    registry.Add(new CountingRequest(session, 5, PERIOD_VISUAL_FRAME, 0, 0, 0, &frame, &tick));
    tick = 1;
    chain_execute(kChainFrame, 0, nullptr);
    // The same id on the one-second chain: the frame request answers no more.
    registry.Add(new CountingRequest(session, 5, PERIOD_SECOND, 0, 0, 0, &second, &tick));
    tick = 2;
    chain_execute(kChainFrame, 0, nullptr);
    chain_execute(kChainOneSecond, 0, nullptr);
    EXPECT_EQ(std::vector<int>{1}, frame);
    EXPECT_EQ(std::vector<int>{2}, second);
    EXPECT_FALSE(registry.Scheduler(PERIOD_VISUAL_FRAME)->Holds(5));

    const int deleted = CountingRequest::deleted;
    registry.Add(new CountingRequest(session, 5, PERIOD_NEVER, 0, 0, 0, &second, &tick));
    EXPECT_EQ(deleted + 2, CountingRequest::deleted);  // the running one and the stop itself
    tick = 3;
    chain_execute(kChainOneSecond, 0, nullptr);
    EXPECT_EQ(std::vector<int>{2}, second);
    EXPECT_TRUE(exceptions(1).empty());

    // Stopping an id that does not run, and a period that does not exist, are refused and leave nothing.
    dispatch(1, block_request(11, 6, PERIOD_NEVER, 0, 0, 0, 0));
    dispatch(1, block_request(12, 6, 5, 0, 0, 0, 0));
    dispatch(1, block_request(13, 6, 0x10001, 0, 0, 0, 0));
    EXPECT_EQ((std::vector<std::string>{"1/-1", "27/4", "27/4"}), exceptions(1));
    EXPECT_EQ(0u, registry.Count());
    EXPECT_EQ(deleted + 2, CountingRequest::deleted);
}

TEST_F(RequestsTest, PeriodOnceAnswersAtOnceAndKeepsNothing) {
    ClientSession* session = open(1, 1);
    std::vector<int> answers;
    int tick = 42;
    const int deleted = CountingRequest::deleted;
    request_registry(session).Add(new CountingRequest(session, 3, PERIOD_ONCE, 5, 5, 5, &answers, &tick));
    EXPECT_EQ(std::vector<int>{42}, answers);  // origin is not waited for
    EXPECT_EQ(0u, request_registry(session).Count());
    EXPECT_EQ(deleted + 1, CountingRequest::deleted);
    EXPECT_EQ(0, request_engine_busy);
}

TEST_F(RequestsTest, ChainsAndTheFrameCallbackAreHeldOnlyWhileRequestsNeedThem) {
    ClientSession* a = open(1, 1);
    ClientSession* b = open(2, 2);
    std::vector<int> answers_a, answers_b, answers_frame;
    int tick = 0;
    auto* frame = static_cast<ChainRequestScheduler*>(request_registry(a).Scheduler(PERIOD_VISUAL_FRAME));
    EXPECT_FALSE(frame->subscribed());
    request_registry(a).Add(new CountingRequest(a, 1, PERIOD_VISUAL_FRAME, 0, 0, 0, &answers_frame, &tick));
    EXPECT_TRUE(frame->subscribed());

    EXPECT_EQ(nullptr, standin_simscheduler_velalink_callback());
    request_registry(a).Add(new CountingRequest(a, 2, PERIOD_SIM_FRAME, 0, 0, 0, &answers_a, &tick));
    request_registry(b).Add(new CountingRequest(b, 2, PERIOD_SIM_FRAME, 0, 0, 2, &answers_b, &tick));
    EXPECT_NE(nullptr, standin_simscheduler_velalink_callback());
    for (tick = 1; tick <= 3; ++tick) standin_simscheduler_run_frames(1);
    EXPECT_EQ((std::vector<int>{1, 2, 3}), answers_a);
    EXPECT_EQ((std::vector<int>{1, 2}), answers_b);
    EXPECT_TRUE(answers_frame.empty());  // frames of the simulation are not visual frames

    // The flight is unloaded: every sim-frame request stops, the visual-frame one keeps running.
    chain_execute(kChainEvents, 54, nullptr);
    EXPECT_NE(nullptr, standin_simscheduler_velalink_callback());
    chain_execute(kChainEvents, kEventFlightUnloaded, nullptr);
    EXPECT_EQ(nullptr, standin_simscheduler_velalink_callback());
    EXPECT_FALSE(sim_frame_callback_registered());
    tick = 4;
    chain_execute(kChainFrame, 0, nullptr);
    EXPECT_EQ(std::vector<int>{4}, answers_frame);
    EXPECT_EQ((std::vector<std::string>{"SimScheduler_RegisterVelaLink(callback)",
                                        "SimScheduler_RegisterVelaLink(null)"}),
              log_of("simscheduler"));

    request_registry(a).Add(new CountingRequest(a, 1, PERIOD_NEVER, 0, 0, 0, &answers_frame, &tick));
    EXPECT_FALSE(frame->subscribed());
    platform::ChainList* list = platform::chain_list(kChainFrame);
    for (DWORD i = 0; list && i < list->count; ++i)
        EXPECT_TRUE(list->entries()[i].flags & platform::kChainEntryDeleted) << "entry " << i;
}

TEST_F(RequestsTest, AnEndingSessionTakesItsRequestsOffEveryChainAndCallback) {
    ClientSession* a = open(1, 1);
    ClientSession* b = open(2, 2);
    std::vector<int> answers_a, answers_b;
    int tick = 0;
    request_registry(a).Add(new CountingRequest(a, 1, PERIOD_SIM_FRAME, 0, 0, 0, &answers_a, &tick));
    request_registry(a).Add(new CountingRequest(a, 2, PERIOD_SECOND, 0, 0, 0, &answers_a, &tick));
    request_registry(b).Add(new CountingRequest(b, 1, PERIOD_SECOND, 0, 0, 0, &answers_b, &tick));
    const int deleted = CountingRequest::deleted;
    close(1);
    EXPECT_EQ(deleted + 2, CountingRequest::deleted);
    EXPECT_EQ(nullptr, standin_simscheduler_velalink_callback());
    EXPECT_EQ(nullptr, client_requests_find(1));
    tick = 1;
    chain_execute(kChainOneSecond, 0, nullptr);
    standin_simscheduler_run_frames(1);
    EXPECT_TRUE(answers_a.empty());
    EXPECT_EQ(std::vector<int>{1}, answers_b);
}

TEST_F(RequestsTest, AnAreaWriteTicksTheOnSetRequestsOfThatAreaInEverySession) {
    ClientSession* a = open(1, 1);
    ClientSession* b = open(2, 2);
    int area_x = 0, area_y = 0;
    std::vector<int> ax, bx, ay;
    int tick = 0;
    request_registry(a).Add(new CountingRequest(a, 1, PERIOD_ON_SET, 0, 0, 2, &ax, &tick, &area_x));
    request_registry(b).Add(new CountingRequest(b, 1, PERIOD_ON_SET, 1, 0, 0, &bx, &tick, &area_x));
    request_registry(a).Add(new CountingRequest(a, 2, PERIOD_ON_SET, 0, 0, 0, &ay, &tick, &area_y));
    EXPECT_EQ(2u, on_set_request_count(&area_x));
    for (tick = 1; tick <= 3; ++tick) on_set_requests_tick(&area_x);
    EXPECT_EQ((std::vector<int>{1, 2}), ax);
    EXPECT_EQ((std::vector<int>{2, 3}), bx);  // origin 1
    EXPECT_TRUE(ay.empty());
    // The finished request left the index; the emptied entries are erased.
    EXPECT_EQ(1u, on_set_request_count(&area_x));
    close(2);
    EXPECT_EQ(0u, on_set_request_count(&area_x));
    EXPECT_EQ(1u, on_set_request_count(&area_y));
    // The scheduler's own tick with an area does the same walk.
    tick = 9;
    request_registry(a).Scheduler(PERIOD_ON_SET)->Tick(&area_y);
    EXPECT_EQ(std::vector<int>{9}, ay);
}

TEST_F(RequestsTest, ABlockTimesOutWithException38WhileOtherClientsAreServed) {
    open(1, 1);
    open(2, 2);
    trace_level = TRACE_LEVEL_VERBOSE;
    // Client 1 blocks; client 2's request waits in the queue behind it.
    queue(1, block_request(21, 8, PERIOD_ONCE, 0x3, 0, 0, 0));
    queue(2, timeout(31, -1.0f));
    LARGE_INTEGER start;
    QueryPerformanceCounter(&start);
    ASSERT_TRUE(requests_test::received_dispatch_one());
    const double waited = seconds_since(start);
    EXPECT_GE(waited, 0.095);
    EXPECT_LT(waited, 5.0);
    ASSERT_EQ(3u, g.sent.size());
    // Reply 29 keeps only the block bit of the flags.
    EXPECT_EQ(1, g.sent[0].connection);
    EXPECT_EQ(20u, g.sent[0].bytes.size());
    EXPECT_EQ((std::vector<uint32_t>{20, 21, 29, 8, 4}),
              (std::vector<uint32_t>{g.sent[0].word(0), g.sent[0].word(4), g.sent[0].word(8), g.sent[0].word(12),
                                     g.sent[0].word(16)}));
    EXPECT_EQ((std::vector<std::string>{"31/1"}), exceptions(2));  // dispatched during the block
    EXPECT_EQ((std::vector<std::string>{"38/-1"}), exceptions(1));
    EXPECT_EQ(2, g.sent[1].connection);  // the other client's answer came first
    EXPECT_FALSE(synchronous_block_is_blocked(1));
    EXPECT_EQ(0, request_engine_busy);
    EXPECT_NE(std::string::npos, g.trace.find("SynchronousBlock: RequestID=8  dwFlags=4"));
}

TEST_F(RequestsTest, EveryArmNeedsItsUnblock) {
    ClientSession* a = open(1, 1);
    // Two blocks and two unblocks: the wait ends without a timeout.
    queue(1, block_request(1, 1, PERIOD_ONCE, 0, 0, 0, 0));
    queue(1, block_request(2, 2, PERIOD_ONCE, 0, 0, 0, 0));
    queue(1, unblock(3));
    queue(1, unblock(4));
    ASSERT_TRUE(requests_test::received_dispatch_one());
    EXPECT_EQ(2u, sent(1, REPLY_SYNCHRONOUS_BLOCK).size());
    EXPECT_TRUE(exceptions(1).empty());
    EXPECT_EQ(0, client_requests(a).block_count);
    EXPECT_FALSE(requests_test::received_queue_count());

    // Two blocks and one unblock: still blocked until the timeout.
    queue(1, block_request(5, 1, PERIOD_ONCE, 0, 0, 0, 0));
    queue(1, block_request(6, 2, PERIOD_ONCE, 0, 0, 0, 0));
    queue(1, unblock(7));
    ASSERT_TRUE(requests_test::received_dispatch_one());
    EXPECT_EQ(4u, sent(1, REPLY_SYNCHRONOUS_BLOCK).size());
    EXPECT_EQ((std::vector<std::string>{"38/-1"}), exceptions(1));
    EXPECT_FALSE(synchronous_block_is_blocked(1));
}

TEST_F(RequestsTest, TheTimeoutAppliesToTheNextBlocksAndRefusesNoPositiveValue) {
    ClientSession* a = open(1, 1);
    dispatch(1, timeout(1, 0.25f));
    for (float refused : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) dispatch(1, timeout(2, refused));
    EXPECT_EQ((std::vector<std::string>{"31/1", "31/1", "31/1"}), exceptions(1));
    EXPECT_DOUBLE_EQ(0.25, client_requests(a).timeout);
    LARGE_INTEGER start;
    QueryPerformanceCounter(&start);
    dispatch(1, block_request(3, 1, PERIOD_ONCE, 0, 0, 0, 0));
    EXPECT_GE(seconds_since(start), 0.24);
    EXPECT_EQ("38/-1", exceptions(1).back());
}

TEST_F(RequestsTest, ABlockArmedInAWalkWaitsAfterTheWalk) {
    open(1, 1);
    std::vector<int> answers;
    int tick = 1;
    ClientSession* a = requests_test::g_sessions[1];
    // Request 1 blocks at every frame; request 2 answers in the same walk before the wait starts.
    dispatch(1, block_request(1, 1, PERIOD_VISUAL_FRAME, 0, 0, 0, 0));
    request_registry(a).Add(new CountingRequest(a, 2, PERIOD_VISUAL_FRAME, 0, 0, 0, &answers, &tick));
    queue(1, unblock(2));
    chain_execute(kChainFrame, 0, nullptr);
    EXPECT_EQ(1u, sent(1, REPLY_SYNCHRONOUS_BLOCK).size());
    EXPECT_EQ(std::vector<int>{1}, answers);
    EXPECT_TRUE(exceptions(1).empty());  // the queued unblock ended the block
    EXPECT_FALSE(synchronous_block_is_blocked(1));
}

}  // namespace

namespace {

// The system events served beside the engine: their block flag arms the engine's synchronous block.
class BlockingEventsTest : public RequestsTest {
protected:
    void fill(SessionMethods& methods) override {
        RequestsTest::fill(methods);
        system_events_fill(methods);
    }
    static Message subscribe(uint32_t send_id, uint32_t event_id, const char* name, uint32_t flags) {
        return Message(280, requests_test::kVersion, 0xF0000061, send_id).put(16, event_id).text(20, name).put(276, flags);
    }
    static Message unsubscribe(uint32_t send_id, uint32_t event_id) {
        return Message(20, requests_test::kVersion, 0xF0000018, send_id).put(16, event_id);
    }
    // The client event ids of the events (reply 4) sent to the connection.
    static std::vector<uint32_t> events(int32_t connection) {
        std::vector<uint32_t> out;
        for (const Sent& s : sent(connection, REPLY_EVENT)) out.push_back(s.word(16));
        return out;
    }
};

TEST_F(BlockingEventsTest, ASubscriptionThatBlocksIsBoundBeforeItsWait) {
    open(1, 1);
    // "Pause" answers at once; with flag 1 that blocks, and the client's next requests are served meanwhile.
    queue(1, unsubscribe(2, 50));
    queue(1, unblock(3));
    dispatch(1, subscribe(1, 50, "Pause", 1));
    EXPECT_EQ(std::vector<uint32_t>{50}, events(1));
    EXPECT_TRUE(exceptions(1).empty());
    EXPECT_FALSE(synchronous_block_is_blocked(1));
    // The unsubscribe found the binding: the sink is free and hooked once, for the next subscriber only.
    dispatch(1, subscribe(4, 51, "Pause", 0));
    EXPECT_TRUE(exceptions(1).empty());
    g.sent.clear();
    chain_execute(40, 1, nullptr);
    EXPECT_EQ(std::vector<uint32_t>{51}, events(1));

    // Unsubscribed and subscribed again under another id during the wait: one binding, one hook.
    dispatch(1, unsubscribe(5, 51));
    queue(1, unsubscribe(7, 60));
    queue(1, subscribe(8, 61, "Pause", 0));
    queue(1, unblock(9));
    dispatch(1, subscribe(6, 60, "Pause", 1));
    EXPECT_TRUE(exceptions(1).empty());
    g.sent.clear();
    chain_execute(40, 0, nullptr);
    EXPECT_EQ(std::vector<uint32_t>{61}, events(1));
    dispatch(1, unsubscribe(10, 60));
    EXPECT_EQ(std::vector<std::string>{"3/1"}, exceptions(1));  // 60 is bound no more
}

}  // namespace
