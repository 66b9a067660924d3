#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/threads/chains.hxx"
#include "velalink/services/clientdata/client_data.hxx"
#include "velalink/services/requests/request_registry.hxx"
#include "velalink/services/requests/request_schedulers.hxx"
#include "velalink/services/requests/requests_service.hxx"
#include "velalink/services/requests/synchronous_block.hxx"
#include "velalink/services/clientdata/test_support/client_data_fixture.hxx"
#include "velalink/services/test_support/service_fixture.hxx"
#include "velalink/transport/server/client_versions.hxx"

namespace {

using namespace client_data_test;

TEST_F(ClientDataTest, TwoClientsShareOneAreaByNameWhateverTheLetterCase) {
    area(kA, "Shared.Area", 16);
    ok(kA, add(5, 0, 8));
    area(kB, "SHARED.area");
    ok(kB, add(9, 4, CLIENT_DATA_INT32));
    ok(kB, add(9, 12, CLIENT_DATA_INT32));
    ok(kB, request_data(1, 30, 9, PERIOD_SIM_FRAME));  // client-data period 3: each write of the area
    EXPECT_TRUE(data_to(kB).empty());

    ok(kA, set(1, 5, 0, pack(int32_t(0), int32_t(-77))));
    ok(kB, set(1, 9, 0, pack(int32_t(11), int32_t(12))));
    const std::vector<Sent> replies = data_to(kB);
    ASSERT_EQ(2u, replies.size());
    EXPECT_EQ((std::vector<uint32_t>{48, 21, 16, 30, 0, 9, 0, 1, 1, 2}),
              (std::vector<uint32_t>{replies[0].word(0), replies[0].word(4), replies[0].word(8), replies[0].word(12),
                                     replies[0].word(16), replies[0].word(20), replies[0].word(24),
                                     replies[0].word(28), replies[0].word(32), replies[0].word(36)}));
    EXPECT_EQ((std::vector<int32_t>{-77, 0}),
              (std::vector<int32_t>{value_at<int32_t>(replies[0], 40), value_at<int32_t>(replies[0], 44)}));
    EXPECT_EQ((std::vector<int32_t>{11, 12}),
              (std::vector<int32_t>{value_at<int32_t>(replies[1], 40), value_at<int32_t>(replies[1], 44)}));
    EXPECT_TRUE(data_to(kA).empty());
    ClientDataArea* shared = client_data_area_find("shared.AREA");
    ASSERT_NE(nullptr, shared);
    EXPECT_EQ(2u, shared->write_counter);
    EXPECT_EQ(1u, on_set_request_count(shared));
    close_session(kB);  // its request goes with it
    EXPECT_EQ(0u, on_set_request_count(shared));
}

TEST_F(ClientDataTest, TheCreatorOwnsTheAreaUntilItsSessionEndsAndTheContentsStay) {
    area(kA, "owned", 8, 1);  // read-only for the others
    ok(kA, add(1, 0, 8));
    ok(kA, set(1, 1, 0, pack(uint32_t(0x11223344), uint32_t(0x55667788))));
    area(kB, "OWNED");
    ok(kB, add(2, 0, CLIENT_DATA_INT32));
    EXPECT_EQ(Ex{"25/1"}, exceptions_of(kB, set(1, 2, 0, pack(uint32_t(9)))));
    EXPECT_EQ(Ex{"32/1"}, exceptions_of(kB, create(1, 8)));
    EXPECT_EQ(Ex{"32/1"}, exceptions_of(kA, create(1, 8)));  // also for the owner

    close_session(kA);
    ClientDataArea* owned = client_data_area_find("owned");
    ASSERT_NE(nullptr, owned);
    EXPECT_EQ(nullptr, owned->owner);
    EXPECT_EQ(1u, owned->read_only);
    ok(kB, set(1, 2, 0, pack(uint32_t(9))));  // read-only without an owner: anyone writes
    ok(kB, create(1, 4));                     // smaller: keeps its size and contents
    EXPECT_EQ(8, owned->buffer.count);
    EXPECT_EQ(0u, owned->read_only);
    ok(kB, request_data(1, 3, 2, PERIOD_ONCE));
    ASSERT_EQ(1u, data_to(kB).size());
    EXPECT_EQ(9u, data_to(kB)[0].word(40));
    open(kC);
    area(kC, "owned");
    ok(kC, add(3, 4, 4));
    ok(kC, request_data(1, 4, 3, PERIOD_ONCE));
    ASSERT_EQ(1u, data_to(kC).size());
    EXPECT_EQ(0x55667788u, data_to(kC)[0].word(40));
}

TEST_F(ClientDataTest, BindingAndCreatingRefuseWhatTheTableNames) {
    EXPECT_EQ(Ex{"3/1"}, exceptions_of(kA, map_name(1, "")));
    ok(kA, map_name(1, "one"));
    EXPECT_EQ(Ex{"29/2"}, exceptions_of(kA, map_name(1, "two")));
    ok(kB, map_name(1, "one"));  // ids are per client
    ok(kA, map_name(2, "two"));
    ok(kA, map_name(3, "three"));
    struct Case {
        uint32_t id, size;
        Ex expected;
    };
    const Case cases[] = {
        {9, 8, {"3/1"}},  {1, 0, {"19/2"}}, {1, 8193, {"19/2"}}, {1, 8192, {}},
        {1, 8192, {"32/1"}}, {2, 1, {}},    {2, 1, {"32/1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + ", " + std::to_string(c.size));
        EXPECT_EQ(c.expected, exceptions_of(kA, create(c.id, c.size)));
    }
    EXPECT_EQ(8192, client_data_area_find("one")->buffer.count);

    // All areas together stay within 0x100000 bytes; a refused area stays as it was.
    client_data_total = kClientDataTotalLimit - 100;
    EXPECT_EQ(Ex{"31/2"}, exceptions_of(kA, create(3, 101)));
    EXPECT_EQ(nullptr, client_data_area_find("three")->owner);
    EXPECT_EQ(0, client_data_area_find("three")->buffer.count);
    ok(kA, create(3, 100));
    EXPECT_EQ(kClientDataTotalLimit, client_data_total);
    close_session(kA);
    ok(kB, create(1, 8192));  // no growth, no limit
    EXPECT_EQ(kClientDataTotalLimit, client_data_total);
    // The server stop frees the areas; what they took is still counted.
    client_data_server_stopped();
    EXPECT_EQ(nullptr, client_data_area_find("one"));
    EXPECT_EQ(kClientDataTotalLimit, client_data_total);
    EXPECT_EQ(Ex{"3/1"}, exceptions_of(kB, create(1, 8)));  // its bindings went with the areas
}

TEST_F(ClientDataTest, DefinitionsPlaceAppendedPiecesAndRefuseBadOnes) {
    for (int i = 0; i < 3; ++i) ok(kA, add(1, 0xFFFFFFFF, CLIENT_DATA_INT32));
    const ClientDataDefinition* d = client_data_definition_find(kA + 100, 1);
    ASSERT_NE(nullptr, d);
    ASSERT_EQ(3, d->entries.count);
    EXPECT_EQ((std::vector<uint32_t>{0, 4, 8, 12, 0, 11}),
              (std::vector<uint32_t>{d->entries[0].offset, d->entries[1].offset, d->entries[2].offset, d->total_size,
                                     d->lowest_offset, d->highest_byte}));

    ok(kA, add(2, 100, 4, 0, 7));
    struct Case {
        const char* what;
        Message message;
        Ex expected;
    };
    const Case cases[] = {
        {"size 0", add(2, 0, 0), {"19/3"}},
        {"code -7", add(2, 0, -7), {"19/3"}},
        {"offset 8192", add(2, 8192, 1), {"19/2"}},
        {"end beyond 8192", add(2, 8190, 4), {"19/2"}},
        {"last byte 8191", add(2, 8191, CLIENT_DATA_INT8), {}},
        {"datum id twice", add(2, 0, 4, 0, 7), {"29/5"}},
        {"a new definition refused", add(3, 8190, 4), {"19/2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.expected, exceptions_of(kA, c.message));
    }
    EXPECT_EQ(nullptr, client_data_definition_find(kA + 100, 3));  // removed again
    area(kA, "defs", 16);
    EXPECT_EQ(Ex{"3/3"}, exceptions_of(kA, request_data(1, 1, 3, PERIOD_ONCE)));

    ok(kA, clear(2));
    EXPECT_EQ(nullptr, client_data_definition_find(kA + 100, 2));
    EXPECT_EQ(Ex{"3/0"}, exceptions_of(kA, clear(2)));
}

TEST_F(ClientDataTest, TheOldProtocolsVariantsCheckTheirReservedFields) {
    open(kC, kOld);
    ok(kC, map_name(1, "old", kOld));
    struct Row {
        const char* what;
        Message message;
        Ex expected;
    };
    const Row rows[] = {
        {"reserved not 0xFFFFFFFF", add_old(1, 0, 4, 0), {"20/4"}},
        {"size 0", add_old(1, 0, 4 * 0), {"19/3"}},
        {"a size that reads as a code", add_old(1, 0, 0xFFFFFFFF), {"19/2"}},
        {"a size", add_old(1, 0, 4), {}},
        {"reserved 1", request_old(1, 1, 1, 0), {"20/4"}},
        {"reserved 2", request_old(1, 1, 1, 0xFFFFFFFF, 1), {"20/5"}},
        {"unknown definition", request_old(1, 1, 2), {"3/3"}},
        {"unbound id", request_old(2, 1, 1), {"3/1"}},
        {"area not created", request_old(1, 1, 1), {"25/-1"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(r.expected, exceptions_of(kC, r.message));
    }
    EXPECT_TRUE(data_to(kC).empty());
}

TEST_F(ClientDataTest, AnOldProtocolRequestAnswersOnceAndLeavesARegisteredRequestOfItsIdAlone) {
    open(kC, kOld);
    ok(kC, map_name(1, "old", kOld));
    ok(kC, create(1, 8, 0, kOld));
    ok(kC, add_old(1, 0, 8));
    ClientDataArea* old = client_data_area_find("old");
    // The same request id registered by a current client of the area.
    area(kA, "old");
    ok(kA, add(1, 0, 8));
    ok(kA, request_data(1, 5, 1, PERIOD_SIM_FRAME));
    ok(kC, set(1, 1, 0, pack(uint32_t(1), uint32_t(2)), 0xFFFFFFFF, kOld));
    ok(kC, request_old(1, 5, 1));
    ok(kC, request_old(1, 5, 1));
    ASSERT_EQ(2u, data_to(kC).size());
    EXPECT_EQ(48u, data_to(kC)[0].bytes.size());
    EXPECT_EQ((std::vector<uint32_t>{5, 0, 1, 0, 1, 1, 1, 1, 2}),
              (std::vector<uint32_t>{data_to(kC)[0].word(12), data_to(kC)[0].word(16), data_to(kC)[0].word(20),
                                     data_to(kC)[0].word(24), data_to(kC)[0].word(28), data_to(kC)[0].word(32),
                                     data_to(kC)[0].word(36), data_to(kC)[0].word(40), data_to(kC)[0].word(44)}));
    EXPECT_EQ(1u, on_set_request_count(old));
    EXPECT_EQ(1u, data_to(kA).size());  // from the write
}

TEST_F(ClientDataTest, WritesAreCheckedAgainstTheMessageTheDefinitionAndTheArea) {
    area(kA, "six", 6);
    ok(kA, add(1, 0, 4));
    ok(kA, add(1, 0xFFFFFFFF, 4));  // 4 to 7: meets the end of the 6-byte area
    ok(kA, add(2, 0, 1, 0, 7));
    ok(kA, add(2, 5, 1, 0, 8));
    ok(kA, add(3, 0, 4, 0, 10));
    ClientDataArea* six = client_data_area_find("six");
    struct Case {
        const char* what;
        Message message;
        Ex expected;
        uint32_t writes;  // the area's write counter after it
    };
    const Case cases[] = {
        {"flags 2", set(1, 1, 2, pack(uint64_t(0))), {"20/3"}, 0},
        {"unknown definition", set(1, 4, 0, pack(uint64_t(0))), {"3/2"}, 0},
        {"unbound id", set(2, 1, 0, pack(uint64_t(0))), {"3/1"}, 0},
        {"fixed unit size not the total", set(1, 1, 0, pack(uint32_t(0))), {"19/5"}, 0},
        {"unit size beyond the message", set(1, 1, 0, pack(uint32_t(0)), 8), {"19/5"}, 0},
        {"tagged unit size 4", set(1, 2, 1, pack(uint32_t(7))), {"19/5"}, 0},
        {"a piece past the end", set(1, 1, 0, pack(uint32_t(0x04030201), uint32_t(0x08070605))), {"31/5"}, 1},
        {"tagged: datum 9 unknown", set(1, 2, 1, pack(uint32_t(8), uint8_t(0xA8), uint32_t(9), uint8_t(0xAA),
                                                    uint32_t(7), uint8_t(0xA7))), {"30/9"}, 2},
        {"tagged: a piece cut short", set(1, 3, 1, pack(uint32_t(10), uint8_t(0xB1), uint8_t(0xB2))), {"19/5"}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.expected, exceptions_of(kA, c.message));
        EXPECT_EQ(c.writes, six->write_counter);
    }
    // The fixed write kept what fitted, the tagged walk stopped at datum 9.
    EXPECT_EQ((std::vector<uint8_t>{0x01, 0x02, 0x03, 0x04, 0x05, 0xA8}),
              std::vector<uint8_t>(six->buffer.data, six->buffer.data + 6));
}

TEST_F(ClientDataTest, ChangedOnlyRequestsWaitForAWriteExceptOnce) {
    area(kA, "quiet", 8);
    ok(kA, add(1, 0, 8));
    ok(kA, request_data(1, 1, 1, PERIOD_VISUAL_FRAME, DATA_REQUEST_FLAG_CHANGED));
    chain_execute(kChainFrame, 0, nullptr);
    EXPECT_TRUE(data_to(kA).empty());  // never written: not read
    ok(kA, request_data(1, 2, 1, PERIOD_ONCE, DATA_REQUEST_FLAG_CHANGED));
    ASSERT_EQ(1u, data_to(kA).size());
    EXPECT_EQ(2u, data_to(kA)[0].word(12));

    ok(kA, set(1, 1, 0, pack(uint64_t(5))));
    chain_execute(kChainFrame, 0, nullptr);
    chain_execute(kChainFrame, 0, nullptr);  // unchanged since
    ASSERT_EQ(2u, data_to(kA).size());
    EXPECT_EQ(5u, data_to(kA)[1].word(40));
    // Without the changed-only flag every frame answers.
    ok(kA, request_data(1, 1, 1, PERIOD_VISUAL_FRAME));
    chain_execute(kChainFrame, 0, nullptr);
    chain_execute(kChainFrame, 0, nullptr);
    EXPECT_EQ(4u, data_to(kA).size());
}

TEST_F(ClientDataTest, EvaluationsReportMissingDefinitionsAndAreasThatDoNotHoldThePieces) {
    area(kA, "small", 4);
    ok(kA, map_name(2, "never created"));
    ok(kA, add(1, 0, 4));
    ok(kA, add(2, 2, 4));
    struct Case {
        const char* what;
        uint32_t client_data_id, define_id;
        Ex expected;
    };
    const Case cases[] = {
        {"area not created", 2, 1, {"25/-1"}},
        {"a piece beyond the area", 1, 2, {"31/-1"}},
        {"it fits", 1, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.expected, exceptions_of(kA, request_data(c.client_data_id, 1, c.define_id, PERIOD_ONCE)));
    }
    EXPECT_EQ(1u, data_to(kA).size());

    // A definition cleared under a registered request: the request reports it to its own client.
    ok(kA, request_data(1, 9, 1, PERIOD_SIM_FRAME));
    ok(kA, clear(1));
    area(kB, "small");
    ok(kB, add(1, 0, 4));
    g.sent.clear();
    ok(kB, set(1, 1, 0, pack(uint32_t(3))));
    ASSERT_EQ(1u, g.sent.size());
    EXPECT_EQ((std::vector<uint32_t>{uint32_t(kA), REPLY_EXCEPTION, EXCEPTION_ERROR, kNoParameter}),
              (std::vector<uint32_t>{uint32_t(g.sent[0].connection), g.sent[0].word(8), g.sent[0].word(12),
                                     g.sent[0].word(20)}));
}

TEST_F(ClientDataTest, EpsilonsHoldBackSmallChangesByTheirPiecesType) {
    area(kA, "moving", 16);
    ok(kA, add(1, 0, CLIENT_DATA_FLOAT32, 0.5f));
    ok(kA, add(2, 4, CLIENT_DATA_INT16, -2.9f));  // |trunc| = 2
    ok(kA, add(3, 8, CLIENT_DATA_FLOAT64, 0.0f));
    ok(kA, request_data(1, 1, 1, PERIOD_SIM_FRAME, DATA_REQUEST_FLAG_CHANGED));
    ok(kA, request_data(1, 2, 2, PERIOD_SIM_FRAME, DATA_REQUEST_FLAG_CHANGED));
    ok(kA, request_data(1, 3, 3, PERIOD_SIM_FRAME, DATA_REQUEST_FLAG_CHANGED));
    struct Step {
        float f;
        int16_t i;
        double d;
        bool f_sent, i_sent, d_sent;
    };
    const Step steps[] = {
        {10.0f, 100, 1.0, true, true, true},     {10.4f, 102, 1.0, false, false, false},
        {10.6f, 103, -0.0, true, true, true},    {11.0f, 101, -0.0, false, false, false},
        {11.2f, 98, 1e-300, true, true, true},
    };
    size_t expected[4] = {};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.f);
        std::vector<uint8_t> bytes = pack(s.f, s.i, int16_t(0), s.d);
        ok(kA, add(4, 0, 16));
        ok(kA, set(1, 4, 0, bytes));
        expected[1] += s.f_sent;
        expected[2] += s.i_sent;
        expected[3] += s.d_sent;
        for (uint32_t id = 1; id <= 3; ++id) {
            size_t count = 0;
            for (const Sent& r : data_to(kA)) count += r.word(12) == id;
            EXPECT_EQ(expected[id], count) << "request " << id;
        }
        ok(kA, clear(4));
    }
    EXPECT_FLOAT_EQ(11.2f, value_at<float>(data_to(kA)[data_to(kA).size() - 3], 40));
}

TEST_F(ClientDataTest, ATaggedChangedOnlyAnswerCarriesOnlyThePiecesThatMoved) {
    area(kA, "tagged", 8);
    ok(kA, add(1, 0, CLIENT_DATA_INT32, 0, 70));
    ok(kA, add(1, 4, CLIENT_DATA_INT32, 0, 71));
    ok(kA, request_data(1, 6, 1, PERIOD_SIM_FRAME, DATA_REQUEST_FLAG_CHANGED | DATA_REQUEST_FLAG_TAGGED));
    ok(kA, set(1, 1, 1, pack(uint32_t(70), int32_t(1), uint32_t(71), int32_t(2))));
    ok(kA, set(1, 1, 1, pack(uint32_t(71), int32_t(3))));
    ok(kA, set(1, 1, 1, pack(uint32_t(71), int32_t(3))));  // written, unchanged
    const std::vector<Sent> replies = data_to(kA);
    ASSERT_EQ(2u, replies.size());
    EXPECT_EQ((std::vector<uint32_t>{56, 2, 70, 1, 71, 2}),
              (std::vector<uint32_t>{replies[0].word(0), replies[0].word(36), replies[0].word(40),
                                     replies[0].word(44), replies[0].word(48), replies[0].word(52)}));
    EXPECT_EQ((std::vector<uint32_t>{48, 1, 71, 3}),
              (std::vector<uint32_t>{replies[1].word(0), replies[1].word(36), replies[1].word(40),
                                     replies[1].word(44)}));
}

TEST_F(ClientDataTest, ManyDefinitionsAndRequestsAreBoundedAndTraced) {
    for (uint32_t id = 0; id < kMaxClientDataDefinitions; ++id) exceptions_of(kA, add(id, 0, 1));
    EXPECT_EQ((Ex{"11/-1", "3/1"}), exceptions_of(kA, add(5000, 0, 1)));
    ok(kA, add(999, 1, 1));  // an existing definition still grows

    area(kA, "traced", 2);
    trace_level = TRACE_LEVEL_VERBOSE;
    ok(kA, request_data(1, 3, 999, PERIOD_ONCE, DATA_REQUEST_FLAG_BLOCK));
    EXPECT_NE("", service_test::trace_line("ClientData: RequestID=3  DefineID=999  dwSize=44"));
    EXPECT_EQ(44u, data_to(kA)[0].bytes.size());
    EXPECT_FALSE(synchronous_block_is_blocked(kA + 100));  // the block flag does not block for client data
    EXPECT_EQ(Ex{"27/4"}, exceptions_of(kA, request_data(1, 4, 999, 5)));
}

}  // namespace

namespace {

// An ended session's bindings go a piece at a time, the first as it ends, the rest on the frames after: an area
// only mapped counts towards the server's areas until its last binding goes, and one another session binds
// meanwhile stays. A stopped server takes the rest at once, the bindings before the areas.
TEST_F(ClientDataTest, AnEndedSessionsBindingsGoAPieceAFrameAndItsAreasCountUntilThen) {
    constexpr int kNames = 1000;
    auto name = [](int i) { return "leaving " + std::to_string(i); };
    auto left = [&] {
        int n = 0;
        for (int i = 0; i < kNames; ++i) n += client_data_area_find(name(i).c_str()) != nullptr;
        return n;
    };
    for (bool stops : {false, true}) {
        open(kC);
        for (int i = 0; i < kNames; ++i) ok(kC, map_name(uint32_t(i + 1), name(i)));
        for (uint32_t d = 1; d <= 1000; ++d) ok(kC, add(d, 0, 16));
        ASSERT_EQ(kNames, left());
        close_session(kC);
        int now = left();
        EXPECT_LT(0, now);
        EXPECT_GT(kNames, now);
        EXPECT_EQ(nullptr, client_data_definition_find(kC + 100, 1));
        ok(kB, map_name(stops ? 8 : 7, name(kNames - 1)));  // still bound by the ended session: B shares it
        if (stops) {
            client_data_server_stopped();
            EXPECT_EQ(0, left());
            continue;
        }
        for (int frame = 0; now > 1 && frame < 100; ++frame) {
            chain_execute(1, 0, nullptr);
            const int then = left();
            EXPECT_LT(then, now) << "frame " << frame;
            now = then;
        }
        EXPECT_EQ(1, now);
        EXPECT_NE(nullptr, client_data_area_find(name(kNames - 1).c_str()));
    }
}

}  // namespace

namespace {

// What a connection's client-data answers carried: the request, the one byte value its data was filled with
// (0xFFFF: not one value), whether it was tagged.
struct Answer {
    uint32_t request_id;
    uint32_t value;
    bool tagged;
    bool operator==(const Answer&) const = default;
};

// Moves the client-data answers out of the sent messages (so that thousands of 8 KB answers are not all held).
void take_answers(std::map<int32_t, std::vector<Answer>>& into) {
    for (const Sent& s : g.sent) {
        if (s.word(8) != REPLY_CLIENT_DATA) continue;
        const bool tagged = (s.word(24) & DATA_REQUEST_FLAG_TAGGED) != 0;
        const size_t at = 40 + (tagged ? 4 : 0);
        uint32_t value = 0xFFFF;
        if (s.bytes.size() == at + kClientDataMaxSize) {
            value = s.bytes[at];
            for (size_t i = at; i < s.bytes.size(); ++i)
                if (s.bytes[i] != value) value = 0xFFFF;
        }
        into[s.connection].push_back(Answer{s.word(12), value, tagged});
    }
    g.sent.clear();
}

}  // namespace

// A write that wakes more on-set answers than the share outside frames allows is split: the write returns with
// some answered, the rest follow from the frames, each session's in the order of writes and request ids, each
// with the bytes its write gave (a later write changed the area meanwhile); changed-only requests answer a
// write that left the bytes as they were with nothing. A session that ends while its answers are owed lets
// them go, and gets no more.
TEST_F(ClientDataTest, AWriteWakingMoreThanItsShareIsSplitAndEveryAnswerComesInOrderWithItsBytes) {
    constexpr int32_t kFirst = 10, kListeners = 64;
    constexpr uint32_t kRequests = 100;
    auto flags_of = [](uint32_t id) {
        return id % 3 == 0 ? DATA_REQUEST_FLAG_CHANGED | DATA_REQUEST_FLAG_TAGGED
                           : id % 3 == 1 ? DATA_REQUEST_FLAG_CHANGED : 0u;
    };
    area(kA, "split", kClientDataMaxSize);
    ok(kA, add(1, 0, int32_t(kClientDataMaxSize)));
    listeners(kFirst, kListeners, "split", 0, kClientDataMaxSize, kRequests, flags_of);
    std::map<int32_t, std::vector<Answer>> got;
    take_answers(got);
    ASSERT_TRUE(got.empty());
    auto write = [&](uint8_t value) { ok(kA, set(1, 1, 0, std::vector<uint8_t>(kClientDataMaxSize, value))); };
    auto frames_until_done = [&] {
        for (int frame = 0; frame < 2000 && on_set_pending_writes(); ++frame) {
            chain_execute(kChainFrame, 0, nullptr);
            take_answers(got);
        }
        EXPECT_EQ(0u, on_set_pending_writes());
    };

    write(1);
    take_answers(got);
    size_t answered = 0;
    for (const auto& entry : got) answered += entry.second.size();
    EXPECT_LT(0u, answered) << "the write answers as much as its share allows at once";
    EXPECT_GT(size_t(kListeners) * kRequests, answered) << "the rest waits for the frames";
    EXPECT_LT(0u, on_set_pending_writes());
    write(2);  // the area changes while the first write's answers are owed
    take_answers(got);
    // A session still owed answers ends: how far the write's share reached depends on the machine's speed.
    int32_t leaving = 0;
    for (int32_t c = kFirst; c < kFirst + kListeners; ++c) {
        const ClientRequests* state = client_requests_find(c + 100);
        if (state && static_cast<OnSetRequestScheduler*>(state->registry.Scheduler(PERIOD_ON_SET))->PendingWrites())
            leaving = c;
    }
    ASSERT_NE(0, leaving);
    const size_t owed = on_set_pending_writes();
    const size_t leaving_had = got[leaving].size();
    close_session(leaving);
    EXPECT_GT(owed, on_set_pending_writes()) << "an ended session's owed answers go with it";
    frames_until_done();
    write(2);  // the same bytes again: only the requests without the changed-only flag answer
    take_answers(got);
    frames_until_done();

    for (int32_t c = kFirst; c < kFirst + kListeners; ++c) {
        SCOPED_TRACE("connection " + std::to_string(c));
        if (c == leaving) {
            EXPECT_EQ(leaving_had, got[c].size()) << "nothing after its end";
            continue;
        }
        std::vector<Answer> expected;
        for (uint8_t value : {1, 2, 3})
            for (uint32_t id = 1; id <= kRequests; ++id)
                if (value < 3 || !(flags_of(id) & DATA_REQUEST_FLAG_CHANGED))
                    expected.push_back(Answer{id, value == 3 ? 2u : value, (flags_of(id) & DATA_REQUEST_FLAG_TAGGED) != 0});
        ASSERT_EQ(expected.size(), got[c].size());
        EXPECT_TRUE(expected == got[c]);
    }
}

// Sessions whose on-set requests are all changed-only: a write that moves nothing answers nothing, however many
// times it comes, and each answer that something did move still comes, as a request per request gives it: the
// bytes written, a definition that grew, a request added, a definition cleared.
TEST_F(ClientDataTest, WritesThatMoveNothingAnswerNothingAndWhatMovesStillAnswers) {
    constexpr int32_t kFirst = 10, kListeners = 4;
    constexpr uint32_t kRequests = 50;
    constexpr int32_t kGrows = kFirst + 1, kAdds = kFirst + 2, kClears = kFirst + 3;
    auto flags_of = [](uint32_t id) { return DATA_REQUEST_FLAG_CHANGED | (id % 2 ? DATA_REQUEST_FLAG_TAGGED : 0u); };
    area(kA, "still", 16);
    ok(kA, add(1, 0, 16));
    for (int32_t c = kFirst; c < kFirst + kListeners; ++c) {
        open(c);
        area(c, "still");
        ok(c, add(1, 0, 8, 0, 1));
        ok(c, add(1, 8, 8, 0, 2));
        for (uint32_t id = 1; id <= kRequests; ++id) ok(c, request_data(1, id, 1, PERIOD_SIM_FRAME, flags_of(id)));
    }
    // Each step: what each connection's answers were (request id and first data byte; exceptions as 1000 + code).
    auto step = [&](const Message& m, int32_t from = kA) {
        g.sent.clear();
        ok(from, m);
        for (int frame = 0; frame < 100 && on_set_pending_writes(); ++frame) chain_execute(kChainFrame, 0, nullptr);
        EXPECT_EQ(0u, on_set_pending_writes());
        std::map<int32_t, std::vector<uint32_t>> out;
        for (const Sent& s : g.sent) {
            if (s.connection < kFirst) continue;
            if (s.word(8) == REPLY_EXCEPTION) out[s.connection].push_back(1000 + s.word(12));
            if (s.word(8) != REPLY_CLIENT_DATA) continue;
            const bool tagged = (s.word(24) & DATA_REQUEST_FLAG_TAGGED) != 0;
            out[s.connection].push_back(s.word(12) * 1000 + s.bytes[tagged ? 44 : 40]);
        }
        return out;
    };
    auto all = [&](uint8_t value) {
        std::vector<uint32_t> answers;
        for (uint32_t id = 1; id <= kRequests; ++id) answers.push_back(id * 1000 + value);
        return answers;
    };
    using Answers = std::map<int32_t, std::vector<uint32_t>>;
    auto everyone = [&](uint8_t value) {
        Answers out;
        for (int32_t c = kFirst; c < kFirst + kListeners; ++c) out[c] = all(value);
        return out;
    };
    auto bytes = [](uint8_t value) { return std::vector<uint8_t>(16, value); };

    EXPECT_EQ(everyone(1), step(set(1, 1, 0, bytes(1))));
    for (int again = 0; again < 3; ++again) EXPECT_EQ(Answers{}, step(set(1, 1, 0, bytes(1)))) << again;
    EXPECT_EQ(everyone(2), step(set(1, 1, 0, bytes(2))));
    EXPECT_EQ(Answers{}, step(set(1, 1, 0, bytes(2))));
    // A tagged write of the second piece alone moves that piece: the tagged requests carry it only.
    {
        std::vector<uint8_t> tagged = pack(uint32_t(2));
        for (int i = 0; i < 8; ++i) tagged.push_back(3);
        Answers expected;
        for (int32_t c = kFirst; c < kFirst + kListeners; ++c)
            for (uint32_t id = 1; id <= kRequests; ++id) expected[c].push_back(id * 1000 + (id % 2 ? 3 : 2));
        ok(kA, add(2, 0, 8, 0, 1));
        ok(kA, add(2, 8, 8, 0, 2));
        EXPECT_EQ(expected, step(set(1, 2, 1, tagged)));
        EXPECT_EQ(Answers{}, step(set(1, 2, 1, tagged)));
    }
    const std::vector<uint8_t> last = [] {
        std::vector<uint8_t> b(16, 2);
        std::fill(b.begin() + 8, b.end(), 3);
        return b;
    }();
    ok(kGrows, add(1, 0, 4));  // a wider answer: new, whole
    EXPECT_EQ((Answers{{kGrows, all(2)}}), step(set(1, 1, 0, last)));
    ok(kAdds, request_data(1, kRequests + 1, 1, PERIOD_SIM_FRAME, DATA_REQUEST_FLAG_CHANGED));
    EXPECT_EQ((Answers{{kAdds, std::vector<uint32_t>{(kRequests + 1) * 1000 + 2}}}), step(set(1, 1, 0, last)));
    ok(kClears, clear(1));
    EXPECT_EQ((Answers{{kClears, std::vector<uint32_t>(kRequests, 1000 + EXCEPTION_ERROR)}}), step(set(1, 1, 0, last)));
    EXPECT_EQ((Answers{{kClears, std::vector<uint32_t>(kRequests, 1000 + EXCEPTION_ERROR)}}), step(set(1, 1, 0, last)));
}
