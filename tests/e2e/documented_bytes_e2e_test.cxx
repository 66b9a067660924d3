// End to end, as a client author who has only the protocol reference: every
// request here is built byte by byte at the offsets clients/PROTOCOL.md gives
// (none of the wire library's builders), and every answer is read the same way,
// over TCP, the named pipe and the in-process channel (through the relay the
// host loads). A layout in the reference that the server does not keep fails
// here by the field it names.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/e2e/test_support/e2e_client.hxx"

namespace e2e {
namespace {

using vlwire::Bytes;
using vlwire::Message;

constexpr uint32_t kVersion = 21;

// A request of size bytes with the reference's 16-byte header; its fields are written with put/put_text.
Bytes request(uint32_t size, uint32_t id, uint32_t send_id, uint32_t version = kVersion) {
    Bytes b(size, 0);
    const uint32_t head[] = {size, version, id, send_id};
    std::memcpy(b.data(), head, sizeof head);
    return b;
}
void put(Bytes& b, size_t offset, uint32_t value) { std::memcpy(b.data() + offset, &value, 4); }
void put_text(Bytes& b, size_t offset, const char* text) { std::memcpy(b.data() + offset, text, std::strlen(text)); }

Bytes open_request(uint32_t send_id) {
    Bytes b = request(296, 0xF0000001, send_id);
    put_text(b, 16, "documented client");
    put(b, 276, 0x564C5800);
    put(b, 280, 3);  // client version 3.0.0.0
    return b;
}
Bytes add_datum(uint32_t send_id, uint32_t define_id, const char* name, const char* units, uint32_t type) {
    Bytes b = request(544, 0xF000000C, send_id);
    put(b, 16, define_id);
    put_text(b, 20, name);
    put_text(b, 276, units);
    put(b, 532, type);
    put(b, 540, 0xFFFFFFFF);
    return b;
}
Bytes data_request(uint32_t send_id, uint32_t request_id, uint32_t define_id, uint32_t period) {
    Bytes b = request(48, 0xF000000E, send_id);
    put(b, 16, request_id);
    put(b, 20, define_id);
    put(b, 28, period);
    return b;
}
Bytes with_name(uint32_t size, uint32_t id, uint32_t send_id, uint32_t first, const char* name) {
    Bytes b = request(size, id, send_id);
    put(b, 16, first);
    put_text(b, 20, name);
    return b;
}
Bytes words(uint32_t id, uint32_t send_id, std::vector<uint32_t> fields) {
    Bytes b = request(static_cast<uint32_t>(16 + 4 * fields.size()), id, send_id);
    for (size_t i = 0; i < fields.size(); ++i) put(b, 16 + 4 * i, fields[i]);
    return b;
}

class DocumentedBytes : public testing::TestWithParam<Channel> {
protected:
    void SetUp() override {
        if (!shared_host()) GTEST_SKIP() << "the host did not start";
        std::string error;
        s.connection = connect(GetParam(), &error);
        ASSERT_TRUE(s.connection) << error;
    }
    // The one message the host answers a request with, before the echo of a Test behind it.
    Message only_answer(const Bytes& bytes, const char* what) {
        const std::vector<Message> seen = answers_to(s, bytes);
        EXPECT_EQ(seen.size(), 1u) << what;
        return seen.empty() ? Message() : seen[0];
    }
    void expect_exception(const Message& m, uint32_t code, uint32_t send_id, uint32_t index, const char* what) {
        ASSERT_EQ(m.bytes().size(), 24u) << what;
        EXPECT_EQ(m.size(), 24u) << what;
        EXPECT_EQ(m.version(), kVersion) << what;
        EXPECT_EQ(m.id(), 1u) << what;
        EXPECT_EQ(m.u32(12), code) << what;
        EXPECT_EQ(m.u32(16), send_id) << what;
        EXPECT_EQ(m.u32(20), index) << what;
    }
    Session s;
};

TEST_P(DocumentedBytes, OpenReplyHasTheDocumentedLayout) {
    ASSERT_TRUE(s.write(open_request(s.next())));
    auto m = s.connection->read(kReplyWaitMs);
    ASSERT_TRUE(m);
    ASSERT_EQ(m->bytes().size(), 308u);
    EXPECT_EQ(m->size(), 308u);
    EXPECT_EQ(m->version(), kVersion);
    EXPECT_EQ(m->id(), 2u);
    EXPECT_EQ(m->text(12, 256), "Kestrom\xAE Velatrix\xAE v3");
    const uint32_t application[] = {3, 0, 3, 0}, interface_version[] = {3, 0, 0, 0};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(m->u32(268 + 4 * i), application[i]) << "application version word " << i;
        EXPECT_EQ(m->u32(284 + 4 * i), interface_version[i]) << "interface version word " << i;
    }
    EXPECT_NE(m->u32(300), 0u) << "generation";
    EXPECT_EQ(m->u32(304), 0u) << "reserved";
}

// Refused Opens leave the connection without a session and ready for another
// Open: a name without its NUL (exception 2 at the name's offset), a version the
// server does not take (exception 5, then the quit message on a stream that stays
// open); a request before the session gets nothing.
TEST_P(DocumentedBytes, ARefusedOpenLeavesTheConnectionOpenForTheNext) {
    Bytes unterminated = open_request(s.next());
    std::memset(unterminated.data() + 16, 'n', 256);
    ASSERT_TRUE(s.write(unterminated));
    auto m = s.connection->read(kReplyWaitMs);
    ASSERT_TRUE(m);
    expect_exception(*m, 2, s.send_id, 16, "a name without its NUL");

    Bytes old_version = open_request(s.next());
    put(old_version, 280, 2);  // client version 2.0.0.0 with protocol 21: no row of the table
    ASSERT_TRUE(s.write(old_version));
    m = s.connection->read(kReplyWaitMs);
    ASSERT_TRUE(m);
    expect_exception(*m, 5, s.send_id, 0, "an unknown version");
    m = s.connection->read(kReplyWaitMs);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->bytes().size(), 12u);
    EXPECT_EQ(m->id(), 3u) << "the quit message";

    ASSERT_TRUE(s.write(words(0xF0000003, s.next(), {1})));  // a Test before the session
    ASSERT_TRUE(s.write(open_request(s.next())));
    m = s.connection->read(kReplyWaitMs);
    ASSERT_TRUE(m) << "no answer to the Open after the refused ones";
    EXPECT_EQ(m->id(), 2u) << "the Open reply, and nothing for the Test before it";
    EXPECT_EQ(answers_to(s, add_datum(s.next(), 1, "PLANE ALTITUDE", "feet", 4)).size(), 0u) << "the session serves";
}

// A periodic data request read by the ObjectData layout, its stop, then a client
// event mapped, put in a group and transmitted, and a system event subscribed.
TEST_P(DocumentedBytes, AConversationReadsBackByTheDocumentedOffsets) {
    ASSERT_TRUE(s.write(open_request(s.next())));
    ASSERT_TRUE(s.wait_for(2));
    EXPECT_TRUE(answers_to(s, add_datum(s.next(), 1, "PLANE ALTITUDE", "feet", 4)).empty());

    ASSERT_TRUE(s.write(data_request(s.next(), 7, 1, 4)));  // every second
    for (int answer = 0; answer < 2; ++answer) {
        auto m = s.wait_for(8);
        ASSERT_TRUE(m) << "answer " << answer;
        ASSERT_EQ(m->bytes().size(), 48u);
        EXPECT_EQ(m->size(), 48u);
        EXPECT_EQ(m->version(), kVersion);
        EXPECT_EQ(m->u32(12), 7u) << "request id";
        EXPECT_NE(m->u32(16), 0u) << "the user aircraft by its own id";
        EXPECT_EQ(m->u32(20), 1u) << "define id";
        EXPECT_EQ(m->u32(24), 0u) << "flags";
        EXPECT_EQ(m->u32(28), 1u) << "entry number";
        EXPECT_EQ(m->u32(32), 1u) << "out of";
        EXPECT_EQ(m->u32(36), 1u) << "datum count";
        EXPECT_GT(m->f64(40), 0.0) << "altitude";
    }
    // Period 0 stops it: nothing of request 7 after the echo of a Test behind the stop.
    answers_to(s, data_request(s.next(), 7, 1, 0));
    while (auto m = s.connection->read(1500)) EXPECT_NE(m->id(), 8u) << "an answer after the stop";

    EXPECT_TRUE(answers_to(s, with_name(276, 0xF0000004, s.next(), 5, "documented.client.event")).empty());
    EXPECT_TRUE(answers_to(s, words(0xF0000007, s.next(), {1, 5, 0})).empty());  // group 1, event 5
    EXPECT_TRUE(answers_to(s, words(0xF0000009, s.next(), {1, 1})).empty());     // priority 1, highest
    const Message event = only_answer(words(0xF0000005, s.next(), {0, 5, 0x1234, 1, 0x10}), "transmit");
    ASSERT_EQ(event.bytes().size(), 28u);
    EXPECT_EQ(event.id(), 4u);
    EXPECT_EQ(event.u32(12), 1u) << "group id";
    EXPECT_EQ(event.u32(16), 5u) << "event id";
    EXPECT_EQ(event.u32(20), 0x1234u) << "data";
    EXPECT_EQ(event.u32(24), 0u) << "flags";

    // "Sim" sends its current state at once, from no group.
    const Message sim = only_answer(with_name(276, 0xF0000017, s.next(), 9, "sim"), "subscribe");
    ASSERT_EQ(sim.bytes().size(), 28u);
    EXPECT_EQ(sim.id(), 4u);
    EXPECT_EQ(sim.u32(12), 0xFFFFFFFFu) << "group id";
    EXPECT_EQ(sim.u32(16), 9u) << "event id";
    EXPECT_LE(sim.u32(20), 1u) << "state";

    EXPECT_TRUE(answers_to(s, request(16, 0xF0000002, s.next())).empty()) << "Close is only noted";
}

// Faults a client meets, each answered as the reference names it: the code, the
// send id of the message at fault and the index of the field; messages too short
// for a header, and requests of no known id, get nothing.
TEST_P(DocumentedBytes, FaultsAreAnsweredWithTheDocumentedCodeAndIndex) {
    ASSERT_TRUE(s.write(open_request(s.next())));
    ASSERT_TRUE(s.wait_for(2));
    struct Case {
        const char* what;
        Bytes bytes;
        uint32_t code, index;  // code 0: nothing at all
    };
    const auto send = [&] { return s.next(); };
    Bytes short_define = add_datum(0, 1, "PLANE ALTITUDE", "feet", 4);
    short_define.resize(540);
    put(short_define, 0, 540);
    Bytes unterminated_units = add_datum(0, 1, "PLANE ALTITUDE", "", 4);
    std::memset(unterminated_units.data() + 276, 'x', 256);
    Bytes header_only = request(12, 0xF0000003, 0);
    const Case cases[] = {
        {"a datum type outside 1 to 19", add_datum(0, 1, "PLANE ALTITUDE", "feet", 99), 27, 4},
        {"unknown units", add_datum(0, 1, "PLANE ALTITUDE", "furlongs", 4), 7, 3},
        {"units without their NUL", unterminated_units, 2, 3},
        {"a request of the wrong size", short_define, 2, 0},
        {"another protocol version", request(16, 0xF0000002, 0, 20), 5, 0},
        {"data on a definition never made", data_request(0, 1, 42, 1), 3, 2},
        {"an unbound client event", words(0xF0000005, 0, {0, 77, 0, 1, 0x10}), 1, 2},
        {"an unknown system event", with_name(276, 0xF0000017, 0, 10, "NoSuchEvent"), 7, 2},
        {"a second Open", open_request(0), 0, 0},
        {"a request id past the list", request(16, 0xF00000B9, 0), 0, 0},
        {"shorter than a request header", header_only, 0, 0},
    };
    for (const Case& c : cases) {
        Bytes bytes = c.bytes;
        const uint32_t send_id = send();
        if (bytes.size() >= 16) put(bytes, 12, send_id);
        const std::vector<Message> seen = answers_to(s, bytes);
        if (c.code == 0) {
            EXPECT_TRUE(seen.empty()) << c.what << ": " << (seen.empty() ? "" : vlwire::describe(seen[0]));
            continue;
        }
        ASSERT_EQ(seen.size(), 1u) << c.what;
        expect_exception(seen[0], c.code, send_id, c.index, c.what);
    }
}

INSTANTIATE_TEST_SUITE_P(Channels, DocumentedBytes,
                         testing::Values(Channel::kIPv4, Channel::kPipe, Channel::kInProcess),
                         [](const testing::TestParamInfo<Channel>& info) { return channel_name(info.param); });

}  // namespace
}  // namespace e2e
