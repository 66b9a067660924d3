// The client-data pieces of all sessions are a running count: after every add, refused add, clear, session end,
// piece of an ended session's release and the server's stop it equals a plain recount of the pieces that
// the sessions' definitions hold (those still leaving counting until freed).
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "velalink/services/clientdata/test_support/client_data_fixture.hxx"

namespace {

using namespace client_data_test;

enum class Op {
    Add,       // `count` pieces of `size` bytes appended to definitions `define` on, `spread` of them in turn
    AddAt,     // one piece of `size` bytes at `count`: refused when it passes the area's largest size
    Clear,     // the definition is cleared
    End,       // the session ends: its definitions go a piece at a time
    Frames,    // `count` frames
    Stop,      // the server stops
};

struct Step {
    Op op;
    int32_t connection;
    uint32_t define = 1;
    uint32_t count = 1;
    int32_t size = 4;
    uint32_t spread = 1;
};

struct Sequence {
    const char* what;
    std::vector<Step> steps;
};

const Sequence kSequences[] = {
    {"adds and clears of two sessions",
     {{Op::Add, kA, 1, 10},
      {Op::Add, kB, 1, 3, CLIENT_DATA_FLOAT64},
      {Op::Add, kA, 2, 5},
      {Op::Clear, kA, 1},
      {Op::Clear, kA, 1},  // no longer there: refused, nothing changes
      {Op::Add, kA, 1, 2}}},
    {"refused adds: a bad size, past the area's size, past the definition's bytes",
     {{Op::Add, kA, 1, 2},
      {Op::Add, kA, 1, 1, 0},
      {Op::AddAt, kA, 3, kClientDataMaxSize, 1},           // a new definition refused: not made
      {Op::Add, kA, 4, 1, int32_t(kClientDataMaxSize)},  // one piece of the whole area
      {Op::Add, kA, 4, 1, 1},                            // one byte more than a definition may hold
      {Op::Clear, kA, 4}}},
    {"past the session's bound of pieces",
     {{Op::Add, kA, 1, 8192, 1},
      {Op::Add, kA, 2, 8192, 1},
      {Op::Add, kA, 3, 8192, 1},
      {Op::Add, kA, 4, 8192, 1},
      {Op::Add, kA, 5, 3, 1},
      {Op::Clear, kA, 2},
      {Op::Add, kA, 5, 3, 1}}},
    {"sessions end while others add: their definitions go in pieces on the frames",
     {{Op::Add, kC, 1, 2000, 1, 900},
      {Op::Add, kB, 1, 2},
      {Op::End, kC},
      {Op::Add, kB, 2, 4},
      {Op::Frames, 0, 0, 1},
      {Op::Add, kB, 3, 1},
      {Op::Add, kA, 1, 1500, 2, 700},
      {Op::End, kA},
      {Op::Frames, 0, 0, 1},
      {Op::Frames, 0, 0, 10},
      {Op::End, kB},
      {Op::Frames, 0, 0, 10}}},
    {"the server stops with definitions live and leaving",
     {{Op::Add, kA, 1, 10}, {Op::Add, kC, 1, 1200, 4, 600}, {Op::End, kC}, {Op::Stop, 0}}},
};

class ClientDataTotalsTest : public ClientDataTest {
protected:
    // The pieces the live sessions' definitions hold, counted afresh.
    size_t recount() const {
        size_t n = 0;
        for (int32_t connection : live_)
            for (uint32_t define : defines_)
                if (const ClientDataDefinition* d = client_data_definition_find(connection + 100, define))
                    n += size_t(d->entries.count);
        return n;
    }
    void run(const Step& step) {
        if (step.connection && !live_.count(step.connection) && step.op != Op::End) {
            open(step.connection);
            live_.insert(step.connection);
        }
        for (uint32_t d = 0; d < step.spread; ++d) defines_.insert(step.define + d);
        switch (step.op) {
            case Op::Add:
                for (uint32_t n = 0; n < step.count; ++n)
                    exceptions_of(step.connection, add(step.define + n % step.spread, 0xFFFFFFFF, step.size));
                break;
            case Op::AddAt: exceptions_of(step.connection, add(step.define, step.count, step.size)); break;
            case Op::Clear: exceptions_of(step.connection, clear(step.define)); break;
            case Op::End:
                close_session(step.connection);
                live_.erase(step.connection);
                break;
            case Op::Frames:
                for (uint32_t i = 0; i < step.count; ++i) chain_execute(kChainFrame, 0, nullptr);
                break;
            case Op::Stop:
                client_data_server_stopped();
                live_.clear();
                break;
        }
    }
    std::set<int32_t> live_{kA, kB};
    std::set<uint32_t> defines_;
};

TEST_F(ClientDataTotalsTest, TheCountOfAllSessionsEqualsARecountAfterEveryStep) {
    for (const Sequence& sequence : kSequences) {
        ASSERT_EQ(0u, client_data_pieces_of_all()) << sequence.what;
        size_t before = 0;
        for (size_t i = 0; i < sequence.steps.size(); ++i) {
            const Step& step = sequence.steps[i];
            run(step);
            const size_t all = client_data_pieces_of_all(), live = recount();
            if (leaving_count(LeavingKind::ClientData) == 0) {
                EXPECT_EQ(live, all) << sequence.what << ", after step " << i;
            } else {
                // What is leaving still counts, and only goes down.
                EXPECT_LT(live, all) << sequence.what << ", after step " << i;
                if (step.op == Op::Frames) {
                    EXPECT_LT(all, before) << sequence.what << ", after step " << i;
                }
            }
            before = all;
        }
        for (int32_t connection : std::set<int32_t>(live_)) run({Op::End, connection});
        leaving_everything();
        EXPECT_EQ(0u, client_data_pieces_of_all()) << sequence.what << ": the count came back";
        client_data_server_stopped();
        live_ = {};
        defines_.clear();
    }
}

// Once the other sessions hold all sessions' pieces, the next is refused (exception 11) in any session; an ended
// session's pieces make room when they have been freed, not before.
TEST_F(ClientDataTotalsTest, TheBoundOfAllSessionsRefusesPastItAndAnEndedSessionsPiecesMakeRoomWhenFreed) {
    constexpr int32_t kFirst = 10;
    const int32_t sessions = int32_t(kMaxClientDataPiecesOfAllClients / kMaxClientDataSessionPieces);
    for (int32_t c = kFirst; c < kFirst + sessions; ++c) {
        open(c);
        // Over all the session's definitions: an ended session's go a piece at a time.
        for (uint32_t n = 0; n < kMaxClientDataSessionPieces; ++n)
            exceptions_of(c, add(1 + n % uint32_t(kMaxClientDataDefinitions), 0xFFFFFFFF, 1));
    }
    EXPECT_EQ(kMaxClientDataPiecesOfAllClients, client_data_pieces_of_all());
    EXPECT_EQ(Ex{"11/-1"}, exceptions_of(kA, add(1, 0, 1)));
    // Its end frees one piece of its definitions at once: that much fits, the rest is refused while they exist.
    close_session(kFirst);
    const size_t room = kMaxClientDataPiecesOfAllClients - client_data_pieces_of_all();
    EXPECT_GT(room, 0u);
    ASSERT_LT(room, kMaxClientDataSessionPieces);
    for (size_t n = 0; n < room; ++n) ok(kA, add(1 + uint32_t(n / 8192), 0xFFFFFFFF, 1));
    EXPECT_EQ(Ex{"11/-1"}, exceptions_of(kA, add(100, 0, 1))) << "the ended session's pieces are still there";
    leaving_all(LeavingKind::ClientData);
    ok(kA, add(100, 0, 1));
    EXPECT_EQ(kMaxClientDataPiecesOfAllClients - kMaxClientDataSessionPieces + room + 1, client_data_pieces_of_all());
    for (int32_t c = kFirst + 1; c < kFirst + sessions; ++c) close_session(c);
}

}  // namespace
