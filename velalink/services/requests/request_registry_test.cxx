// The periodic requests of all sessions are a running count: after every add, replacement, stop, refusal,
// clear, drop of finished requests at the bound, session end and piece of an ended session's release it equals
// a plain recount of the requests that exist.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "standins/simscheduler/velalink_control.h"
#include "test_support/requests_fixture.hxx"
#include "velalink/services/leaving/leaving_work.hxx"
#include "velalink/services/requests/work_share.hxx"

namespace {

using namespace velalink;
using requests_test::RequestsTest;

// Counts its instances: a registered request lives until its registry lets it go.
class CountedRequest final : public PeriodicRequest {
public:
    CountedRequest(ClientSession* session, uint32_t id, uint32_t period, uint32_t limit, uint64_t answer_size)
        : PeriodicRequest(session, id, period, 0, 0, 0, limit), answer_size_(answer_size) {
        ++alive;
    }
    ~CountedRequest() override { --alive; }
    void Evaluate() override {}
    uint64_t AnswerSize() const override { return answer_size_; }
    static inline long alive = 0;

private:
    uint64_t answer_size_;
};

enum class Op {
    Add,        // `count` requests from `id` on (limit 1 when `limited`; an answer too large when `huge`)
    Clear,      // the session's registry is cleared
    End,        // the session ends: its requests go a piece at a time
    Frames,     // `count` frames: chains, the simulation frame and the pieces of what ended sessions left
    LeaveAll,   // everything leaving goes now
};

struct Step {
    Op op;
    int client;
    uint32_t id = 1;
    uint32_t count = 1;
    uint32_t period = PERIOD_VISUAL_FRAME;
    bool limited = false;
    bool huge = false;
};

struct Sequence {
    const char* what;
    std::vector<Step> steps;
};

const Sequence kSequences[] = {
    {"adds, a replacement, a stop and a refused stop",
     {{Op::Add, 1, 1, 5},
      {Op::Add, 1, 3, 1, PERIOD_SECOND},
      {Op::Add, 1, 4, 1, PERIOD_NEVER},
      {Op::Add, 1, 99, 1, PERIOD_NEVER},
      {Op::Add, 2, 1, 5, PERIOD_ON_SET}}},
    {"answered once: replaces the registered request of its id, registers nothing",
     {{Op::Add, 1, 1, 3}, {Op::Add, 1, 2, 1, PERIOD_ONCE}, {Op::Add, 1, 7, 1, PERIOD_ONCE}}},
    {"failed adds: an answer larger than a frame's budget, a bad period, past the session's bound",
     {{Op::Add, 1, 1, 2},
      {Op::Add, 1, 10, 1, PERIOD_SIM_FRAME, false, true},
      {Op::Add, 1, 2, 1, PERIOD_SIM_FRAME, false, true},  // replaces request 2, then is refused itself
      {Op::Add, 1, 11, 1, 77},
      {Op::Add, 1, 100, uint32_t(kMaxSessionRequests)}}},
    {"finished requests make room at the session's bound",
     {{Op::Add, 1, 1, uint32_t(kMaxSessionRequests) - 10},
      {Op::Add, 1, 5000, 10, PERIOD_VISUAL_FRAME, true},
      {Op::Frames, 0, 0, 2},
      {Op::Add, 1, 6000, 12}}},
    {"clear, then adds again",
     {{Op::Add, 1, 1, 40}, {Op::Add, 2, 1, 3}, {Op::Clear, 1}, {Op::Clear, 1}, {Op::Add, 1, 1, 2}}},
    {"sessions end while others add: their requests go in pieces on the frames",
     {{Op::Add, 1, 1, 5 * uint32_t(kRequestsLeavingAPiece) + 3, PERIOD_ON_SET},
      {Op::Add, 2, 1, 3 * uint32_t(kRequestsLeavingAPiece), PERIOD_SIM_FRAME},
      {Op::Add, 3, 1, 10},
      {Op::End, 1},
      {Op::Add, 3, 20, 10},
      {Op::End, 2},
      {Op::Frames, 0, 0, 1},
      {Op::Frames, 0, 0, 1},
      {Op::Add, 3, 40, 5},
      {Op::Frames, 0, 0, 40},
      {Op::End, 3},
      {Op::LeaveAll, 0}}},
    {"a session ends right after a clear and with finished requests held for their ids",
     {{Op::Add, 1, 1, 10, PERIOD_VISUAL_FRAME, true},
      {Op::Frames, 0, 0, 2},
      {Op::Add, 1, 20, 2 * uint32_t(kRequestsLeavingAPiece)},
      {Op::Clear, 1},
      {Op::Add, 1, 20, 2 * uint32_t(kRequestsLeavingAPiece)},
      {Op::End, 1},
      {Op::Frames, 0, 0, 40}}},
};

class RequestTotalsTest : public RequestsTest {
protected:
    void TearDown() override {
        while (!requests_test::g_sessions.empty()) close(requests_test::g_sessions.begin()->first);
        leaving_everything();
        RequestsTest::TearDown();
    }
    ClientSession* session(int client) {
        ClientSession* s = requests_test::find_session(uint32_t(client));
        return s ? s : open(client, client);
    }
    void run(const Step& step) {
        switch (step.op) {
            case Op::Add:
                for (uint32_t n = 0; n < step.count; ++n) {
                    ClientSession* s = session(step.client);
                    request_registry(s).Add(new CountedRequest(s, step.id + n, step.period, step.limited ? 1 : 0,
                                                               step.huge ? kSessionAnswerBytesPerFrame + 1 : 0));
                }
                break;
            case Op::Clear: request_registry(session(step.client)).Clear(); break;
            case Op::End: close(step.client); break;
            case Op::Frames:
                for (uint32_t i = 0; i < step.count; ++i) {
                    chain_execute(kChainFrame, 0, nullptr);
                    chain_execute(kChainOneSecond, 0, nullptr);
                    standin_simscheduler_run_frames(1);
                }
                break;
            case Op::LeaveAll: leaving_all(LeavingKind::Requests); break;
        }
    }
};

TEST_F(RequestTotalsTest, TheCountOfAllSessionsEqualsARecountAfterEveryStep) {
    work_shares_unbounded(true);  // what exists matters here, not when it answers
    for (const Sequence& sequence : kSequences) {
        const size_t base = requests_of_all_clients();
        ASSERT_EQ(0, CountedRequest::alive) << sequence.what;
        for (size_t i = 0; i < sequence.steps.size(); ++i) {
            run(sequence.steps[i]);
            // Every request that exists is in one registry, live or leaving.
            EXPECT_EQ(size_t(CountedRequest::alive), requests_of_all_clients() - base)
                << sequence.what << ", after step " << i;
            size_t live = 0;
            for (const auto& [connection, s] : requests_test::g_sessions)
                if (const ClientRequests* state = client_requests_find(s->client_number())) live += state->registry.Count();
            EXPECT_LE(live, size_t(CountedRequest::alive)) << sequence.what << ", after step " << i;
            if (leaving_count(LeavingKind::Requests) == 0) {
                EXPECT_EQ(live, size_t(CountedRequest::alive)) << sequence.what << ", after step " << i;
            }
        }
        while (!requests_test::g_sessions.empty()) close(requests_test::g_sessions.begin()->first);
        leaving_all(LeavingKind::Requests);
        EXPECT_EQ(0, CountedRequest::alive) << sequence.what;
        EXPECT_EQ(base, requests_of_all_clients()) << sequence.what << ": the count came back";
    }
    work_shares_unbounded(false);
}

// All sessions' bound refuses the next request of any session once the others hold it, and an ended session's
// requests make room again once freed.
TEST_F(RequestTotalsTest, TheBoundOfAllSessionsRefusesPastItAndAnEndedSessionsRequestsMakeRoomWhenFreed) {
    const size_t base = requests_of_all_clients();
    const uint32_t sessions = uint32_t((kMaxRequestsOfAllClients - base) / kMaxSessionRequests);
    const uint32_t rest = uint32_t((kMaxRequestsOfAllClients - base) % kMaxSessionRequests);
    for (uint32_t c = 1; c <= sessions; ++c) run({Op::Add, int(c), 1, uint32_t(kMaxSessionRequests), PERIOD_SECOND});
    const int last = int(sessions) + 1;
    run({Op::Add, last, 1, rest + 1, PERIOD_SECOND});
    EXPECT_EQ(kMaxRequestsOfAllClients, requests_of_all_clients());
    EXPECT_EQ(size_t(rest), request_registry(session(last)).Count()) << "the one past all sessions' bound was refused";
    // Its end frees one piece at once: that much fits, the rest is refused while its requests still exist.
    close(1);
    const uint32_t piece = uint32_t(kRequestsLeavingAPiece);
    run({Op::Add, last, 5000, piece + 1, PERIOD_SECOND});
    EXPECT_EQ(size_t(rest + piece), request_registry(session(last)).Count());
    leaving_all(LeavingKind::Requests);
    run({Op::Add, last, 5000, piece + 1, PERIOD_SECOND});
    EXPECT_EQ(size_t(rest + piece + 1), request_registry(session(last)).Count());
    EXPECT_EQ(kMaxRequestsOfAllClients - kMaxSessionRequests + piece + 1, requests_of_all_clients());
}

}  // namespace
