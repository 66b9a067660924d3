// A session's on-set walk is cut where its share runs out and goes on in a later turn: every request answers each
// write once, in the order of the writes and of the request ids, with the bytes its own write left, whether the
// share ran out on the first request of the walk, in its middle or on its last, and when another write of the
// area comes between two pieces of the walk.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "velalink/services/clientdata/test_support/client_data_fixture.hxx"
#include "velalink/services/requests/request_registry.hxx"
#include "velalink/services/requests/work_share.hxx"

namespace {

using namespace client_data_test;

// An on-set request of the area whose every answer takes that long (by default more than a session's share of
// the interval), on the clock the shares read.
class CostlyOnSet final : public PeriodicRequest {
public:
    CostlyOnSet(ClientSession* session, uint32_t id, const void* area, int* answers,
                LONGLONG cost_us = kSessionWorkShareUs * 5 / 4)
        : PeriodicRequest(session, id, PERIOD_ON_SET, 0, 0, 0, 0), area_(area), answers_(answers), cost_us_(cost_us) {}
    void Evaluate() override {
        const LONGLONG until = work_clock_now() + work_ticks(cost_us_);
        while (work_clock_now() < until) {
        }
        ++*answers_;
    }
    const void* Key() const override { return area_; }

private:
    static LONGLONG work_ticks(LONGLONG us) {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return us * f.QuadPart / 1000000;
    }
    const void* area_;
    int* answers_;
    LONGLONG cost_us_;
};

std::vector<uint8_t> pair(int32_t first, int32_t second) {
    std::vector<uint8_t> bytes(8);
    std::memcpy(bytes.data(), &first, 4);
    std::memcpy(bytes.data() + 4, &second, 4);
    return bytes;
}

class OnSetWalkTest : public ClientDataTest {};

TEST_F(OnSetWalkTest, AWalkCutWhereItsShareRunsOutAnswersEveryWriteInOrderWithItsOwnBytes) {
    constexpr uint32_t kRequests = 7;
    const struct Case {
        const char* name;
        uint32_t costly;  // the id of the request that spends the share
    } cases[] = {{"first", 1}, {"middle", 4}, {"last", kRequests}};
    int32_t reader = 10;
    uint32_t writer_id = 1;  // the writer's client-data id and definition of the case's area
    for (const Case& c : cases) {
        ++writer_id;
        SCOPED_TRACE(c.name);
        const std::string name = std::string("Walk.") + c.name;
        g.sent.clear();
        // The writer's area of two 32-bit values, and a reader of both on each write.
        ok(kA, map_name(writer_id, name));
        ok(kA, create(writer_id, 8));
        ok(kA, add(writer_id, 0xFFFFFFFF, CLIENT_DATA_INT32));
        ok(kA, add(writer_id, 0xFFFFFFFF, CLIENT_DATA_INT32));
        ClientSession* session = open(++reader);
        area(reader, name);
        ok(reader, add(1, 0, CLIENT_DATA_INT32));
        ok(reader, add(1, 4, CLIENT_DATA_INT32));
        const ClientDataArea* written = client_data_area_find(name.c_str());
        ASSERT_NE(nullptr, written);
        int costly_answers = 0;
        for (uint32_t id = 1; id <= kRequests; ++id) {
            if (id == c.costly)
                request_registry(session).Add(new CostlyOnSet(session, id, written, &costly_answers));
            else
                ok(reader, request_data(1, id, 1, PERIOD_SIM_FRAME, 0));
        }
        Sleep(DWORD(kWorkIntervalUs / 1000 + 1));  // a new interval: the reader's share is whole

        // The first write's walk spends the share on the costly request: the rest waits for a later turn, and a
        // second write (other bytes) comes before it.
        ok(kA, set(writer_id, writer_id, 0, pair(1, -1)));
        if (c.costly != kRequests) {
            EXPECT_LT(0u, on_set_pending_writes()) << "the walk was not cut";
            // Cut right after the answer that spent the share (a machine that held the walk up cuts it earlier).
            for (const Sent& s : data_to(reader)) EXPECT_LT(s.word(12), c.costly) << "answered past the share";
        }
        ok(kA, set(writer_id, writer_id, 0, pair(2, -2)));
        for (int frame = 0; frame < 200 && on_set_pending_writes(); ++frame) {
            chain_execute(kChainFrame, 0, nullptr);
            Sleep(DWORD(kWorkIntervalUs / 1000 + 1));
        }
        ASSERT_EQ(0u, on_set_pending_writes());

        EXPECT_EQ(2, costly_answers);
        std::vector<std::string> answered, expected;
        for (const Sent& s : data_to(reader))
            answered.push_back(std::to_string(s.word(12)) + ":" + std::to_string(int32_t(s.word(40))) + "," +
                               std::to_string(int32_t(s.word(44))));
        for (int32_t k = 1; k <= 2; ++k)
            for (uint32_t id = 1; id <= kRequests; ++id)
                if (id != c.costly) expected.push_back(std::to_string(id) + ":" + std::to_string(k) + "," + std::to_string(-k));
        EXPECT_EQ(expected, answered);
        close_session(reader);
        ended_sessions_leave();
    }
}

// One client's write runs its on-set walks over every session for kOutsideRunUs at most, though the share outside
// frames and each reader's own share would allow more: the rest answers from the frames after, every request each
// write once, in order, with the bytes its own write left.
TEST_F(OnSetWalkTest, OneWritesRunStopsAtItsPieceAndTheFramesAnswerTheRestInOrder) {
    constexpr int kReaders = 4;
    constexpr uint32_t kRequests = 8;  // odd ids costly, even ids the pieces of the area
    constexpr LONGLONG kCost = kOutsideRunUs / 4;
    static_assert(kReaders * (kRequests / 2) * kCost > kClientWorkOutsideFrameUs, "the outside share alone would not cut");
    static_assert((kRequests / 2) * kCost < kSessionWorkShareUs, "a reader's own share would not cut");
    const std::string name = "Walk.Run";
    ok(kA, map_name(9, name));
    ok(kA, create(9, 8));
    ok(kA, add(9, 0xFFFFFFFF, CLIENT_DATA_INT32));
    ok(kA, add(9, 0xFFFFFFFF, CLIENT_DATA_INT32));
    const ClientDataArea* written = client_data_area_find(name.c_str());
    ASSERT_NE(nullptr, written);
    int costly = 0;
    std::vector<int32_t> readers;
    for (int r = 0; r < kReaders; ++r) {
        const int32_t reader = 20 + r;
        readers.push_back(reader);
        ClientSession* session = open(reader);
        area(reader, name);
        ok(reader, add(1, 0, CLIENT_DATA_INT32));
        ok(reader, add(1, 4, CLIENT_DATA_INT32));
        for (uint32_t id = 1; id <= kRequests; ++id) {
            if (id % 2)
                request_registry(session).Add(new CostlyOnSet(session, id, written, &costly, kCost));
            else
                ok(reader, request_data(1, id, 1, PERIOD_SIM_FRAME, 0));
        }
    }
    g.sent.clear();
    Sleep(DWORD(kWorkIntervalUs / 1000 + 1));  // a new interval: every share is whole

    ok(kA, set(9, 9, 0, pair(1, -1)));
    // Each turn answers one request at least before it reads the clock: one more than the run's time holds.
    EXPECT_LE(costly, int(kOutsideRunUs / kCost) + 1) << "the write's own run went on past its piece";
    EXPECT_LT(0u, on_set_pending_writes());
    // Two more writes while the first's answers are owed: each session's rounds read the contents kept for theirs.
    ok(kA, set(9, 9, 0, pair(2, -2)));
    ok(kA, set(9, 9, 0, pair(3, -3)));
    for (int frame = 0; frame < 200 && on_set_pending_writes(); ++frame) {
        chain_execute(kChainFrame, 0, nullptr);
        Sleep(DWORD(kWorkIntervalUs / 1000 + 1));
    }
    ASSERT_EQ(0u, on_set_pending_writes());
    EXPECT_EQ(kReaders * int(kRequests / 2) * 3, costly);
    std::vector<std::string> expected;
    for (int32_t k = 1; k <= 3; ++k)
        for (uint32_t id = 2; id <= kRequests; id += 2)
            expected.push_back(std::to_string(id) + ":" + std::to_string(k) + "," + std::to_string(-k));
    for (int32_t reader : readers) {
        std::vector<std::string> answered;
        for (const Sent& s : data_to(reader))
            answered.push_back(std::to_string(s.word(12)) + ":" + std::to_string(int32_t(s.word(40))) + "," +
                               std::to_string(int32_t(s.word(44))));
        EXPECT_EQ(expected, answered) << "reader " << reader;
        close_session(reader);
    }
    ended_sessions_leave();
}

}  // namespace
