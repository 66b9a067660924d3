// The kept blocks of the send path: taken again once given back, never more
// kept than the bound, and sound when many threads take and give at once.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "velalink/transport/connections/block_free_list.hxx"
#include "velalink/transport/connections/message_buffer.hxx"

namespace {

using velalink::BlockFreeList;

TEST(BlockFreeListTest, AGivenBlockIsTakenAgainAndThePastTheBoundGoBack) {
    BlockFreeList list(24, 8);
    void* first = list.take();
    list.give(first);
    EXPECT_EQ(list.kept(), 1);
    EXPECT_EQ(list.take(), first);
    list.give(first);
    std::vector<void*> blocks;
    for (int i = 0; i < 20; ++i) blocks.push_back(list.take());
    EXPECT_EQ(list.kept(), 0);
    EXPECT_EQ(std::set<void*>(blocks.begin(), blocks.end()).size(), blocks.size());
    for (void* block : blocks) std::memset(block, 0xA5, 24);  // each block holds its whole size
    for (void* block : blocks) list.give(block);
    EXPECT_EQ(list.kept(), 8);
    for (int i = 0; i < 8; ++i) blocks[i] = list.take();
    EXPECT_EQ(list.kept(), 0);
    for (int i = 0; i < 8; ++i) list.give(blocks[i]);
}

DWORD WINAPI churn(void* list) {
    auto* blocks = static_cast<BlockFreeList*>(list);
    void* held[16];
    for (int round = 0; round < 4000; ++round) {
        for (void*& block : held) {
            block = blocks->take();
            std::memset(block, round & 0xFF, 32);
        }
        // A block two threads held at once would show another's bytes here.
        for (void* block : held)
            for (int i = 0; i < 32; ++i)
                if (static_cast<unsigned char*>(block)[i] != (round & 0xFF)) return 1;
        for (void* block : held) blocks->give(block);
    }
    return 0;
}

TEST(BlockFreeListTest, ThreadsTakingAndGivingAtOnceNeverShareABlock) {
    BlockFreeList list(32, 64);
    HANDLE threads[4];
    for (HANDLE& thread : threads) thread = CreateThread(nullptr, 0, churn, &list, 0, nullptr);
    ASSERT_EQ(WaitForMultipleObjects(4, threads, TRUE, 120000), WAIT_OBJECT_0);
    for (HANDLE thread : threads) {
        DWORD code = 99;
        GetExitCodeThread(thread, &code);
        EXPECT_EQ(code, 0u);
        CloseHandle(thread);
    }
    EXPECT_LE(list.kept(), 64 + 4);
}

TEST(BlockFreeListTest, QueuedMessagesAreKeptAndAReceivedMessageIsNot) {
    // A message queued for a slot takes a kept block once one was given back.
    auto* message = new velalink::MessageBuffer(nullptr, 0, 1);
    delete message;
    const LONG kept = velalink::kept_blocks<velalink::MessageBuffer>(sizeof(velalink::MessageBuffer)).kept();
    EXPECT_GE(kept, 1);
    auto* again = new velalink::MessageBuffer(nullptr, 0, 2);
    EXPECT_EQ(velalink::kept_blocks<velalink::MessageBuffer>(sizeof(velalink::MessageBuffer)).kept(), kept - 1);
    delete again;
    auto* received = new velalink::ReceivedMessage(nullptr, 0, 3, nullptr, 0);
    delete received;
    EXPECT_EQ(velalink::kept_blocks<velalink::MessageBuffer>(sizeof(velalink::MessageBuffer)).kept(), kept);
}

}  // namespace
