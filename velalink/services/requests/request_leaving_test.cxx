// An ended session's requests stop at once and are freed a piece at a time: none of them is walked or answers
// after the end, on any period, while the rest are still being freed; a session opened after it with the same
// request ids on the same area is answered for its own alone; the server's stop frees what is left at once.
#include <gtest/gtest.h>

#include <vector>

#include "standins/simscheduler/velalink_control.h"
#include "test_support/requests_fixture.hxx"
#include "velalink/services/leaving/leaving_work.hxx"
#include "velalink/services/requests/work_share.hxx"

namespace {

using namespace velalink;
using requests_test::RequestsTest;

// Records which session answered which request.
class RecordingRequest final : public PeriodicRequest {
public:
    struct Answer {
        int owner;
        uint32_t id;
        bool operator==(const Answer&) const = default;
    };
    RecordingRequest(ClientSession* session, int owner, uint32_t id, uint32_t period, const void* area,
                     std::vector<Answer>* answers)
        : PeriodicRequest(session, id, period, 0, 0, 0, 0), owner_(owner), area_(area), answers_(answers) {}
    ~RecordingRequest() override { ++deleted; }
    void Evaluate() override { answers_->push_back({owner_, request_id}); }
    const void* Key() const override { return area_; }
    static inline size_t deleted = 0;

private:
    int owner_;
    const void* area_;
    std::vector<Answer>* answers_;
};

class RequestLeavingTest : public RequestsTest {
protected:
    void TearDown() override {
        while (!requests_test::g_sessions.empty()) close(requests_test::g_sessions.begin()->first);
        leaving_everything();
        RequestsTest::TearDown();
    }
    // Requests 1..n of the area on each write, and one of each chain period and the simulation frame.
    void fill(ClientSession* session, int owner, uint32_t n, const void* area) {
        for (uint32_t id = 1; id <= n; ++id)
            request_registry(session).Add(new RecordingRequest(session, owner, id, PERIOD_ON_SET, area, &answers));
        for (uint32_t period : {PERIOD_VISUAL_FRAME, PERIOD_SECOND, PERIOD_SIM_FRAME})
            request_registry(session).Add(new RecordingRequest(session, owner, 5000 + period, period, nullptr, &answers));
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            chain_execute(kChainFrame, 0, nullptr);
            chain_execute(kChainOneSecond, 0, nullptr);
            standin_simscheduler_run_frames(1);
        }
    }
    std::vector<RecordingRequest::Answer> answers;
};

TEST_F(RequestLeavingTest, AnEndedSessionsRequestsNeverAnswerWhileTheyAreFreedInPieces) {
    work_shares_unbounded(true);  // what is answered matters here, not when
    static const int area = 0;
    constexpr uint32_t kOnSet = 5 * kRequestsLeavingAPiece + 3;
    ClientSession* old_session = open(1, 1);
    fill(old_session, 1, kOnSet, &area);
    on_set_requests_tick(&area);
    frames(1);
    ASSERT_EQ(kOnSet + 3, answers.size());
    answers.clear();

    const size_t deleted = RecordingRequest::deleted;
    close(1);
    EXPECT_EQ(nullptr, client_requests_find(1));
    EXPECT_EQ(0u, on_set_request_count(&area));
    EXPECT_EQ(0u, on_set_pending_writes());
    EXPECT_EQ(nullptr, standin_simscheduler_velalink_callback());
    const size_t freed_at_once = RecordingRequest::deleted - deleted;
    EXPECT_GE(freed_at_once, 1u);
    EXPECT_LE(freed_at_once, kRequestsLeavingAPiece) << "the session's end took one piece only";
    EXPECT_GT(leaving_count(LeavingKind::Requests), 0u);

    // A session after it with the same request ids on the same area, while the old requests are still there.
    ClientSession* new_session = open(2, 2);
    fill(new_session, 2, kOnSet, &area);
    on_set_requests_tick(&area);
    frames(40);
    EXPECT_EQ(0u, leaving_count(LeavingKind::Requests));
    EXPECT_EQ(deleted + kOnSet + 3, RecordingRequest::deleted) << "every request of the old session was freed";
    // Only the new session answered: each of its on-set requests once, in order, and its periodic ones.
    std::vector<RecordingRequest::Answer> on_set;
    for (const auto& answer : answers) {
        EXPECT_EQ(2, answer.owner) << "request " << answer.id << " of the ended session answered";
        if (answer.id < 5000) on_set.push_back(answer);
    }
    ASSERT_EQ(kOnSet, on_set.size());
    for (uint32_t i = 0; i < kOnSet; ++i) EXPECT_EQ(i + 1, on_set[i].id);
    EXPECT_EQ(kOnSet, on_set_request_count(&area));
    work_shares_unbounded(false);
}

TEST_F(RequestLeavingTest, TheServersStopFreesWhatEndedSessionsLeftAtOnce) {
    static const int area = 0;
    for (int c = 1; c <= 3; ++c) fill(open(c, c), c, 4 * kRequestsLeavingAPiece, &area);
    const size_t deleted = RecordingRequest::deleted;
    for (int c = 1; c <= 3; ++c) close(c);
    EXPECT_GT(leaving_count(LeavingKind::Requests), 0u);
    leaving_everything();
    EXPECT_EQ(0u, leaving_count(LeavingKind::Requests));
    EXPECT_EQ(deleted + 3 * (4 * kRequestsLeavingAPiece + 3), RecordingRequest::deleted);
    on_set_requests_tick(&area);
    frames(2);
    EXPECT_TRUE(answers.empty());
}

}  // namespace
