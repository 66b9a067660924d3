// The in-process channel's bound, through the relay the host loads: a client
// that sends far faster than its requests are handled is held back (the relay
// is told to retry, and reads no more of its client meanwhile), and every
// message is still answered, once, in the order sent.
#include <gtest/gtest.h>

#include "tests/e2e/test_support/e2e_client.hxx"

namespace e2e {
namespace {

using namespace vlwire;

struct Burst {
    Connection* connection;
    const Bytes* bytes;
    bool written = false;
};

DWORD WINAPI write_burst(void* argument) {
    auto* burst = static_cast<Burst*>(argument);
    burst->written = burst->connection->write(*burst->bytes);
    return 0;
}

// 4000 requests of 544 bytes (2.2 MB, 33 times what the server lets wait for one client), each refused with an
// exception that carries its send id, then a Test: the exceptions come in send-id order, none missing, and then
// the echo.
TEST(InProcessChannel, AClientFarFasterThanTheServerIsHeldBackAndLosesNothing) {
    ASSERT_TRUE(shared_host()) << "the host did not start";
    Session s = open_session_or_fail(Channel::kInProcess);
    ASSERT_TRUE(s.connection);
    constexpr uint32_t kRequests = 4000;
    const uint32_t first = s.send_id + 1;
    Bytes bytes;
    const auto append = [&bytes](const Bytes& m) { bytes.insert(bytes.end(), m.begin(), m.end()); };
    for (uint32_t i = 0; i < kRequests; ++i)
        append(add_to_data_definition(s.next(), 1, "PLANE ALTITUDE", "feet", 0));  // type 0: exception 27
    append(test_request(s.next(), 77));
    ASSERT_GT(bytes.size(), 32u * 65536);
    // Written from a thread of its own: the relay writes the answers while it still reads the requests.
    Burst burst{s.connection.get(), &bytes};
    HANDLE writer = CreateThread(nullptr, 0, write_burst, &burst, 0, nullptr);
    ASSERT_NE(writer, nullptr);
    uint32_t expected = first, echoes = 0;
    while (echoes == 0) {
        auto m = s.connection->read(60000);
        if (!m) break;
        if (m->id() == kReplyException) {
            ASSERT_EQ(m->u32(16), expected) << "an exception out of order, or one missing: " << describe(*m);
            EXPECT_EQ(m->u32(12), 27u) << describe(*m);
            ++expected;
        } else if (m->id() == kReplyTestEcho) {
            EXPECT_EQ(m->u32(28), 77u);
            ++echoes;
        }
    }
    WaitForSingleObject(writer, 60000);
    CloseHandle(writer);
    EXPECT_TRUE(burst.written);
    EXPECT_EQ(expected - first, kRequests) << "exceptions before the echo";
    EXPECT_EQ(echoes, 1u);
    // The session goes on as before.
    ASSERT_TRUE(s.write(test_request(s.next(), 78)));
    auto echo = s.wait_for(kReplyTestEcho);
    ASSERT_TRUE(echo);
    EXPECT_EQ(echo->u32(28), 78u);
}

}  // namespace
}  // namespace e2e
