// End to end: two clients of the host, over the named pipe and TCP, share one
// client-data area by name: one creates it read-only and writes it, the other
// is answered on each write and may not write itself.
#include <gtest/gtest.h>

#include <cstdint>

#include "tests/e2e/test_support/e2e_client.hxx"

namespace e2e {
namespace {

using namespace vlwire;

constexpr uint32_t kReplyException = 1;
constexpr uint32_t kReplyClientData = 16;

Bytes map_name(Session& s, uint32_t client_data_id, const char* name) {
    return RequestBuilder(0xF0000037, s.next()).text(name, 256).u32(client_data_id).finish();
}
Bytes add_piece(Session& s, uint32_t define_id, uint32_t offset, int32_t size_or_code) {
    return RequestBuilder(0xF0000039, s.next())
        .u32(define_id).u32(offset).u32(uint32_t(size_or_code)).f32(0).u32(0xFFFFFFFF).finish();
}
Bytes request_data(Session& s, uint32_t client_data_id, uint32_t request_id, uint32_t define_id, uint32_t period) {
    return RequestBuilder(0xF000003B, s.next())
        .u32(client_data_id).u32(request_id).u32(define_id).u32(period).u32(0).u32(0).u32(0).u32(0).finish();
}
Bytes write_data(Session& s, uint32_t client_data_id, uint32_t define_id, int32_t first, int32_t second) {
    const int32_t data[2] = {first, second};
    return RequestBuilder(0xF000003C, s.next())
        .u32(client_data_id).u32(define_id).u32(0).u32(0).u32(sizeof data).raw(data, sizeof data).finish();
}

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

    ASSERT_TRUE(w.write(map_name(w, 1, "E2E.Shared")));
    ASSERT_TRUE(w.write(RequestBuilder(0xF0000038, w.next()).u32(1).u32(16).u32(1).finish()));  // read-only
    ASSERT_TRUE(w.write(add_piece(w, 1, 0, 8)));
    // The two connections are served in no fixed order: the area exists once the writer is answered.
    ASSERT_TRUE(w.write(request_data(w, 1, 10, 1, 1)));
    auto created = w.wait_for(kReplyClientData);
    ASSERT_TRUE(created) << "the writer's area was not answered";
    EXPECT_EQ(created->size(), 48u);
    ASSERT_TRUE(r.write(map_name(r, 5, "e2e.shared")));
    ASSERT_TRUE(r.write(add_piece(r, 9, 0xFFFFFFFF, -3)));
    ASSERT_TRUE(r.write(add_piece(r, 9, 0xFFFFFFFF, -3)));
    ASSERT_TRUE(r.write(request_data(r, 5, 77, 9, 3)));  // on each write of the area
    // Answered once: the reader's requests before it have been served.
    ASSERT_TRUE(r.write(request_data(r, 5, 78, 9, 1)));
    auto once = r.wait_for(kReplyClientData);
    ASSERT_TRUE(once) << "no answer once";
    EXPECT_EQ(once->u32(12), 78u) << describe(*once);

    ASSERT_TRUE(w.write(write_data(w, 1, 1, -77, 5)));
    auto answered = r.wait_for(kReplyClientData);
    ASSERT_TRUE(answered) << "no answer to the write";
    EXPECT_EQ(answered->size(), 48u);
    EXPECT_EQ(answered->u32(12), 77u);
    EXPECT_EQ(answered->u32(36), 2u);
    EXPECT_EQ(int32_t(answered->u32(40)), -77);
    EXPECT_EQ(answered->u32(44), 5u);

    const uint32_t refused_send_id = r.send_id + 1;
    ASSERT_TRUE(r.write(write_data(r, 5, 9, 1, 2)));
    auto exception = r.wait_for(kReplyException);
    ASSERT_TRUE(exception);
    EXPECT_EQ(exception->u32(12), 25u) << describe(*exception);  // read-only for the others
    EXPECT_EQ(exception->u32(16), refused_send_id);
    EXPECT_EQ(exception->u32(20), 1u);
}

}  // namespace
}  // namespace e2e
