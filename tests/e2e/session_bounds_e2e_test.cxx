// End to end: what one client makes is bounded per session and refused past
// the bound with exception 11 (index 0xFFFFFFFF), and what a session made goes
// with it: client-data areas, bindings and definitions, data definitions and
// their datums, periodic requests, client events and external simulations.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/e2e/test_support/client_data_requests.hxx"

namespace e2e {
namespace {

using namespace vlwire;

constexpr uint32_t kReplyClientData = 16;
constexpr uint32_t kTooMany = 11;
constexpr uint32_t kNoIndex = 0xFFFFFFFF;

struct Refusal {
    uint32_t code, send_id, index;
};

// Sends the requests (a few hundred to a write), then a Test; the exceptions that
// came back before its echo, and in *others the other messages.
std::vector<Refusal> send_all(Session& s, const std::vector<Bytes>& requests, std::vector<Message>* others = nullptr) {
    Bytes batch;
    size_t in_batch = 0;
    for (const Bytes& request : requests) {
        batch.insert(batch.end(), request.begin(), request.end());
        if (++in_batch == 256) {
            EXPECT_TRUE(s.write(batch));
            batch.clear();
            in_batch = 0;
        }
    }
    const uint32_t marker = 0x5EED0000u + s.send_id;
    const Bytes test = test_request(s.next(), marker);
    batch.insert(batch.end(), test.begin(), test.end());
    EXPECT_TRUE(s.write(batch));
    std::vector<Refusal> refusals;
    for (;;) {
        auto m = s.connection->read(60000);  // a few thousand requests on a loaded machine
        if (!m) {
            ADD_FAILURE() << "no echo of the Test after " << requests.size() << " requests";
            return refusals;
        }
        if (m->id() == kReplyTestEcho && m->u32(28) == marker) return refusals;
        if (m->id() == kReplyException)
            refusals.push_back({m->u32(12), m->u32(16), m->u32(20)});
        else if (others)
            others->push_back(*m);
    }
}

void expect_one_refusal(const std::vector<Refusal>& refusals, uint32_t send_id, uint32_t code = kTooMany,
                        uint32_t index = kNoIndex) {
    ASSERT_EQ(refusals.size(), 1u);
    EXPECT_EQ(refusals[0].code, code);
    EXPECT_EQ(refusals[0].send_id, send_id);
    EXPECT_EQ(refusals[0].index, index);
}

TEST(EndToEndBounds, AClientDataDefinitionCoversAtMostAnAreaAndItsReplyIsServed) {
    ASSERT_TRUE(shared_host());
    Session s = open_session_or_fail(Channel::kIPv4);
    ASSERT_TRUE(s.connection);
    // One piece of the whole area, then one byte more (the wide definition of 200,000 pieces of 8192 bytes).
    std::vector<Bytes> requests = {map_client_data_name(s, 1, "bounds.wide"), create_client_data(s, 1, 8192), add_client_data_piece(s, 7, 0, 8192)};
    ASSERT_TRUE(send_all(s, requests).empty());
    const uint32_t refused = s.send_id + 1;
    expect_one_refusal(send_all(s, {add_client_data_piece(s, 7, 0, 8192)}), refused);
    const uint32_t refused_byte = s.send_id + 1;
    expect_one_refusal(send_all(s, {add_client_data_piece(s, 7, 0xFFFFFFFF, -1)}), refused_byte, 19, 2);  // beyond the area
    const uint32_t refused_overlap = s.send_id + 1;
    expect_one_refusal(send_all(s, {add_client_data_piece(s, 7, 100, 1)}), refused_overlap);
    ASSERT_TRUE(s.write(request_client_data(s, 1, 9, 7, 1)));
    auto reply = s.wait_for(kReplyClientData);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->size(), 8192u + 40u);
    EXPECT_EQ(reply->u32(36), 1u);
}

TEST(EndToEndBounds, ClientDataBindingsAreBoundedAndAreasOnlyMappedGoWithTheirSessions) {
    ASSERT_TRUE(shared_host());
    // Twelve sessions of 1000 fresh names each: more than the server keeps at once (10,000),
    // so every session's names must have gone with it.
    for (int cycle = 0; cycle < 12; ++cycle) {
        Session s = open_session_or_fail(Channel::kIPv4);
        ASSERT_TRUE(s.connection);
        std::vector<Bytes> requests;
        for (uint32_t id = 0; id < 1000; ++id)
            requests.push_back(map_client_data_name(s, id, "bounds.c" + std::to_string(cycle) + ".n" + std::to_string(id)));
        ASSERT_TRUE(send_all(s, requests).empty()) << "cycle " << cycle;
        const uint32_t refused = s.send_id + 1;
        expect_one_refusal(send_all(s, {map_client_data_name(s, 1000, "bounds.one.more")}), refused);
        ASSERT_TRUE(s.write(close_request(s.next())));
        s.connection->close();
    }
    // A created area outlives its session and keeps its contents.
    {
        Session s = open_session_or_fail(Channel::kIPv4);
        ASSERT_TRUE(send_all(s, {map_client_data_name(s, 1, "bounds.kept"), create_client_data(s, 1, 8), add_client_data_piece(s, 1, 0, 8),
                                 set_client_data_pair(s, 1, 1, 41, 42)})
                        .empty());
        s.connection->close();
    }
    Session s = open_session_or_fail(Channel::kIPv4);
    ASSERT_TRUE(send_all(s, {map_client_data_name(s, 2, "bounds.kept"), add_client_data_piece(s, 1, 0, 8)}).empty());
    ASSERT_TRUE(s.write(request_client_data(s, 2, 1, 1, 1)));
    auto reply = s.wait_for(kReplyClientData);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->u32(40), 41u);
    EXPECT_EQ(reply->u32(44), 42u);
}

TEST(EndToEndBounds, AChangedOnlyClientDataRequestAnswersOnlyWhenAPieceMoved) {
    ASSERT_TRUE(shared_host());
    Session s = open_session_or_fail(Channel::kIPv4);
    ASSERT_TRUE(s.connection);
    ASSERT_TRUE(send_all(s, {map_client_data_name(s, 1, "bounds.changed"), create_client_data(s, 1, 8), add_client_data_piece(s, 1, 0, -3),
                             add_client_data_piece(s, 1, 4, -3), request_client_data(s, 1, 5, 1, 2, 1)})
                    .empty());
    ASSERT_TRUE(s.write(set_client_data_pair(s, 1, 1, 1, 2)));
    auto first = s.wait_for(kReplyClientData);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->u32(40), 1u);
    EXPECT_EQ(first->u32(44), 2u);
    // The same values again answer nothing, frame after frame (a request answering every frame,
    // three times, shows the frames ran); the next answer is the moved piece.
    ASSERT_TRUE(s.write(set_client_data_pair(s, 1, 1, 1, 2)));
    ASSERT_TRUE(s.write(request_client_data(s, 1, 6, 1, 2, 0, 3)));
    for (int frames = 0; frames < 3;) {
        auto m = s.wait_for(kReplyClientData);
        ASSERT_TRUE(m) << "frames " << frames;
        ASSERT_EQ(m->u32(12), 6u) << "an answer of the changed-only request with nothing changed";
        ++frames;
    }
    ASSERT_TRUE(s.write(set_client_data_pair(s, 1, 1, 1, 3)));
    auto second = s.wait_for(kReplyClientData);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->u32(40), 1u);
    EXPECT_EQ(second->u32(44), 3u);
    // A definition that grew makes the next answer new, with the area untouched.
    ASSERT_TRUE(s.write(add_client_data_piece(s, 1, 0, -3)));
    auto grown = s.wait_for(kReplyClientData);
    ASSERT_TRUE(grown);
    EXPECT_EQ(grown->u32(12), 5u);
    EXPECT_EQ(grown->u32(36), 3u);
    EXPECT_EQ(grown->u32(48), 1u);
}

Bytes datum(Session& s, uint32_t define_id, uint32_t type = kFloat64) {
    return add_to_data_definition(s.next(), define_id, "PLANE ALTITUDE", type == kString256 ? "" : "feet", type);
}

TEST(EndToEndBounds, DataDefinitionsAreBoundedInDatumsBytesAndPerSession) {
    ASSERT_TRUE(shared_host());
    Session s = open_session_or_fail(Channel::kIPv4);
    ASSERT_TRUE(s.connection);
    std::vector<Bytes> requests;
    for (int i = 0; i < 1000; ++i) requests.push_back(datum(s, 1));
    ASSERT_TRUE(send_all(s, requests).empty());
    uint32_t refused = s.send_id + 1;
    expect_one_refusal(send_all(s, {datum(s, 1)}), refused);

    // 256 texts of 256 bytes answer 64 KiB: one more is refused.
    requests.clear();
    for (int i = 0; i < 256; ++i) requests.push_back(datum(s, 2, kString256));
    ASSERT_TRUE(send_all(s, requests).empty());
    refused = s.send_id + 1;
    expect_one_refusal(send_all(s, {datum(s, 2, kString256)}), refused);

    // The session's datums in all: 10,000.
    requests.clear();
    for (uint32_t define = 3; define < 12; ++define)
        for (int i = 0; i < (define == 11 ? 744 : 1000); ++i) requests.push_back(datum(s, define));
    ASSERT_TRUE(send_all(s, requests).empty());
    refused = s.send_id + 1;
    expect_one_refusal(send_all(s, {datum(s, 12)}), refused);
    // A definition at its bound still answers.
    ASSERT_TRUE(s.write(request_data_on_sim_object(s.next(), 1, 1, kUserObject, kOnce)));
    auto reply = s.wait_for(kReplyObjectData);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->size(), 40u + 8000u);
    EXPECT_EQ(reply->u32(36), 1000u);
    // A cleared definition makes room.
    ASSERT_TRUE(send_all(s, {clear_data_definition(s.next(), 11), datum(s, 12)}).empty());
}

TEST(EndToEndBounds, ChangedOnlyRequestsKeepAtMostFourMiBOfLastAnswersASession) {
    ASSERT_TRUE(shared_host());
    Session s = open_session_or_fail(Channel::kIPv4);
    ASSERT_TRUE(s.connection);
    // A definition answering 64 KiB; changed-only requests answered at the first frame, then not for a day.
    std::vector<Bytes> requests;
    for (int i = 0; i < 256; ++i) requests.push_back(datum(s, 1, kString256));
    ASSERT_TRUE(send_all(s, requests).empty());
    requests.clear();
    for (uint32_t id = 0; id < 64; ++id)
        requests.push_back(request_data_on_sim_object(s.next(), id, 1, kUserObject, kVisualFrame, 1, 0, 0xFFFFFFF));
    std::vector<Message> answers;
    std::vector<Refusal> refusals = send_all(s, requests, &answers);
    // 64 copies of 65,576 bytes pass 4 MiB by one: the request last evaluated is refused.
    for (size_t answered = answers.size(); answered + refusals.size() < 64;) {
        auto m = s.connection->read(30000);
        ASSERT_TRUE(m) << answered << " answers, " << refusals.size() << " refusals of 64";
        if (m->id() == kReplyObjectData) ++answered;
        if (m->id() == kReplyException) refusals.push_back({m->u32(12), m->u32(16), m->u32(20)});
    }
    ASSERT_EQ(refusals.size(), 1u);
    EXPECT_EQ(refusals[0].code, kTooMany);
    EXPECT_EQ(refusals[0].index, kNoIndex);
    // Stopping one gives its bytes back: a new changed-only request is answered.
    ASSERT_TRUE(send_all(s, {request_data_on_sim_object(s.next(), 0, 1, kUserObject, kNever)}).empty());
    ASSERT_TRUE(s.write(request_data_on_sim_object(s.next(), 100, 1, kUserObject, kOnce, 1)));
    auto reply = s.wait_for(kReplyObjectData);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->u32(12), 100u);
}

// Sessions of 63 changed-only requests of 64 KiB answers each (within a session's 4 MiB), 12 sessions charged
// 48 MiB in all: the answers carry the same bytes, so what is kept is shared and none is refused over all
// sessions (the bound over all sessions is on the bytes really held).
TEST(EndToEndBounds, ChangedOnlyRequestsOfManySessionsShareWhatTheyKeepAndNoneIsRefused) {
    ASSERT_TRUE(shared_host());
    constexpr size_t kPerSession = 63, kSessions = 12;
    std::vector<Session> sessions;
    size_t answered = 0, refused = 0;
    // Sets one session's requests up and counts their first outcomes (an answer or a refusal each).
    auto fill = [&](Session& s, uint32_t first_id, size_t requests) {
        std::vector<Bytes> batch;
        for (uint32_t id = first_id; id < first_id + requests; ++id)
            batch.push_back(request_data_on_sim_object(s.next(), id, 1, kUserObject, kVisualFrame, 1, 0, 0xFFFFFFF));
        std::vector<Message> answers;
        std::vector<Refusal> refusals = send_all(s, batch, &answers);
        size_t mine = 0;
        for (const Message& m : answers) mine += m.id() == kReplyObjectData;
        while (mine + refusals.size() < requests) {
            auto m = s.connection->read(30000);
            if (!m) {
                ADD_FAILURE() << mine << " answers, " << refusals.size() << " refusals of " << requests;
                break;
            }
            if (m->id() == kReplyObjectData) ++mine;
            if (m->id() == kReplyException) refusals.push_back({m->u32(12), m->u32(16), m->u32(20)});
        }
        answered += mine;
        refused += refusals.size();
        return refusals.empty();
    };
    for (size_t i = 0; i < kSessions; ++i) {
        sessions.push_back(open_session_or_fail(Channel::kIPv4));
        Session& s = sessions.back();
        ASSERT_TRUE(s.connection);
        std::vector<Bytes> definition;
        for (int d = 0; d < 256; ++d) definition.push_back(datum(s, 1, kString256));
        ASSERT_TRUE(send_all(s, definition).empty());
        fill(s, 0, kPerSession);
    }
    std::printf("%zu answers kept in %zu sessions, %zu refused\n", answered, sessions.size(), refused);
    EXPECT_EQ(0u, refused);
    EXPECT_EQ(kSessions * kPerSession, answered);
}

TEST(EndToEndBounds, PeriodicRequestsAreBoundedAndFinishedOnesMakeRoom) {
    ASSERT_TRUE(shared_host());
    Session s = open_session_or_fail(Channel::kIPv4);
    ASSERT_TRUE(s.connection);
    // Answered every second after a day's wait: registered, never answered here.
    std::vector<Bytes> requests = {datum(s, 1)};
    for (uint32_t id = 0; id < 1000; ++id)
        requests.push_back(request_data_on_sim_object(s.next(), id, 1, kUserObject, kSecond, 0, 86400));
    ASSERT_TRUE(send_all(s, requests).empty());
    uint32_t refused = s.send_id + 1;
    expect_one_refusal(send_all(s, {request_data_on_sim_object(s.next(), 1000, 1, kUserObject, kSecond, 0, 86400)}),
                       refused);
    // Stopping one makes room; so does answering once.
    ASSERT_TRUE(send_all(s, {request_data_on_sim_object(s.next(), 7, 1, kUserObject, kNever),
                             request_data_on_sim_object(s.next(), 1000, 1, kUserObject, kSecond, 0, 86400)})
                    .empty());
    requests.clear();
    for (uint32_t id = 0; id < 1000; ++id)
        if (id != 7) requests.push_back(request_data_on_sim_object(s.next(), id, 1, kUserObject, kNever));
    ASSERT_TRUE(send_all(s, requests).empty());
    requests.clear();
    for (uint32_t id = 2000; id < 2999; ++id)
        requests.push_back(request_data_on_sim_object(s.next(), id, 1, kUserObject, kVisualFrame, 0, 0, 0, 1));
    std::vector<Message> answers;
    ASSERT_TRUE(send_all(s, requests, &answers).empty());
    size_t answered = 0;
    for (const Message& m : answers) answered += m.id() == kReplyObjectData;
    while (answered < 999) {
        ASSERT_TRUE(s.wait_for(kReplyObjectData)) << answered << " answers of 999";
        ++answered;
    }
    // 1000 registered, 999 of them finished: fresh ids are taken.
    requests.clear();
    for (uint32_t id = 5000; id < 5500; ++id)
        requests.push_back(request_data_on_sim_object(s.next(), id, 1, kUserObject, kSecond, 0, 86400));
    ASSERT_TRUE(send_all(s, requests).empty());
}

// MapInputEventToClientEvent: the definition's down event is the client's event id.
Bytes map_input(Session& s, uint32_t group_id, const std::string& definition, uint32_t event_id) {
    return RequestBuilder(0xF0000011, s.next())
        .u32(group_id).text(definition, 256).u32(event_id).u32(0).u32(0xFFFFFFFF).u32(0).u32(0).finish();
}

TEST(EndToEndBounds, ClientEventsAndInputDefinitionsAreBoundedPerSession) {
    ASSERT_TRUE(shared_host());
    Session s = open_session_or_fail(Channel::kIPv4);
    ASSERT_TRUE(s.connection);
    std::vector<Bytes> requests;
    for (uint32_t id = 0; id < 4096; ++id) requests.push_back(map_client_event_to_sim_event(s.next(), id, "Bounds.Event"));
    ASSERT_TRUE(send_all(s, requests).empty());
    const uint32_t refused = s.send_id + 1;
    expect_one_refusal(send_all(s, {map_client_event_to_sim_event(s.next(), 4096, "Bounds.Event")}), refused);
    // An id already mapped is still a duplicate, not too many.
    const uint32_t duplicate = s.send_id + 1;
    expect_one_refusal(send_all(s, {map_client_event_to_sim_event(s.next(), 5, "Bounds.Event")}), duplicate, 9, 1);

    // Input definitions of all the session's input groups together.
    requests.clear();
    // Definitions the controls module knows: as many joystick buttons as the bound.
    const auto button = [](uint32_t i) {
        return "joystick:" + std::to_string(i / 256) + ":button:" + std::to_string(i % 256);
    };
    for (uint32_t i = 0; i < 4096; ++i) requests.push_back(map_input(s, i % 2, button(i), 5));
    ASSERT_TRUE(send_all(s, requests).empty());
    const uint32_t refused_input = s.send_id + 1;
    expect_one_refusal(send_all(s, {map_input(s, 3, "Ctrl+F1", 5)}), refused_input);
    const Bytes remove = RequestBuilder(0xF0000013, s.next()).u32(1).text(button(7), 256).finish();
    EXPECT_TRUE(send_all(s, {remove, map_input(s, 1, "Ctrl+F1", 5)}).empty());
}

GUID guid(uint32_t first) { return GUID{first, 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, 8}}; }
Bytes register_sim(Session& s, const GUID& sim) {
    return RequestBuilder(0xF0000056, s.next()).raw(&sim, sizeof sim).u32(0).u32(0xFFFFFFFF).finish();
}
Bytes unregister_sim(Session& s, const GUID& sim) {
    return RequestBuilder(0xF0000057, s.next()).raw(&sim, sizeof sim).finish();
}

TEST(EndToEndBounds, ExternalSimulationsAreUnregisteredOnlyByTheSessionThatHoldsThem) {
    ASSERT_TRUE(shared_host());
    Session a = open_session_or_fail(Channel::kIPv4), b = open_session_or_fail(Channel::kIPv4);
    ASSERT_TRUE(a.connection && b.connection);
    const GUID sim = guid(0xB0B0001);
    ASSERT_TRUE(send_all(a, {register_sim(a, sim)}).empty());
    // Another client's GUID: refused, and the holder keeps it (B cannot register it either).
    uint32_t refused = b.send_id + 1;
    expect_one_refusal(send_all(b, {unregister_sim(b, sim)}), refused, 25, 1);
    refused = b.send_id + 2;
    expect_one_refusal(send_all(b, {register_sim(b, sim), unregister_sim(b, sim)}), refused, 25, 1);
    // A GUID nobody holds.
    refused = b.send_id + 1;
    expect_one_refusal(send_all(b, {unregister_sim(b, guid(0xB0B0002))}), refused, 3, 1);

    // A's end gives up what A holds: then B may take it, and A's second session's end leaves it with B.
    ASSERT_TRUE(a.write(close_request(a.next())));
    a.connection->close();
    bool taken = false;
    for (int attempt = 0; attempt < 100 && !taken; ++attempt) {  // A's session ends at the server's next poll
        const auto refusals = send_all(b, {register_sim(b, sim), unregister_sim(b, sim)});
        taken = refusals.empty();
        if (!taken) Sleep(100);
    }
    ASSERT_TRUE(taken) << "A's registration did not go with A's session";
    ASSERT_TRUE(send_all(b, {register_sim(b, sim)}).empty());
    Session a2 = open_session_or_fail(Channel::kIPv4);
    ASSERT_TRUE(a2.connection);
    refused = a2.send_id + 2;
    expect_one_refusal(send_all(a2, {register_sim(a2, sim), unregister_sim(a2, sim)}), refused, 25, 1);
    a2.connection->close();
    Session c = open_session_or_fail(Channel::kIPv4);
    refused = c.send_id + 2;
    expect_one_refusal(send_all(c, {register_sim(c, sim), unregister_sim(c, sim)}), refused, 25, 1);
    // B's own: unregistered without a word.
    EXPECT_TRUE(send_all(b, {unregister_sim(b, sim)}).empty());

    // At most 64 a session.
    std::vector<Bytes> requests;
    for (uint32_t i = 0; i < 64; ++i) requests.push_back(register_sim(c, guid(0xC000000 + i)));
    ASSERT_TRUE(send_all(c, requests).empty());
    refused = c.send_id + 1;
    expect_one_refusal(send_all(c, {register_sim(c, guid(0xC000000 + 64))}), refused);
}

}  // namespace
}  // namespace e2e
