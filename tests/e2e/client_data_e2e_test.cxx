// End to end: two clients of the host, over the named pipe and TCP, share one
// client-data area by name: one creates it read-only and writes it, the other
// is answered on each write and may not write itself.
#include <gtest/gtest.h>

#include <cstdint>

#include "tests/e2e/test_support/client_data_requests.hxx"

namespace e2e {
namespace {

using namespace vlwire;

constexpr uint32_t kReplyException = 1;
constexpr uint32_t kReplyClientData = 16;

TEST(EndToEndClientData, TwoClientsShareAnAreaByNameAndTheReaderIsAnsweredOnEachWrite) {
    ASSERT_TRUE(shared_host());
    Message reply;
    std::string error;
    auto writer = open_session(Channel::kPipe, &reply, &error);
    ASSERT_TRUE(writer) << error;
    auto reader = open_session(Channel::kIPv4, &reply, &error);
    ASSERT_TRUE(reader) << error;
    Session& w = *writer;
    Session& r = *reader;

    ASSERT_TRUE(w.write(map_client_data_name(w, 1, "E2E.Shared")));
    ASSERT_TRUE(w.write(create_client_data(w, 1, 16, 1)));  // read-only
    ASSERT_TRUE(w.write(add_client_data_piece(w, 1, 0, 8)));
    // The two connections are served in no fixed order: the area exists once the writer is answered.
    ASSERT_TRUE(w.write(request_client_data(w, 1, 10, 1, 1)));
    auto created = w.wait_for(kReplyClientData);
    ASSERT_TRUE(created) << "the writer's area was not answered";
    EXPECT_EQ(created->size(), 48u);
    ASSERT_TRUE(r.write(map_client_data_name(r, 5, "e2e.shared")));
    ASSERT_TRUE(r.write(add_client_data_piece(r, 9, 0xFFFFFFFF, -3)));
    ASSERT_TRUE(r.write(add_client_data_piece(r, 9, 0xFFFFFFFF, -3)));
    ASSERT_TRUE(r.write(request_client_data(r, 5, 77, 9, 3)));  // on each write of the area
    // Answered once: the reader's requests before it have been served.
    ASSERT_TRUE(r.write(request_client_data(r, 5, 78, 9, 1)));
    auto once = r.wait_for(kReplyClientData);
    ASSERT_TRUE(once) << "no answer once";
    EXPECT_EQ(once->u32(12), 78u) << describe(*once);

    ASSERT_TRUE(w.write(set_client_data_pair(w, 1, 1, -77, 5)));
    auto answered = r.wait_for(kReplyClientData);
    ASSERT_TRUE(answered) << "no answer to the write";
    EXPECT_EQ(answered->size(), 48u);
    EXPECT_EQ(answered->u32(12), 77u);
    EXPECT_EQ(answered->u32(36), 2u);
    EXPECT_EQ(int32_t(answered->u32(40)), -77);
    EXPECT_EQ(answered->u32(44), 5u);

    const uint32_t refused_send_id = r.send_id + 1;
    ASSERT_TRUE(r.write(set_client_data_pair(r, 5, 9, 1, 2)));
    auto exception = r.wait_for(kReplyException);
    ASSERT_TRUE(exception);
    EXPECT_EQ(exception->u32(12), 25u) << describe(*exception);  // read-only for the others
    EXPECT_EQ(exception->u32(16), refused_send_id);
    EXPECT_EQ(exception->u32(20), 1u);
}

}  // namespace
}  // namespace e2e
