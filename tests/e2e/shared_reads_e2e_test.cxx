// End to end: 64 clients over TCP (IPv4, IPv6) and the pipe ask every visual
// frame for datums that overlap in part (their own, a neighbour's, the flight's
// altitude), in every layout, and write their own between rounds. However a
// frame's reads are shared out, each client sees only the values it asked for,
// and never a value older than its own write once an answer after the write came.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/e2e/test_support/e2e_client.hxx"

namespace e2e {
namespace {

using namespace vlwire;

constexpr int kClients = 64;
constexpr int kRounds = 4;
constexpr uint32_t kFrameRequest = 1, kOnceRequest = 2;
constexpr uint32_t kReadDefinition = 1, kWriteDefinition = 2;
constexpr uint32_t kOwn = 1, kNeighbour = 2, kAltitude = 3;  // datum ids
constexpr uint32_t kChanged = 1, kTagged = 2;

// What client i writes into its own variable in round r: the owner can be told from the value.
double value_of(int i, int r) { return (i + 1) * 1000.0 + r; }
// Numbers the user's object keeps once written: the RPM of engines past the two the throttle turns.
std::string variable_of(int i) { return "GENERAL ENG RPM:" + std::to_string(i + 2); }

struct Client {
    Session session;
    int index = 0;
    uint32_t flags = 0;
    bool neighbour_int = false;  // the neighbour's variable as int32
    int neighbour_round = 0;     // the latest round seen in the neighbour's variable
    int answers = 0;
};

// The datums of a reply by datum id (the fixed layout holds all three in order).
std::vector<std::pair<uint32_t, double>> datums_of(const Client& c, const Message& m) {
    std::vector<std::pair<uint32_t, double>> out;
    size_t at = 40;
    const uint32_t count = m.u32(36);
    for (uint32_t k = 0; k < count; ++k) {
        uint32_t id = k + 1;
        if (c.flags & kTagged) id = m.u32(at), at += 4;
        if (id == kNeighbour && c.neighbour_int) {
            out.emplace_back(id, double(int32_t(m.u32(at))));
            at += 4;
        } else {
            out.emplace_back(id, m.f64(at));
            at += 8;
        }
    }
    return out;
}

// Checks one answer of the client: its own variable holds what it wrote in a round from `oldest` to `newest`
// (0: not written yet, when its read fails and leaves zeros), its neighbour's variable only the neighbour's
// values, never going back.
void check(Client& c, const Message& m, int oldest, int newest) {
    const int neighbour = (c.index + 1) % kClients;
    for (const auto& [id, value] : datums_of(c, m)) {
        if (id == kOwn) {
            bool expected = false;
            for (int r = oldest; r <= newest; ++r) expected = expected || value == (r ? value_of(c.index, r) : 0.0);
            EXPECT_TRUE(expected) << "client " << c.index << " read " << value << " where it wrote in round "
                                  << oldest << " to " << newest;
        } else if (id == kNeighbour) {
            if (value == 0) {  // not written yet: its read fails
                EXPECT_EQ(c.neighbour_round, 0) << "client " << c.index << ": the neighbour's value went";
                continue;
            }
            const int owner = int(value / 1000) - 1, r = int(value) % 1000;
            EXPECT_EQ(owner, neighbour) << "client " << c.index << " got another client's value " << value;
            EXPECT_GE(r, c.neighbour_round) << "client " << c.index << ": the neighbour's value went back";
            c.neighbour_round = r;
        } else {
            EXPECT_EQ(id, kAltitude) << "client " << c.index;
        }
    }
}

Channel channel_of(int i) { return i % 3 == 0 ? Channel::kIPv4 : i % 3 == 1 ? Channel::kIPv6 : Channel::kPipe; }

TEST(EndToEndSharedReads, OverlappingDefinitionsOfManyClientsGetTheirOwnFreshValues) {
    ASSERT_TRUE(shared_host());
    std::vector<Client> clients(kClients);
    for (int i = 0; i < kClients; ++i) {
        Client& c = clients[i];
        c.index = i;
        c.flags = uint32_t(i % 4);  // plain, changed-only, tagged, tagged and changed-only
        c.neighbour_int = i % 2 == 1;
        c.session = open_session_or_fail(channel_of(i));
        ASSERT_TRUE(c.session.connection) << "client " << i;
        Session& s = c.session;
        ASSERT_TRUE(s.write(add_to_data_definition(s.next(), kReadDefinition, variable_of(i), "number", kFloat64, 0,
                                                   kOwn)));
        ASSERT_TRUE(s.write(add_to_data_definition(s.next(), kReadDefinition, variable_of((i + 1) % kClients),
                                                   "number", c.neighbour_int ? kInt32 : kFloat64, 0, kNeighbour)));
        ASSERT_TRUE(s.write(add_to_data_definition(s.next(), kReadDefinition, "PLANE ALTITUDE", "feet", kFloat64, 0,
                                                   kAltitude)));
        ASSERT_TRUE(s.write(add_to_data_definition(s.next(), kWriteDefinition, variable_of(i), "number", kFloat64)));
        ASSERT_TRUE(s.write(request_data_on_sim_object(s.next(), kFrameRequest, kReadDefinition, kUserObject,
                                                       kVisualFrame, c.flags)));
    }
    for (int r = 1; r <= kRounds; ++r) {
        for (Client& c : clients) {
            Session& s = c.session;
            const double v = value_of(c.index, r);
            ASSERT_TRUE(s.write(RequestBuilder(0xF0000010, s.next())
                                    .u32(kWriteDefinition).u32(kUserObject).u32(0).u32(1).u32(8).f64(v).finish()));
            ASSERT_TRUE(s.write(request_data_on_sim_object(s.next(), kOnceRequest, kReadDefinition, kUserObject,
                                                           kOnce, c.flags & kTagged)));
        }
        for (Client& c : clients) {
            // Before the answer to the request after the write, the old value may still come.
            for (;;) {
                auto m = c.session.wait_for(kReplyObjectData);
                ASSERT_TRUE(m) << "client " << c.index << " got no answer in round " << r;
                const bool confirming = m->u32(12) == kOnceRequest;
                check(c, *m, confirming ? r : r - 1, r);
                if (confirming) break;
            }
        }
        // Every answer after that carries the write (the changed-only ones as soon as anything changed).
        for (Client& c : clients) {
            for (int k = 0; k < 3; ++k) {
                auto m = c.session.wait_for(kReplyObjectData, (c.flags & kChanged) ? 300 : kReplyWaitMs);
                if (!m) {
                    EXPECT_TRUE(c.flags & kChanged) << "client " << c.index << ": no answers every frame";
                    break;
                }
                EXPECT_EQ(m->u32(12), kFrameRequest);
                check(c, *m, r, r);
                ++c.answers;
            }
        }
    }
    int answered = 0;
    for (const Client& c : clients) answered += c.answers > 0;
    EXPECT_GE(answered, kClients / 2) << "the clients saw too few periodic answers to tell";
}

}  // namespace
}  // namespace e2e
