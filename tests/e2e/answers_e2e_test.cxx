// End to end: requests that must be answered, or dropped, as the protocol
// reference says, over a TCP connection to the host: unknown datum types are
// refused, "FlightLoaded" is answered without a flight, and ids below the
// first listed request are never taken for listed requests.
#include <gtest/gtest.h>

#include <vector>

#include "tests/e2e/test_support/e2e_client.hxx"

namespace e2e {
namespace {

using namespace vlwire;

constexpr uint32_t kInvalidEnum = 27;
constexpr uint32_t kDefinitionError = 29;
constexpr uint32_t kRequestSystemState = 0xF0000035;
constexpr uint32_t kReplySystemState = 15;

class Answers : public testing::Test {
protected:
    void SetUp() override {
        if (!shared_host()) FAIL() << "the host did not start";
        s = open_session_or_fail(Channel::kIPv4);
        ASSERT_TRUE(s.connection);
    }
    // Every message up to the echo of a Test of this type (the echo left out).
    std::vector<Message> until_echo(uint32_t type) {
        std::vector<Message> seen;
        if (!s.write(test_request(s.next(), type))) {
            ADD_FAILURE() << "write failed";
            return seen;
        }
        while (auto m = s.connection->read(kReplyWaitMs)) {
            if (m->id() == uint32_t(kReplyTestEcho) && m->u32(28) == type) return seen;
            seen.push_back(*m);
        }
        ADD_FAILURE() << "no echo of Test " << type;
        return seen;
    }
    Session s;
};

TEST_F(Answers, DatumTypesOutsideTheTableAreRefusedNamingTheTypeField) {
    const uint32_t refused_first = s.send_id + 1;
    for (uint32_t type : {0u, 20u, 0xFFFFFFFFu})
        ASSERT_TRUE(s.write(add_to_data_definition(s.next(), 7, "PLANE ALTITUDE", "feet", type)));
    const std::vector<Message> refusals = until_echo(1);
    ASSERT_EQ(refusals.size(), 3u);
    for (size_t i = 0; i < refusals.size(); ++i) {
        EXPECT_EQ(refusals[i].id(), uint32_t(kReplyException)) << describe(refusals[i]);
        EXPECT_EQ(refusals[i].u32(12), kInvalidEnum);
        EXPECT_EQ(refusals[i].u32(16), refused_first + i);
        EXPECT_EQ(refusals[i].u32(20), 4u) << "DatumType is the fourth field";
    }
    // The refused datums left nothing behind: the definition holds only the datum added after them.
    ASSERT_TRUE(s.write(add_to_data_definition(s.next(), 7, "PLANE ALTITUDE", "feet", kFloat64)));
    ASSERT_TRUE(s.write(request_data_on_sim_object(s.next(), 70, 7, kUserObject, kOnce)));
    auto data = s.wait_for(kReplyObjectData);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->size(), kObjectDataHeaderSize + 8);
    EXPECT_EQ(data->u32(36), 1u) << "datums";
    EXPECT_GT(data->f64(40), 1000.0);
}

TEST_F(Answers, ADatumIdGivenTwiceInOneDefinitionIsRefusedWhateverTheOrderOfIds) {
    // Ids given out of order: each new one is looked up among those before it, not only after the last.
    const uint32_t first = s.send_id + 1;
    for (uint32_t id : {50u, 30u, 40u, 30u, 50u, 10u})
        ASSERT_TRUE(s.write(add_to_data_definition(s.next(), 8, "PLANE ALTITUDE", "feet", kFloat64, 0, id)));
    const std::vector<Message> refusals = until_echo(3);
    ASSERT_EQ(refusals.size(), 2u) << "the second 30 and the second 50";
    for (size_t i = 0; i < refusals.size(); ++i) {
        EXPECT_EQ(refusals[i].id(), uint32_t(kReplyException)) << describe(refusals[i]);
        EXPECT_EQ(refusals[i].u32(12), kDefinitionError);
        EXPECT_EQ(refusals[i].u32(16), first + 3 + i);
        EXPECT_EQ(refusals[i].u32(20), 6u) << "DatumId is the sixth field";
    }
    ASSERT_TRUE(s.write(request_data_on_sim_object(s.next(), 80, 8, kUserObject, kOnce)));
    auto data = s.wait_for(kReplyObjectData);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->u32(36), 4u) << "the four datums of distinct ids";
}

TEST_F(Answers, FlightLoadedIsAnsweredWithAnEmptyNameWhenNoFlightIsLoaded) {
    // The shared host never loads a flight.
    ASSERT_TRUE(s.write(RequestBuilder(kRequestSystemState, s.next()).u32(41).text("FlightLoaded", 256).finish()));
    const std::vector<Message> seen = until_echo(2);
    ASSERT_EQ(seen.size(), 1u) << "one answer, and nothing else";
    EXPECT_EQ(seen[0].id(), kReplySystemState) << describe(seen[0]);
    EXPECT_EQ(seen[0].size(), 284u);
    EXPECT_EQ(seen[0].u32(12), 41u);
    EXPECT_EQ(seen[0].text(24, 260), "");
}

// A protocol-21 session's id is walked down through the older protocols'
// layouts; ids below Close would land on listed requests (here on Test).
TEST_F(Answers, IdsBelowTheFirstRequestAreDroppedWhereTheWalkWouldLandThemOnARequest) {
    for (uint32_t steps : {1u, 10u, 19u}) {
        const uint32_t id = uint32_t(kTest) - steps * 185;
        ASSERT_TRUE(s.write(RequestBuilder(id, s.next()).u32(900 + steps).finish()));
    }
    const std::vector<Message> seen = until_echo(3);
    for (const Message& m : seen) ADD_FAILURE() << "answered: " << describe(m);
    // The connection and the session go on.
    EXPECT_TRUE(until_echo(4).empty());
}

}  // namespace
}  // namespace e2e
