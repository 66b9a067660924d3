// End to end: the host program and the library under Wine, and a client in
// this test talking to them over TCP IPv4, TCP IPv6, the named pipe and the
// in-process channel, in bytes only.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "tests/e2e/test_support/e2e_client.hxx"

namespace e2e {
namespace {

using namespace vlwire;

constexpr Channel kChannels[] = {Channel::kIPv4, Channel::kIPv6, Channel::kPipe, Channel::kInProcess};

class EndToEnd : public testing::TestWithParam<Channel> {
protected:
    void SetUp() override {
        if (!shared_host()) FAIL() << "the host did not start";
    }
    // A session whose Open was answered with the Open reply.
    Session open() {
        Message reply;
        std::string error;
        auto s = open_session(GetParam(), &reply, &error);
        if (!s) ADD_FAILURE() << channel_name(GetParam()) << ": " << error;
        else EXPECT_EQ(reply.id(), uint32_t(kReplyOpen)) << describe(reply);
        return s ? std::move(*s) : Session{};
    }
};

std::string param_name(const testing::TestParamInfo<Channel>& info) { return channel_name(info.param); }

TEST_P(EndToEnd, OpenIsAnsweredWithTheServersNameVersionsAndGeneration) {
    Message reply;
    std::string error;
    auto s = open_session(GetParam(), &reply, &error);
    ASSERT_TRUE(s) << error;
    ASSERT_EQ(reply.bytes().size(), 308u);
    EXPECT_EQ(reply.size(), 308u);
    EXPECT_EQ(reply.version(), 21u);
    EXPECT_EQ(reply.id(), 2u);
    EXPECT_EQ(reply.text(12, 256), "Kestrom\xAE Velatrix\xAE v3");
    const uint32_t versions[] = {3, 0, 3, 0, 3, 0, 0, 0};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(reply.u32(268 + 4 * i), versions[i]) << "version word " << i;
    EXPECT_NE(reply.u32(300), 0u) << "generation";
    EXPECT_EQ(reply.u32(304), 0u);
    // Bytes 12 + strlen .. 267 of the name field are zero.
    for (size_t i = 12 + std::strlen("Kestrom\xAE Velatrix\xAE v3"); i < 268; ++i) ASSERT_EQ(reply.bytes()[i], 0) << i;
}

// Over the channels that carry a connection's bytes as they are (the relay hands
// over its client's Open once), a refused Open leaves the connection usable.
TEST(EndToEndOpen, RefusedOpensAreAnsweredAndALaterOpenIsServed) {
    for (Channel channel : {Channel::kIPv4, Channel::kIPv6, Channel::kPipe}) {
        std::string error;
        auto c = connect(channel, &error);
        ASSERT_TRUE(c) << channel_name(channel) << ": " << error;
        // An Open of 16 bytes: exception 2, index 0, and no session.
        auto refused = exchange(*c, RequestBuilder(kOpen, 31).finish(), kReplyWaitMs);
        ASSERT_TRUE(refused) << channel_name(channel);
        EXPECT_EQ(refused->id(), uint32_t(kReplyException)) << describe(*refused);
        EXPECT_EQ(refused->u32(12), 2u);
        EXPECT_EQ(refused->u32(16), 31u);
        EXPECT_EQ(refused->u32(20), 0u);
        // A client version this protocol does not name: exception 5, index 0, then the quit message.
        auto old = exchange(*c, open_request(32, "old client", ClientVersion{21, 0x564C5800, 2, 5, 0, 0}), kReplyWaitMs);
        ASSERT_TRUE(old) << channel_name(channel);
        EXPECT_EQ(old->id(), uint32_t(kReplyException)) << describe(*old);
        EXPECT_EQ(old->u32(12), 5u);
        EXPECT_EQ(old->u32(16), 32u);
        EXPECT_EQ(old->u32(20), 0u);
        auto quit = c->read(kReplyWaitMs);
        ASSERT_TRUE(quit) << channel_name(channel);
        EXPECT_EQ(quit->id(), uint32_t(kReplyQuit));
        // The connection still takes an Open.
        auto reply = exchange(*c, open_request(33, "end-to-end test"), kReplyWaitMs);
        ASSERT_TRUE(reply) << channel_name(channel);
        EXPECT_EQ(reply->id(), uint32_t(kReplyOpen)) << describe(*reply);
    }
}

TEST_P(EndToEnd, TestIsEchoedWithItsTypeAndTimesAndTypeZeroIsNot) {
    Session s = open();
    ASSERT_TRUE(s.connection);
    ASSERT_TRUE(s.write(test_request(s.next(), 0)));
    ASSERT_TRUE(s.write(test_request(s.next(), 5)));
    auto echo = s.connection->read(kReplyWaitMs);  // the first message back answers type 5
    ASSERT_TRUE(echo);
    EXPECT_EQ(echo->size(), 48u);
    EXPECT_EQ(echo->version(), 21u);
    EXPECT_EQ(echo->id(), 0x10001u);
    for (size_t i = 12; i < 28; ++i) EXPECT_EQ(echo->bytes()[i], 0) << i;
    EXPECT_EQ(echo->u32(28), 5u);
    EXPECT_NE(echo->u64(32), 0u);
    EXPECT_LE(echo->u64(32), echo->u64(40)) << "received before answered";
}

// The user aircraft flies a climbing left turn at a steady speed: altitude rises, the heading falls (through
// north, from 360 on).
TEST_P(EndToEnd, UserAircraftDataComesOnceAndThenEverySecondInOrder) {
    Session s = open();
    ASSERT_TRUE(s.connection);
    ASSERT_TRUE(s.write(add_to_data_definition(s.next(), 1, "PLANE ALTITUDE", "feet", kFloat64)));
    ASSERT_TRUE(s.write(add_to_data_definition(s.next(), 1, "PLANE HEADING DEGREES TRUE", "degrees", kFloat64)));
    ASSERT_TRUE(s.write(add_to_data_definition(s.next(), 1, "AIRSPEED TRUE", "knots", kFloat64)));
    ASSERT_TRUE(s.write(request_data_on_sim_object(s.next(), 11, 1, kUserObject, kOnce)));
    auto once = s.wait_for(kReplyObjectData);
    ASSERT_TRUE(once);
    EXPECT_EQ(once->size(), 40u + 3 * 8);
    EXPECT_EQ(once->u32(12), 11u);  // request id
    EXPECT_EQ(once->u32(20), 1u);   // define id
    EXPECT_EQ(once->u32(28), 1u);   // entry 1
    EXPECT_EQ(once->u32(32), 1u);   // of 1
    EXPECT_EQ(once->u32(36), 3u);   // datums
    EXPECT_GT(once->f64(40), 4000.0);
    EXPECT_GT(once->f64(56), 100.0);

    ASSERT_TRUE(s.write(request_data_on_sim_object(s.next(), 12, 1, kUserObject, kSecond)));
    double altitude = once->f64(40), heading = once->f64(48), airspeed = once->f64(56);
    for (int n = 0; n < 3; ++n) {
        auto m = s.wait_for(kReplyObjectData, 5000);
        ASSERT_TRUE(m) << "periodic reply " << n;
        ASSERT_EQ(m->u32(12), 12u);
        EXPECT_GT(m->f64(40), altitude) << n;
        const double turned = std::fmod(heading - m->f64(48) + 360.0, 360.0);
        EXPECT_TRUE(turned > 0.0 && turned < 180.0) << n << ": " << heading << " then " << m->f64(48);
        EXPECT_TRUE(m->f64(48) >= 0.0 && m->f64(48) < 360.0) << m->f64(48);
        EXPECT_EQ(m->f64(56), airspeed) << n;
        altitude = m->f64(40), heading = m->f64(48), airspeed = m->f64(56);
    }
}

TEST_P(EndToEnd, SystemEventOfEverySecondArrivesAsAnEvent) {
    Session s = open();
    ASSERT_TRUE(s.connection);
    ASSERT_TRUE(s.write(subscribe_to_system_event(s.next(), 77, "1sec")));
    for (int n = 0; n < 2; ++n) {
        auto event = s.wait_for(kReplyEvent, 5000);
        ASSERT_TRUE(event) << n;
        EXPECT_EQ(event->size(), 28u);
        EXPECT_EQ(event->u32(12), 0xFFFFFFFFu);  // not from a group
        EXPECT_EQ(event->u32(16), 77u);
    }
}

// A client event sent at the priority of its own notification group comes back to the client.
TEST_P(EndToEnd, ClientEventComesBackThroughItsNotificationGroup) {
    Session s = open();
    ASSERT_TRUE(s.connection);
    ASSERT_TRUE(s.write(map_client_event_to_sim_event(s.next(), 5, "E2E.Ping")));
    ASSERT_TRUE(s.write(add_client_event_to_notification_group(s.next(), 3, 5)));
    ASSERT_TRUE(s.write(set_notification_group_priority(s.next(), 3, 1)));
    constexpr uint32_t kGroupIsPriority = 0x10;
    ASSERT_TRUE(s.write(transmit_client_event(s.next(), kUserObject, 5, 4242, 1, kGroupIsPriority)));
    auto event = s.connection->read(kReplyWaitMs);
    ASSERT_TRUE(event);
    ASSERT_EQ(event->id(), uint32_t(kReplyEvent)) << describe(*event);
    EXPECT_EQ(event->u32(12), 3u);     // group
    EXPECT_EQ(event->u32(16), 5u);     // client event
    EXPECT_EQ(event->u32(20), 4242u);  // data
    EXPECT_EQ(event->u32(24), 0u);
}

TEST_P(EndToEnd, RefusedRequestsAreAnsweredWithAnExceptionNamingTheirSendId) {
    Session s = open();
    ASSERT_TRUE(s.connection);
    Bytes short_test = RequestBuilder(kTest, 0).u32(1).u32(0).finish();  // 24 bytes where 20 are wanted
    struct Case {
        const char* what;
        Bytes request;
        uint32_t code, index;
    } cases[] = {
        {"data of a definition never made", request_data_on_sim_object(0, 1, 99, kUserObject, kOnce), 3, 2},
        {"a Test of the wrong size", short_test, 2, 0},
        {"a units name nobody knows", add_to_data_definition(0, 1, "PLANE ALTITUDE", "furlongs", kFloat64), 7, 3},
        {"a system event nobody knows", subscribe_to_system_event(0, 1, "NoSuchEvent"), 7, 2},
    };
    uint32_t send_id = 9000;
    for (Case& c : cases) {
        ++send_id;
        std::memcpy(&c.request[12], &send_id, 4);
        ASSERT_TRUE(s.write(c.request)) << c.what;
        auto reply = s.connection->read(kReplyWaitMs);
        ASSERT_TRUE(reply) << c.what;
        ASSERT_EQ(reply->id(), uint32_t(kReplyException)) << c.what << ": " << describe(*reply);
        EXPECT_EQ(reply->size(), 24u) << c.what;
        EXPECT_EQ(reply->version(), 21u) << c.what;
        EXPECT_EQ(reply->u32(12), c.code) << c.what;
        EXPECT_EQ(reply->u32(16), send_id) << c.what;
        EXPECT_EQ(reply->u32(20), c.index) << c.what;
    }
}

TEST_P(EndToEnd, ManyMessagesInOneWriteAreAllAnsweredInOrder) {
    Session s = open();
    ASSERT_TRUE(s.connection);
    Bytes batch;
    for (uint32_t type = 1; type <= 40; ++type) {
        const Bytes m = test_request(s.next(), type);
        batch.insert(batch.end(), m.begin(), m.end());
    }
    ASSERT_TRUE(s.write(batch));
    for (uint32_t type = 1; type <= 40; ++type) {
        auto echo = s.connection->read(kReplyWaitMs);
        ASSERT_TRUE(echo) << "echo " << type;
        ASSERT_EQ(echo->id(), 0x10001u);
        EXPECT_EQ(echo->u32(28), type);
    }
}

TEST_P(EndToEnd, AMessageWrittenInPiecesIsHandledOnceWhole) {
    Session s = open();
    ASSERT_TRUE(s.connection);
    // A datum definition of 544 bytes in pieces of 100, then a data request in two, then a Test in three.
    const Bytes define = add_to_data_definition(s.next(), 4, "PLANE ALTITUDE", "feet", kFloat64);
    const Bytes request = request_data_on_sim_object(s.next(), 21, 4, kUserObject, kOnce);
    const Bytes test = test_request(s.next(), 9);
    const struct {
        const Bytes& bytes;
        size_t piece;
    } writes[] = {{define, 100}, {request, 30}, {test, 7}};
    for (const auto& w : writes) {
        for (size_t at = 0; at < w.bytes.size(); at += w.piece) {
            ASSERT_TRUE(s.connection->write(&w.bytes[at], std::min(w.piece, w.bytes.size() - at)));
            Sleep(30);  // each piece reaches the server by itself
        }
    }
    auto data = s.connection->read(kReplyWaitMs);
    ASSERT_TRUE(data);
    ASSERT_EQ(data->id(), uint32_t(kReplyObjectData)) << describe(*data);
    EXPECT_EQ(data->u32(12), 21u);
    EXPECT_EQ(data->u32(36), 1u);
    EXPECT_GT(data->f64(40), 4000.0);
    auto echo = s.connection->read(kReplyWaitMs);
    ASSERT_TRUE(echo);
    ASSERT_EQ(echo->id(), 0x10001u) << describe(*echo);
    EXPECT_EQ(echo->u32(28), 9u);
    EXPECT_FALSE(s.connection->read(500)) << "nothing more";
}

TEST_P(EndToEnd, ASecondClientIsServedAfterTheFirstLeaves) {
    {
        Session first = open();
        ASSERT_TRUE(first.connection);
        ASSERT_TRUE(first.write(add_to_data_definition(first.next(), 6, "PLANE ALTITUDE", "feet", kFloat64)));
        ASSERT_TRUE(first.write(test_request(first.next(), 1)));
        ASSERT_TRUE(first.wait_for(kReplyTestEcho));
        first.connection->close();
    }
    Session second = open();
    ASSERT_TRUE(second.connection);
    ASSERT_TRUE(second.write(test_request(second.next(), 2)));
    auto echo = second.wait_for(kReplyTestEcho);
    ASSERT_TRUE(echo);
    EXPECT_EQ(echo->u32(28), 2u);
    // The second client's session is its own: the first one's definition is not in it.
    ASSERT_TRUE(second.write(request_data_on_sim_object(second.next(), 1, 6, kUserObject, kOnce)));
    auto refused = second.connection->read(kReplyWaitMs);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->id(), uint32_t(kReplyException)) << describe(*refused);
    EXPECT_EQ(refused->u32(16), second.send_id);
}

INSTANTIATE_TEST_SUITE_P(Channels, EndToEnd, testing::ValuesIn(kChannels), param_name);

// The ports the host prints are those published under HKEY_CURRENT_USER, and
// every pipe it says it serves (the default pipe and those of the older
// generations, one of which has a non-ASCII name) takes a client.
TEST(EndToEndWhere, ThePrintedPortsArePublishedAndEveryPrintedPipeAnswersOpen) {
    vlwire::HostProcess* host = shared_host();
    ASSERT_TRUE(host);
    EXPECT_NE(host->port_v4(), 0u);
    EXPECT_NE(host->port_v6(), 0u);
    EXPECT_EQ(published_port(false), host->port_v4());
    EXPECT_EQ(published_port(true), host->port_v6());
    const std::vector<std::string> pipes = host->pipes();
    ASSERT_EQ(pipes.size(), 5u);
    EXPECT_EQ(pipes[0], kDefaultPipe);
    for (const std::string& pipe : pipes) {
        std::string error;
        auto c = connect_pipe(pipe, 5000, &error);
        ASSERT_TRUE(c) << pipe << ": " << error;
        auto reply = exchange(*c, open_request(1, "pipe check"), kReplyWaitMs);
        ASSERT_TRUE(reply) << pipe;
        EXPECT_EQ(reply->id(), uint32_t(kReplyOpen)) << pipe;
    }
}

// The requests of the last families each reach their handler in the built library.
TEST(EndToEndFamilies, SearchThermalsAndScenarioCountsAreAnswered) {
    ASSERT_TRUE(shared_host());
    Message open_reply;
    std::string error;
    auto opened = open_session(Channel::kPipe, &open_reply, &error);
    ASSERT_TRUE(opened) << error;
    Session& s = *opened;
    ASSERT_TRUE(s.write(add_to_data_definition(s.next(), 7, "PLANE ALTITUDE", "feet", kFloat64)));
    ASSERT_TRUE(s.write(RequestBuilder(0xF000000F, s.next()).u32(41).u32(7).u32(0).u32(0).finish()));
    auto by_type = s.connection->read(kReplyWaitMs);
    ASSERT_TRUE(by_type);
    ASSERT_EQ(by_type->id(), 9u) << describe(*by_type);
    EXPECT_EQ(by_type->u32(12), 41u);
    EXPECT_EQ(by_type->u32(28), 1u);  // entry 1
    EXPECT_EQ(by_type->u32(32), 1u);  // of 1: the user's object

    RequestBuilder thermal(0xF0000025, s.next());
    thermal.u32(42).f32(47.5f).f32(-122.25f).f32(300);
    for (float value : {500.0f, 2000.0f, 3.0f, 1.0f, -2.0f, 0.5f, 100.0f, 50.0f, 200.0f, 25.0f}) thermal.f32(value);
    ASSERT_TRUE(s.write(thermal.finish()));
    auto assigned = s.connection->read(kReplyWaitMs);
    ASSERT_TRUE(assigned);
    ASSERT_EQ(assigned->id(), 12u) << describe(*assigned);
    EXPECT_EQ(assigned->u32(12), 42u);

    const uint32_t counts[][2] = {{0xF00000A4, 2}, {0xF00000AA, 3}};  // flight segments, landing triggers
    for (const auto& count : counts) {
        ASSERT_TRUE(s.write(RequestBuilder(count[0], s.next()).u32(43).finish()));
        auto reply = s.connection->read(kReplyWaitMs);
        ASSERT_TRUE(reply);
        ASSERT_EQ(reply->id(), 47u) << describe(*reply);
        EXPECT_EQ(reply->u32(16), count[1]);
        EXPECT_EQ(reply->u32(20), 1u);  // the host's mission: one segment, ending at one landing trigger
    }
}

// Stopping the host through its main window's close, while every session has data
// answered every frame, sends every open session its quit message on every
// channel (the in-process one's add-on is unloaded after it), then the streams
// end: nothing comes after the quit message.
TEST(EndToEndStop, ClosingTheHostSendsEveryClientItsQuitMessage) {
    ASSERT_TRUE(shared_host());
    std::vector<std::pair<Channel, Session>> sessions;
    for (Channel channel : kChannels) {
        Message reply;
        std::string error;
        auto s = open_session(channel, &reply, &error);
        ASSERT_TRUE(s) << channel_name(channel) << ": " << error;
        ASSERT_EQ(reply.id(), uint32_t(kReplyOpen)) << channel_name(channel);
        // Answered: the session exists before the host is stopped.
        ASSERT_TRUE(s->write(test_request(s->next(), 1)));
        ASSERT_TRUE(s->wait_for(kReplyTestEcho)) << channel_name(channel);
        ASSERT_TRUE(s->write(add_to_data_definition(s->next(), 1, "PLANE ALTITUDE", "feet", kFloat64)));
        ASSERT_TRUE(s->write(request_data_on_sim_object(s->next(), 1, 1, kUserObject, kVisualFrame)));
        ASSERT_TRUE(s->wait_for(kReplyObjectData)) << channel_name(channel) << ": the request runs";
        sessions.emplace_back(channel, std::move(*s));
    }
    EXPECT_EQ(stop_shared_host(), 0u) << "the host's exit code";
    EXPECT_EQ(published_port(false), 0u) << "the published ports read 0 after the stop";
    EXPECT_EQ(published_port(true), 0u);
    for (auto& [channel, s] : sessions) {
        auto quit = s.wait_for(kReplyQuit, 5000);
        ASSERT_TRUE(quit) << channel_name(channel);
        EXPECT_EQ(quit->size(), 12u);
        EXPECT_EQ(quit->version(), 21u);
        EXPECT_FALSE(s.connection->read(5000)) << channel_name(channel);
        EXPECT_TRUE(s.connection->closed()) << channel_name(channel) << ": the stream ends after the quit message";
    }
}

}  // namespace
}  // namespace e2e
