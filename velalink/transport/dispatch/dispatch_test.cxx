#include "velalink/transport/dispatch/dispatcher.hxx"

#include <gtest/gtest.h>

#include <regex>

#include "velalink/transport/dispatch/test_support/dispatch_fixture.hxx"

using namespace velalink;
using dispatch_test::DispatchTest;
using dispatch_test::g;
using dispatch_test::Message;

namespace {

using Strings = std::vector<std::string>;

TEST_F(DispatchTest, ExceptionReplyIsTwentyFourBytesWithItsFourValues) {
    trace_level = TRACE_LEVEL_ERROR;
    send_exception(4, 31, 9, 0xFFFFFFFF);
    ASSERT_EQ(1u, g.sent.size());
    const dispatch_test::Sent& s = g.sent[0];
    EXPECT_EQ(4, s.connection);
    ASSERT_EQ(24u, s.bytes.size());
    const uint32_t expected[] = {24, 21, 1, 31, 9, 0xFFFFFFFF};
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(expected[i], s.word(4 * i)) << "word " << i;
    EXPECT_TRUE(std::regex_match(g.trace, std::regex("\n< \\d+\\.\\d{5} \\[4\\] >>>>>  EXCEPTION=31, SendID=9, "
                                                     "Index=-1  <<<<<")))
        << g.trace;

    g.trace.clear();
    trace_level = TRACE_LEVEL_FATAL;
    send_exception(4, 2, 9, 0);
    EXPECT_EQ(2u, g.sent.size());
    EXPECT_EQ("", g.trace);
}

TEST_F(DispatchTest, SendReplyWritesSizeAndVersionWordOnly) {
    void* block = nullptr;
    ASSERT_EQ(APPFRAME_OK, memory_alloc(MEMORY_POOL_LIBRARY, 20, &block, 0));
    const uint32_t words[] = {0xAAAAAAAA, 0xBBBBBBBB, 38, 7, 0xCCCCCCCC};
    std::memcpy(block, words, sizeof words);
    send_reply(6, block, 20);
    ASSERT_EQ(1u, g.sent.size());
    EXPECT_EQ(6, g.sent[0].connection);
    ASSERT_EQ(20u, g.sent[0].bytes.size());
    const uint32_t expected[] = {20, 21, 38, 7, 0xCCCCCCCC};
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(expected[i], g.sent[0].word(4 * i)) << "word " << i;
}

TEST_F(DispatchTest, DispatchContextNamesTheLastMessageUntilTheNext) {
    g.sessions[3] = {2};
    g.sessions[5] = {2};
    dispatch(3, Message(16, 2, kRequestClose, 41));
    EXPECT_EQ(3, current_client_index());
    EXPECT_EQ(41u, current_send_id());
    report_exception(25, 2);  // a request service reporting later, from a timer
    dispatch(5, Message(17, 2, kRequestClose, 42));  // wrong size: the exception names this message
    EXPECT_EQ(5, current_client_index());
    EXPECT_EQ(42u, current_send_id());
    ASSERT_EQ(2u, g.sent.size());
    EXPECT_EQ(3, g.sent[0].connection);
    EXPECT_EQ(5, g.sent[1].connection);
    EXPECT_EQ((Strings{"25/41/2", "2/42/0"}), dispatch_test::DispatchTest::exceptions());
}

TEST_F(DispatchTest, ConnectionWithoutSessionCanOnlyOpen) {
    trace_level = TRACE_LEVEL_WARNING;
    dispatch(7, Message(16, 4, kRequestOpen, 1));
    EXPECT_EQ((Strings{"2/1/0"}), exceptions());
    EXPECT_TRUE(g.calls.empty());

    g.sent.clear();
    dispatch(7, Message(296, 4, kRequestOpen, 2));
    EXPECT_TRUE(g.sent.empty());
    EXPECT_EQ((Strings{"Open(7, none)"}), g.calls);

    g.calls.clear();
    g.trace.clear();
    dispatch(7, Message(20, 4, 0xF0000003, 12));
    EXPECT_TRUE(g.sent.empty());
    EXPECT_TRUE(g.calls.empty());
    EXPECT_EQ("  Unrecognized Client: received data ignored. [ 7, 12]", g.trace);

    dispatch_sessions_set(nullptr);  // no server: Open cannot be served
    dispatch(7, Message(296, 4, kRequestOpen, 3));
    EXPECT_EQ((Strings{"1/3/-1"}), exceptions());
}

TEST_F(DispatchTest, VersionOtherThanTheSessionsIsRefused) {
    trace_level = TRACE_LEVEL_WARNING;
    g.sessions[2] = {4};
    dispatch(2, Message(16, 3, kRequestClose, 77));
    EXPECT_EQ((Strings{"5/77/0"}), exceptions());
    EXPECT_TRUE(g.calls.empty());
    EXPECT_NE(std::string::npos, g.trace.find("EXCEPTION=5, SendID=77, Index=0  <<<<<Version Mismatch: (0x3)"))
        << g.trace;
}

// The request id is mapped onto the newest variant of the client's protocol that
// the message fits, walking down to older protocols; each variant whose size
// rule fails sends its own exception.
TEST_F(DispatchTest, RequestIdMapsByProtocolVersionWithFallback) {
    const struct {
        uint32_t version, id, size;
        Strings exceptions;  // code/send id/index
        Strings calls;
    } cases[] = {
        {3, 0xF00000B9, 36, {}, {}},
        {3, 0xF00000F2, 36, {}, {}},
        {3, 0xF0000039, 36, {}, {"AddToClientDataDefinitionProto3(0, 0, i0, f0, 0)"}},
        {2, 0xF0000039, 36, {"2/1/0"}, {}},
        {2, 0xF0000039, 32, {}, {"AddToClientDataDefinitionProto2(0, 0, 0, 0)"}},
        {4, 0xF0000039, 36, {}, {"AddToClientDataDefinition(0, 0, i0, f0, 0)"}},
        {21, 0xF0000039, 36, {}, {"AddToClientDataDefinition(0, 0, i0, f0, 0)"}},
        {4, 0xF000003B, 36, {"2/1/0", "2/1/0"}, {"RequestClientDataProto2(0, 0, 0, 0, 0)"}},
        {3, 0xF000003B, 48, {}, {"RequestClientDataProto3(0, 0, 0, 0, 0, 0, 0, 0)"}},
        {4, 0xF000003E, 2328, {"2/1/0"}, {"FlightSaveProto3(\"\"/0, \"\"/0, 0)"}},
        {4, 0xF000003E, 100, {"2/1/0", "2/1/0", "2/1/0"}, {}},
        {4, 0xF000003E, 2588, {}, {"FlightSave(\"\"/0, \"\"/0, \"\"/0, 0)"}},
        {21, 0xF000003E, 2588, {}, {"FlightSave(\"\"/0, \"\"/0, \"\"/0, 0)"}},
        {1000, 0xF000003E, 2588, {}, {"FlightSave(\"\"/0, \"\"/0, \"\"/0, 0)"}},
        {21, 0xF000000D, 20, {}, {"ClearDataDefinition(0)"}},
        {1000, 0xF000000D, 20, {}, {"ClearDataDefinition(0)"}},  // found after many empty steps
        {1, 0xF000000D, 20, {}, {}},                              // below every row
        {21, 0xF000000D, 24, {"2/1/0"}, {}},
        {5, kRequestOpen, 296, {}, {}},
        {2, 5, 16, {}, {}},
        {2, 0xFFFFFFFF, 16, {}, {}},
        // Ids below the first listed one are not requests, whatever the walk would land them on.
        {21, 0xEFFFFFFF, 44, {}, {}},              // SetTrafficSettings' size
        {3, 0xEFFFFFFF, 44, {}, {}},
        {21, kRequestClose - 185, 16, {}, {}},     // Close's size
        {4, kRequestClose - 2 * 185, 16, {}, {}},
    };
    for (const auto& c : cases) {
        g.sent.clear();
        g.calls.clear();
        g.trace.clear();
        g.sessions[1] = {c.version};
        trace_level = TRACE_LEVEL_WARNING;
        dispatch(1, Message(c.size, c.version, c.id, 1));
        const std::string row = "version " + std::to_string(c.version) + ", id " + std::to_string(c.id & 0xFFFF) +
                                ", size " + std::to_string(c.size);
        EXPECT_EQ(c.exceptions, exceptions()) << row;
        EXPECT_EQ(c.calls, g.calls) << row;
        const bool unrecognized = g.trace.find("  Unrecognized Data Received. [ 1, 1]") != std::string::npos;
        EXPECT_EQ(c.calls.empty(), unrecognized) << row << ": " << g.trace;
    }
}

TEST_F(DispatchTest, SizeRangesBoundTheVariablePart) {
    g.sessions[1] = {2};
    const struct {
        uint32_t id, size;
        Strings exceptions;
        Strings calls;
    } cases[] = {
        {0xF0000010, 36, {"2/1/0"}, {}},
        {0xF0000010, 41126, {"2/1/0"}, {}},
        {0xF0000010, 37, {}, {"SetDataOnSimObject(0, 0, 0, 0, 0, data@36/1)"}},
        {0xF0000010, 41125, {}, {"SetDataOnSimObject(0, 0, 0, 0, 0, data@36/41089)"}},
        {0xF000003C, 37, {}, {"SetClientData(0, 0, 0, 0, 0, data@36/1)"}},
        {0xF000003C, 41126, {"2/1/0"}, {}},
        {0xF0000040, 32, {"2/1/0"}, {}},
        {0xF0000040, 33, {}, {"Text(0, f0, 0, 0, data@32/1)"}},
        {0xF0000040, 41121, {}, {"Text(0, f0, 0, 0, data@32/41089)"}},
        {0xF0000040, 41122, {"2/1/0"}, {}},
        {0xF000001E, 21, {}, {"WeatherSetObservation(0, \"\"/0)"}},
        {0xF000001E, 2021, {}, {"WeatherSetObservation(0, \"\"/0)"}},
        {0xF000001E, 2022, {"2/1/0"}, {}},
        {0xF000001E, 20, {"2/1/0"}, {}},
    };
    for (const auto& c : cases) {
        g.sent.clear();
        g.calls.clear();
        dispatch(1, Message(c.size, 2, c.id, 1));
        const std::string row = "id " + std::to_string(c.id & 0xFF) + ", size " + std::to_string(c.size);
        EXPECT_EQ(c.exceptions, exceptions()) << row;
        EXPECT_EQ(c.calls, g.calls) << row;
    }
}

TEST_F(DispatchTest, ReceivedLineCarriesConnectionAndSendId) {
    trace_level = TRACE_LEVEL_NORMAL;
    g.sessions[3] = {2};
    dispatch(3, Message(16, 2, kRequestClose, 9));
    EXPECT_TRUE(std::regex_match(g.trace, std::regex("\n> \\d+\\.\\d{5} \\[ 3, 9\\]Close: "))) << g.trace;
    EXPECT_TRUE(g.sent.empty());

    g.trace.clear();
    trace_level = TRACE_LEVEL_WARNING;  // requests are traced at NORMAL only
    dispatch(3, Message(16, 2, kRequestClose, 10));
    EXPECT_EQ("", g.trace);
}

// Every row of the table is reached by a message of its own size from a client
// of its protocol and reaches its handler, with no exception.
TEST_F(DispatchTest, EveryRowReachesItsHandler) {
    uint32_t count = 0;
    const RequestCase* rows = request_cases(&count);
    ASSERT_EQ(189u, count);
    for (uint32_t i = 0; i < count; ++i) {
        const RequestCase& row = rows[i];
        const uint32_t protocol = row.id >= 0xF0000000u + 0x172 ? 4 : row.id >= 0xF00000B9 ? 3 : 2;
        const uint32_t id = row.id - (protocol - 2) * 185;
        g.sent.clear();
        g.calls.clear();
        g.sessions[1] = {protocol};
        Message message(row.rule.minimum, protocol, id, 1);
        if (id == 0xF0000003) message.put(16, 1u);  // Test: a type that is echoed
        dispatch(1, message);
        EXPECT_TRUE(exceptions().empty()) << row.name << ": " << exceptions().size();
        const bool special = id == 0xF0000002 || id == 0xF0000003 || id == 0xF0000023 || id == 0xF00000A9;
        if (special) continue;
        ASSERT_EQ(1u, g.calls.size()) << row.name;
        EXPECT_EQ(0u, g.calls[0].rfind(row.name, 0)) << row.name << " called " << g.calls[0];
        EXPECT_EQ(std::string::npos, g.calls[0].find("unknown session")) << g.calls[0];
    }
}

}  // namespace
