// Observers outlive the session that made them, but the bound on all clients'
// observers together is never spent for good: at the bound the observers of
// ended sessions give way, oldest first, and only those of live sessions can
// fill it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/e2e/test_support/e2e_client.hxx"

namespace e2e {
namespace {

using namespace vlwire;

constexpr int kSessions = 16, kEach = 64;  // 1024: every client's observers together
constexpr uint32_t kReplyObserverData = 27;

std::string observer_name(int session, int n) {
    char text[64];
    std::snprintf(text, sizeof text, "Giving Way %d.%d", session, n);
    return text;
}

Bytes create_observer(Session& s, const std::string& name) {
    RequestBuilder b(0xF0000047, s.next());
    b.text(name, 128).f64(47).f64(-122).f64(1000).f64(0).f64(0).f64(0).u32(0).u32(0).u32(0);
    return b.f32(50).f32(60).f32(45).f32(1).f32(5).finish();
}

// The messages that came before the echo of a Test sent after the requests.
std::vector<Message> answers(Session& s, const Bytes& requests) {
    std::vector<Message> seen;
    Bytes batch = requests;
    const uint32_t marker = 0x0B5E0000u + s.next();
    const Bytes test = test_request(s.send_id, marker);
    batch.insert(batch.end(), test.begin(), test.end());
    if (!s.write(batch)) return seen;
    while (auto m = s.connection->read(30000)) {
        if (m->id() == uint32_t(kReplyTestEcho) && m->u32(28) == marker) return seen;
        seen.push_back(*m);
    }
    ADD_FAILURE() << "no echo";
    return seen;
}

size_t too_many(const std::vector<Message>& seen) {
    size_t n = 0;
    for (const Message& m : seen) n += m.id() == uint32_t(kReplyException) && m.u32(12) == 11;
    return n;
}

// Whether the observer of that name still exists (its data is answered).
bool exists(Session& s, const std::string& name) {
    const Bytes request = RequestBuilder(0xF0000048, s.next()).u32(5).text(name, 128).finish();
    for (const Message& m : answers(s, request))
        if (m.id() == kReplyObserverData) return true;
    return false;
}

// Makes the observer, retrying while the sessions that just closed are not ended on the server yet.
bool made_once_room_is_given(Session& s, const std::string& name) {
    for (DWORD start = GetTickCount(); GetTickCount() - start < 30000; Sleep(50))
        if (too_many(answers(s, create_observer(s, name))) == 0) return true;
    return false;
}

TEST(EndToEndObservers, ThoseOfEndedSessionsGiveWayOldestFirstAndLiveOnesFillTheBound) {
    ASSERT_TRUE(shared_host());
    std::vector<Session> makers;
    for (int s = 0; s < kSessions; ++s) {
        makers.push_back(open_session_or_fail(Channel::kIPv4));
        ASSERT_TRUE(makers.back().connection);
        Bytes batch;
        for (int n = 0; n < kEach; ++n) {
            const Bytes one = create_observer(makers.back(), observer_name(s, n));
            batch.insert(batch.end(), one.begin(), one.end());
        }
        // Observers other tests' sessions left give way to these.
        ASSERT_EQ(too_many(answers(makers.back(), batch)), 0u) << "session " << s;
    }
    Session late = open_session_or_fail(Channel::kIPv4);
    ASSERT_TRUE(late.connection);
    EXPECT_EQ(too_many(answers(late, create_observer(late, "Giving Way late.0"))), 1u)
        << "live sessions' observers fill the bound";

    // The first session ends: its first observer gives way to the late session's.
    makers[0].connection.reset();
    ASSERT_TRUE(made_once_room_is_given(late, "Giving Way late.0")) << "the ended session's observers stayed counted";
    EXPECT_FALSE(exists(late, observer_name(0, 0)));
    EXPECT_TRUE(exists(late, observer_name(0, 1)));
    EXPECT_TRUE(exists(late, observer_name(1, 0)));

    // The others end too: the late session makes its 63 more from what the first session left, oldest first.
    for (int s = 1; s < kSessions; ++s) makers[s].connection.reset();
    for (int n = 1; n < kEach; ++n)
        ASSERT_TRUE(made_once_room_is_given(late, "Giving Way late." + std::to_string(n))) << n;
    EXPECT_FALSE(exists(late, observer_name(0, kEach - 1)));
    for (int s = 1; s < kSessions; ++s) EXPECT_TRUE(exists(late, observer_name(s, 0))) << "session " << s;
    EXPECT_TRUE(exists(late, "Giving Way late.0"));
}

}  // namespace
}  // namespace e2e
