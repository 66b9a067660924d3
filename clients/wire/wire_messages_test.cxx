#include "clients/wire/wire_messages.hxx"

#include <gtest/gtest.h>

namespace vlwire {
namespace {

struct BuiltRequest {
    const char* name;
    Bytes bytes;
    uint32_t id;
    uint32_t size;
};

TEST(WireMessages, RequestsCarryTheirHeaderAndTheRecordSizeTheServerChecks) {
    const BuiltRequest cases[] = {
        {"Open", open_request(1, "client"), kOpen, 296},
        {"Close", close_request(2), kClose, 16},
        {"Test", test_request(3, 7), kTest, 20},
        {"AddToDataDefinition", add_to_data_definition(4, 1, "PLANE ALTITUDE", "feet", kFloat64), kAddToDataDefinition,
         544},
        {"ClearDataDefinition", clear_data_definition(5, 1), kClearDataDefinition, 20},
        {"RequestDataOnSimObject", request_data_on_sim_object(6, 1, 1, 0, kSecond), kRequestDataOnSimObject, 48},
        {"SubscribeToSystemEvent", subscribe_to_system_event(7, 1, "1sec"), kSubscribeToSystemEvent, 276},
        {"UnsubscribeFromSystemEvent", unsubscribe_from_system_event(8, 1), kUnsubscribeFromSystemEvent, 20},
        {"MapClientEventToSimEvent", map_client_event_to_sim_event(9, 1, "Demo.Ping"), kMapClientEventToSimEvent, 276},
        {"AddClientEventToNotificationGroup", add_client_event_to_notification_group(10, 1, 1),
         kAddClientEventToNotificationGroup, 28},
        {"SetNotificationGroupPriority", set_notification_group_priority(11, 1, 1), kSetNotificationGroupPriority, 24},
        {"TransmitClientEvent", transmit_client_event(12, 0, 1, 42, 1), kTransmitClientEvent, 36},
    };
    uint32_t send_id = 1;
    for (const BuiltRequest& c : cases) {
        const Message m(c.bytes);
        EXPECT_EQ(c.bytes.size(), c.size) << c.name;
        EXPECT_EQ(m.size(), c.size) << c.name;
        EXPECT_EQ(m.version(), kProtocolVersion) << c.name;
        EXPECT_EQ(m.id(), c.id) << c.name;
        EXPECT_EQ(m.u32(12), send_id++) << c.name;
    }
}

TEST(WireMessages, FieldsSitAtTheirOffsets) {
    const Message open(open_request(1, "demo", ClientVersion{21, 0x564C5800, 3, 1, 2, 4}));
    EXPECT_EQ(open.text(16, 256), "demo");
    EXPECT_EQ(open.u32(272), 0u);  // reserved
    EXPECT_EQ(open.u32(276), 0x564C5800u);
    EXPECT_EQ(open.u32(280), 3u);
    EXPECT_EQ(open.u32(292), 4u);

    const Message define(add_to_data_definition(1, 9, "PLANE HEADING DEGREES TRUE", "degrees", kFloat64, -0.5f, 77));
    EXPECT_EQ(define.u32(16), 9u);
    EXPECT_EQ(define.text(20, 256), "PLANE HEADING DEGREES TRUE");
    EXPECT_EQ(define.text(276, 256), "degrees");
    EXPECT_EQ(define.u32(532), uint32_t(kFloat64));
    EXPECT_EQ(define.f32(536), -0.5f);
    EXPECT_EQ(define.u32(540), 77u);

    const Message request(request_data_on_sim_object(1, 5, 9, 0, kSecond, 1, 2, 3, 4));
    const uint32_t fields[] = {5, 9, 0, kSecond, 1, 2, 3, 4};
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(request.u32(16 + 4 * i), fields[i]) << "field " << i;
}

TEST(WireMessages, TextFieldsAreCutToLeaveTheirTerminator) {
    const Message m(subscribe_to_system_event(1, 2, std::string(300, 'x')));
    EXPECT_EQ(m.size(), 276u);
    EXPECT_EQ(m.text(20, 256), std::string(255, 'x'));
    EXPECT_EQ(m.bytes()[275], 0);
}

TEST(WireMessages, ReadingPastTheEndGivesZero) {
    const Message m(Bytes{12, 0, 0, 0, 21, 0, 0, 0, 3, 0, 0, 0});
    EXPECT_EQ(m.id(), 3u);
    EXPECT_EQ(m.u32(10), 0u);
    EXPECT_EQ(m.u64(8), 0u);
    EXPECT_EQ(m.text(12, 10), "");
}

TEST(WireFramer, CutsMessagesByTheirSizeWordWhateverTheReads) {
    Bytes stream;
    for (uint32_t type : {1u, 2u, 3u}) {
        const Bytes m = test_request(type, type);
        stream.insert(stream.end(), m.begin(), m.end());
    }
    const Bytes open = open_request(4, "x");
    stream.insert(stream.end(), open.begin(), open.end());

    // All at once, then one byte at a time: the same four messages in order.
    for (size_t piece : {stream.size(), size_t(1), size_t(7)}) {
        Framer framer;
        std::vector<Message> got;
        for (size_t at = 0; at < stream.size(); at += piece) {
            framer.push(&stream[at], std::min(piece, stream.size() - at));
            while (auto m = framer.next()) got.push_back(*m);
        }
        ASSERT_EQ(got.size(), 4u) << "pieces of " << piece;
        for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(got[i].u32(16), i + 1);
        EXPECT_EQ(got[3].size(), 296u);
        EXPECT_EQ(framer.buffered(), 0u);
        EXPECT_FALSE(framer.faulted());
    }
}

TEST(WireFramer, ASizeWordBelowFourOrAboveTheLimitEndsTheStream) {
    for (uint32_t size : {0u, 3u, 1025u}) {
        Framer framer(1024);
        const Bytes good = close_request(1);
        framer.push(good.data(), good.size());
        const uint8_t bad[8] = {uint8_t(size), uint8_t(size >> 8), 0, 0, 21, 0, 0, 0};
        framer.push(bad, sizeof bad);
        framer.push(good.data(), good.size());
        EXPECT_TRUE(framer.next().has_value()) << size;
        EXPECT_FALSE(framer.next().has_value()) << size;
        EXPECT_TRUE(framer.faulted()) << size;
        EXPECT_FALSE(framer.next().has_value()) << size;
    }
}

TEST(WireMessages, DescribeDecodesTheRepliesByKind) {
    Bytes exception{24, 0, 0, 0, 21, 0, 0, 0, 1, 0, 0, 0, 3, 0, 0, 0, 9, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(describe(Message(exception)), "Exception (id 1, 24 bytes): exception 3, send id 9, index -1");
    Bytes event{28, 0, 0, 0, 21, 0, 0, 0, 4, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 7, 0, 0, 0, 42, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(describe(Message(event)), "Event (id 4, 28 bytes): group -1, event 7, data 42, flags 0x0");
    EXPECT_EQ(describe(Message(Bytes{12, 0, 0, 0, 21, 0, 0, 0, 99, 0, 0, 0})), "Reply 99 (id 99, 12 bytes)");
}

}  // namespace
}  // namespace vlwire
