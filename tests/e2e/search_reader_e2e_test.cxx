// End to end over TCP: a search whose answers a client does not read at once.
// Each answer carries 240 titles (61,480 bytes), and the client creates enough
// objects for them to pass its share of unread bytes, so the rest wait until it
// reads. It then gets every answer once, in entry order, with none of its
// periodic data between them, and the Test it sent after the search only after
// the last of them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/test_support/e2e_client.hxx"

namespace e2e {
namespace {

using namespace vlwire;

constexpr uint32_t kRequestAICreateSimulatedObject = 0xF000002A;
constexpr uint32_t kRequestDataOnSimObjectType = 0xF000000F;
constexpr uint32_t kReplyObjectDataByType = 9;
constexpr uint32_t kReplyAssignedId = 12;
constexpr uint32_t kTitles = 240;
constexpr uint32_t kObjects = 250;  // about 15 MB of answers, past a slot's share of 8 MiB
constexpr uint32_t kEchoType = 0x5EA4;

TEST(EndToEndSearch, AnswersThatWaitForTheirReaderAllComeInOrderBeforeWhatFollowedTheSearch) {
    ASSERT_TRUE(shared_host());
    Session s = open_session_or_fail(Channel::kIPv4);
    ASSERT_TRUE(s.connection);
    for (uint32_t i = 0; i < kTitles; ++i) ASSERT_TRUE(s.write(add_to_data_definition(s.next(), 90, "TITLE", "", kString256)));
    ASSERT_TRUE(s.write(add_to_data_definition(s.next(), 92, "PLANE ALTITUDE", "feet", kFloat64)));
    for (uint32_t i = 0; i < kObjects; ++i) {
        RequestBuilder create(kRequestAICreateSimulatedObject, s.next());
        create.text("Vela Trainer", 256).f64(52.40 + i * 1e-4).f64(-1.60).f64(3000).f64(0).f64(0).f64(90).u32(0).u32(0)
            .u32(1000 + i);
        ASSERT_TRUE(s.write(create.finish()));
    }
    for (uint32_t i = 0; i < kObjects; ++i) ASSERT_TRUE(s.wait_for(kReplyAssignedId)) << "object " << i;
    ASSERT_TRUE(s.write(request_data_on_sim_object(s.next(), 93, 92, kUserObject, kVisualFrame)));
    ASSERT_TRUE(s.wait_for(kReplyObjectData)) << "no periodic data";

    // The search, then a Test; nothing is read for a while.
    ASSERT_TRUE(s.write(RequestBuilder(kRequestDataOnSimObjectType, s.next()).u32(91).u32(90).u32(200000).u32(1).finish()));
    ASSERT_TRUE(s.write(test_request(s.next(), kEchoType)));
    Sleep(3000);

    uint32_t next_entry = 1, out_of = 0, periodic_between = 0;
    bool echoed = false;
    while (!echoed) {
        auto m = s.connection->read(kReplyWaitMs);
        ASSERT_TRUE(m) << "the answers stopped at entry " << next_entry << " of " << out_of;
        if (m->id() == kReplyObjectDataByType && m->u32(12) == 91) {
            if (out_of == 0) out_of = m->u32(32);
            ASSERT_EQ(m->u32(28), next_entry) << "of " << out_of;
            EXPECT_EQ(m->u32(32), out_of);
            EXPECT_EQ(m->size(), 40u + kTitles * 256u);
            ++next_entry;
        } else if (m->id() == kReplyObjectData && m->u32(12) == 93) {
            periodic_between += next_entry > 1 && next_entry <= out_of;
        } else if (m->id() == kReplyTestEcho && m->u32(28) == kEchoType) {
            echoed = true;
        } else if (m->id() == kReplyException) {
            ADD_FAILURE() << "refused: " << describe(*m);
        }
    }
    EXPECT_GE(out_of, kObjects);
    EXPECT_EQ(next_entry, out_of + 1) << "the Test came before the last answer";
    EXPECT_EQ(periodic_between, 0u) << "periodic data between the search's answers";
}

}  // namespace
}  // namespace e2e
