// End to end: a client's synchronous block cannot hold the host: the timeout a
// client asks for is cut to a minute, other clients are answered meanwhile, and
// closing the main window ends the wait and the host.
#include <gtest/gtest.h>

#include <cstdint>

#include "tests/e2e/test_support/e2e_client.hxx"

namespace e2e {
namespace {

using namespace vlwire;

constexpr uint32_t kReplySynchronousBlock = 29;
constexpr uint32_t kTimedOut = 38;

// A timeout of 1e30 s, then a block answered at once: the client never unblocks.
void block_for_ever(Session& s) {
    ASSERT_TRUE(s.write(RequestBuilder(0xF0000060, s.next()).f32(1e30f).finish()));
    ASSERT_TRUE(s.write(RequestBuilder(0xF000005E, s.next()).u32(77).u32(kOnce).u32(0).u32(0).u32(0).u32(0).finish()));
    auto blocked = s.wait_for(kReplySynchronousBlock);
    ASSERT_TRUE(blocked);
    EXPECT_EQ(blocked->u32(12), 77u);
}

// The echo of a Test from another client while the first is blocked.
void expect_answered(Session& other, uint32_t type) {
    ASSERT_TRUE(other.write(test_request(other.next(), type)));
    auto echo = other.wait_for(kReplyTestEcho);
    ASSERT_TRUE(echo) << "another client was not answered during the block";
    EXPECT_EQ(echo->u32(28), type);
}

TEST(EndToEndSynchronousBlock, AHugeTimeoutIsCutToAMinute) {
    ASSERT_TRUE(shared_host());
    Session blocked = open_session_or_fail(Channel::kIPv4), other = open_session_or_fail(Channel::kIPv4);
    ASSERT_TRUE(blocked.connection && other.connection);
    block_for_ever(blocked);
    expect_answered(other, 3);
    // Without the cap the block would last until the client goes; with it, at most a minute.
    auto timed_out = blocked.wait_for(kReplyException, 180000);
    ASSERT_TRUE(timed_out) << "the block did not end within three minutes";
    EXPECT_EQ(timed_out->u32(12), kTimedOut);
    EXPECT_EQ(timed_out->u32(20), 0xFFFFFFFFu);
    expect_answered(other, 4);
}

TEST(EndToEndSynchronousBlock, ClosingTheMainWindowEndsTheWaitAndTheHost) {
    ASSERT_TRUE(shared_host());
    Session blocked = open_session_or_fail(Channel::kIPv4), other = open_session_or_fail(Channel::kIPv4);
    ASSERT_TRUE(blocked.connection && other.connection);
    block_for_ever(blocked);
    expect_answered(other, 5);
    // The host's stop closes the main window: well within the block's minute the host has ended.
    const DWORD start = GetTickCount();
    EXPECT_EQ(stop_shared_host(), 0u);
    EXPECT_LT(GetTickCount() - start, 50000u) << "the host ended only when the block timed out";
    // The blocked client is told the server went, after its block ended.
    bool quit = false;
    while (auto m = blocked.connection->read(10000)) {
        if (m->id() == kReplyQuit) quit = true;
    }
    EXPECT_TRUE(quit);
}

}  // namespace
}  // namespace e2e
