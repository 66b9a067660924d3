// A session's reply blocks: used again once the transport lets them go, every
// byte counted in what the transport holds, bounded, and freed with the session.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

#include "velalink/transport/connections/message_buffer.hxx"
#include "velalink/transport/connections/reply_pool.hxx"
#include "velalink/transport/connections/transport_memory.hxx"
#include "test_thread.hxx"

namespace {

using namespace velalink;

constexpr DWORD kHeader = 24;  // in front of every send block

TEST(ReplyPool, ABlockGivenBackIsTakenAgainForAnAnswerOfItsClass) {
    const LONG held_at_start = transport_held_bytes();
    ReplyPool* pool = reply_pool_make();
    ASSERT_NE(nullptr, pool);
    void* first = reply_block_take(pool, 840);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(896u, reply_block_capacity(first));  // in steps of 64 bytes
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(first) % 8);
    // Taken, the block counts what its message does not: the transport counts the message.
    EXPECT_EQ(held_at_start + LONG(kHeader + 896 - 840), transport_held_bytes());
    std::memset(first, 0xAB, 840);
    free_send_block(first);  // written: back to the pool, counted whole
    EXPECT_EQ(1u, reply_pool_idle_blocks(pool));
    EXPECT_EQ(kHeader + 896, reply_pool_idle_bytes(pool));
    EXPECT_EQ(held_at_start + LONG(kHeader + 896), transport_held_bytes());

    const LONG made = reply_pool_heap_blocks_made(), reused = reply_pool_blocks_reused();
    void* again = reply_block_take(pool, 850);  // the same size once rounded
    EXPECT_EQ(first, again);
    EXPECT_EQ(made, reply_pool_heap_blocks_made());
    EXPECT_EQ(reused + 1, reply_pool_blocks_reused());
    EXPECT_EQ(0u, reply_pool_idle_blocks(pool));
    void* other = reply_block_take(pool, 100);  // another class: a block of its own
    EXPECT_NE(first, other);
    EXPECT_EQ(128u, reply_block_capacity(other));
    EXPECT_EQ(made + 1, reply_pool_heap_blocks_made());
    free_send_block(again);
    free_send_block(other);
    EXPECT_EQ(2u, reply_pool_idle_blocks(pool));

    reply_pool_close(pool);  // the idle ones go at once, off the caller's thread
    reply_pools_wait_closed();
    EXPECT_EQ(held_at_start, transport_held_bytes());
}

// A take moves what the block counts to its message. While a walk's gathering holds a reservation, the bytes
// the block stops counting join the reservation (no interlocked operation on the total), its message takes them
// from there, and the hand-over's release lets what is left go: the total is then what it would have been.
TEST(ReplyPool, ATakeInAGatheringMovesItsBytesThroughTheReservation) {
    const LONG at_start = transport_held_bytes();
    ReplyPool* pool = reply_pool_make();
    free_send_block(reply_block_take(pool, 840));
    const LONG idle = at_start + LONG(kHeader + 896);  // the idle block counts whole
    ASSERT_EQ(idle, transport_held_bytes());
    void* block = reply_block_take(pool, 840);  // no reservation: at once
    EXPECT_EQ(idle - 840, transport_held_bytes());
    free_send_block(block);
    ASSERT_EQ(idle, transport_held_bytes());

    ASSERT_TRUE(transport_gather_count(100));  // a walk's first message reserves a step
    const LONG reserved = idle + LONG(kGatherReserveStep);
    ASSERT_EQ(reserved, transport_held_bytes());
    block = reply_block_take(pool, 840);
    EXPECT_EQ(reserved, transport_held_bytes()) << "counted in the reservation meanwhile";
    ASSERT_TRUE(transport_gather_count(840));  // its message, from the reservation
    EXPECT_EQ(reserved, transport_held_bytes());
    transport_gather_release();  // the hand-over
    // The block beyond its message, and the two messages the slots now count.
    EXPECT_EQ(idle - 840 + 100 + 840, transport_held_bytes());
    transport_held_add(-(100 + 840));  // the messages written
    free_send_block(block);
    reply_pool_close(pool);
    reply_pools_wait_closed();
    EXPECT_EQ(at_start, transport_held_bytes());
}

TEST(ReplyPool, BlocksStillQueuedWhenTheSessionEndsAreFreedWhenTheTransportLetsThemGo) {
    const LONG held_at_start = transport_held_bytes();
    ReplyPool* pool = reply_pool_make();
    std::vector<void*> out;
    for (int i = 0; i < 5; ++i) out.push_back(reply_block_take(pool, 3000));
    free_send_block(out.back());
    out.pop_back();
    reply_pool_close(pool);
    reply_pools_wait_closed();
    EXPECT_GT(transport_held_bytes(), held_at_start);  // what the four queued blocks hold beyond their messages
    for (void* block : out) free_send_block(block);
    EXPECT_EQ(held_at_start, transport_held_bytes());
}

TEST(ReplyPool, WhatAPoolKeepsIdleIsBoundedAndALargeMessageIsAPlainBlock) {
    const LONG held_at_start = transport_held_bytes();
    ReplyPool* pool = reply_pool_make();
    std::vector<void*> out;
    const DWORD size = 60000;  // with their headers two fit in the idle bytes
    for (int i = 0; i < 4; ++i) out.push_back(reply_block_take(pool, size));
    for (void* block : out) free_send_block(block);
    EXPECT_EQ(2u, reply_pool_idle_blocks(pool));
    EXPECT_LE(reply_pool_idle_bytes(pool), kReplyPoolIdleBytes);
    EXPECT_EQ(held_at_start + LONG(reply_pool_idle_bytes(pool)), transport_held_bytes());

    const LONG made = reply_pool_heap_blocks_made();
    void* large = reply_block_take(pool, kReplyPoolLargestBlock + 1);
    ASSERT_NE(nullptr, large);
    EXPECT_EQ(kReplyPoolLargestBlock + 1, reply_block_capacity(large));
    EXPECT_EQ(made, reply_pool_heap_blocks_made());  // not one of the pool's
    free_send_block(large);
    EXPECT_EQ(2u, reply_pool_idle_blocks(pool));
    reply_pool_close(pool);
    reply_pools_wait_closed();
    EXPECT_EQ(held_at_start, transport_held_bytes());
}

TEST(ReplyPool, AnswersOfManySizesTakeBlocksOfTheirOwnSizeAndTheSizesUsedLeastLatelyMakeRoom) {
    const LONG held_at_start = transport_held_bytes();
    ReplyPool* pool = reply_pool_make();
    // Twenty sizes, each answered and given back twice: more than the pool keeps lists of.
    for (int round = 0; round < 2; ++round)
        for (DWORD k = 1; k <= 20; ++k) {
            void* block = reply_block_take(pool, k * 100);
            ASSERT_NE(nullptr, block);
            EXPECT_EQ((k * 100 + 63) / 64 * 64, reply_block_capacity(block));
            std::memset(block, int(k), k * 100);
            free_send_block(block);
        }
    // The sizes still kept are taken again as they are.
    const LONG reused = reply_pool_blocks_reused();
    void* last = reply_block_take(pool, 2000);
    EXPECT_EQ(2048u, reply_block_capacity(last));
    EXPECT_EQ(reused + 1, reply_pool_blocks_reused());
    free_send_block(last);
    EXPECT_LE(reply_pool_idle_bytes(pool), kReplyPoolIdleBytes);
    reply_pool_close(pool);
    reply_pools_wait_closed();
    EXPECT_EQ(held_at_start, transport_held_bytes());
}

TEST(ReplyPool, ABlockTheBoundHasNoRoomForGoesBackToTheHeap) {
    const LONG held_at_start = transport_held_bytes();
    ReplyPool* pool = reply_pool_make();
    void* block = reply_block_take(pool, 500);
    // Everything else the transport holds takes the bound to its edge meanwhile.
    const LONG filler = LONG(kTransportMemoryBound) - transport_held_bytes() - 8;
    transport_held_add(filler);
    free_send_block(block);
    EXPECT_EQ(0u, reply_pool_idle_blocks(pool));
    EXPECT_EQ(held_at_start + filler, transport_held_bytes());
    transport_held_add(-filler);
    reply_pool_close(pool);
    reply_pools_wait_closed();
    EXPECT_EQ(held_at_start, transport_held_bytes());
}

TEST(ReplyPool, SendThreadsGivingBlocksBackWhileTheSessionEndsLoseNothing) {
    const LONG held_at_start = transport_held_bytes();
    for (int round = 0; round < 20; ++round) {
        ReplyPool* pool = reply_pool_make();
        std::vector<void*> blocks;
        for (int i = 0; i < 400; ++i) blocks.push_back(reply_block_take(pool, DWORD(64 + (i % 7) * 300)));
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&blocks, t] {
                for (size_t i = size_t(t); i < blocks.size(); i += 4) free_send_block(blocks[i]);
            });
        if (round % 2) reply_pool_close(pool);  // the session ends while they give back
        for (std::thread& thread : threads) thread.join();
        if (!(round % 2)) {
            EXPECT_LE(reply_pool_idle_bytes(pool), kReplyPoolIdleBytes);
            reply_pool_close(pool);
        }
        reply_pools_wait_closed();
        EXPECT_EQ(held_at_start, transport_held_bytes());
    }
}

// The main thread takes what the send threads gave back all at once and then from its own list: while they
// give back the frame before's blocks and it takes the next frame's, every block is taken again, what the
// pool keeps stays counted and within its bound, and the close frees the main thread's list too.
TEST(ReplyPool, BlocksTakenWhileSendThreadsGiveBackAreUsedAgainAndStayCounted) {
    const LONG held_at_start = transport_held_bytes();
    const LONG made_at_start = reply_pool_heap_blocks_made();
    ReplyPool* pool = reply_pool_make();
    constexpr int kPerFrame = 24;
    constexpr DWORD kSize = 2000;  // 2048 with its header's 24: 24 frames' worth stay within the bound
    std::vector<void*> frame;
    for (int f = 0; f < 200; ++f) {
        std::vector<void*> written;
        written.swap(frame);
        std::thread sender([&written] {
            for (void* block : written) free_send_block(block);
        });
        for (int i = 0; i < kPerFrame; ++i) {
            // Every fifth frame also answers a second size, whose blocks sit in another list.
            frame.push_back(reply_block_take(pool, f % 5 ? kSize : 300));
            ASSERT_NE(nullptr, frame.back());
            std::memset(frame.back(), f, f % 5 ? kSize : 300);
        }
        sender.join();
        EXPECT_LE(reply_pool_idle_bytes(pool), kReplyPoolIdleBytes);
        ASSERT_EQ(reply_pool_idle_blocks(pool) == 0, reply_pool_idle_bytes(pool) == 0);
    }
    // Three frames' blocks at most were ever made of each size: the rest were taken again.
    EXPECT_LE(reply_pool_heap_blocks_made() - made_at_start, 6 * kPerFrame);
    for (void* block : frame) free_send_block(block);
    EXPECT_GE(reply_pool_idle_blocks(pool), DWORD(kPerFrame));
    EXPECT_GE(reply_pool_idle_bytes(pool), DWORD(kPerFrame * (kHeader + 2048)));
    EXPECT_LE(reply_pool_idle_bytes(pool), kReplyPoolIdleBytes);
    reply_pool_close(pool);
    reply_pools_wait_closed();
    EXPECT_EQ(held_at_start, transport_held_bytes());
}

// The send and completion threads free what they wrote on the send heap, under its lock; a thread the machine
// holds back there held every take that went to the heap for milliseconds. The taker's blocks come from a heap
// no other thread calls: with the send heap's lock held by another thread, an empty pool's takes, a large
// answer's and the taker's plain blocks are made, and what other threads let go waits for the taker to free
// it. Where the memory is short (more than the address space), the take refuses as before: null, nothing counted.
TEST(ReplyPool, TheTakerNeverWaitsForTheSendHeapsLockAndFreesWhatOthersLetGo) {
    const LONG held_at_start = transport_held_bytes();
    const HANDLE locked = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    const HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    const HANDLE done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    test_support::Thread holder([&] {
        HeapLock(send_heap_handle());
        SetEvent(locked);
        WaitForSingleObject(release, 30000);  // a watchdog: a take that waits fails the test, not hangs it
        HeapUnlock(send_heap_handle());
    });
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(locked, 30000));
    std::vector<void*> taken;
    ReplyPool* pool = nullptr;
    void* refused = &taken;
    test_support::Thread taker([&] {
        reply_blocks_taker();
        pool = reply_pool_make();
        for (DWORD i = 0; i < 64; ++i) taken.push_back(reply_block_take(pool, 100 + i * 97));
        taken.push_back(reply_block_take(pool, kReplyPoolLargestBlock + 1));  // a plain block
        taken.push_back(alloc_send_block(300));
        refused = reply_block_take(pool, 0x7FFF0000);
        SetEvent(done);
    });
    const bool waited_not = WaitForSingleObject(done, 20000) == WAIT_OBJECT_0;
    EXPECT_TRUE(waited_not) << "the takes waited for the send heap's lock";
    if (waited_not) {
        EXPECT_EQ(nullptr, refused);
        for (void* block : taken) EXPECT_NE(nullptr, block);
        // Let go on another thread while the lock is still held: the pool keeps what its bound allows,
        // the rest waits for the taker.
        test_support::Thread sender([&] {
            for (void* block : taken) free_send_block(block);
        });
        sender.join();
        EXPECT_GE(reply_blocks_waiting_free(), 2);  // the plain ones at least
    }
    SetEvent(release);
    holder.join();
    taker.join();
    reply_pool_close(pool);
    reply_pools_wait_closed();  // frees whatever waits
    EXPECT_EQ(0, reply_blocks_waiting_free());
    EXPECT_EQ(held_at_start, transport_held_bytes());
    reply_blocks_taker();  // the test thread's again
    for (HANDLE event : {locked, release, done}) CloseHandle(event);
}

TEST(ReplyPool, WhatTheMainThreadWritesAtEveryTakeIsOnLinesNoSendThreadWrites) {
    // A take that wrote a line the send threads' give-backs write fetched it from their processor every frame.
    EXPECT_TRUE(reply_pool_lines_apart());
}

// A write's blocks released together leave the pool and the transport's count as releasing them one at a time
// does, up to and past what the pool keeps idle, with large (plain) blocks and empty places among them, and
// the blocks come back to the next takes in the same order.
TEST(ReplyPool, AWritesBlocksReleasedTogetherEndAsReleasedOneAtATime) {
    const DWORD sizes[] = {840, 120, kReplyPoolLargestBlock + 1, 840, 60000, 0, 120, 60000, 60000, 840};
    struct Outcome {
        DWORD idle_blocks, idle_bytes;
        LONG held;
        std::vector<size_t> taken_again;  // which of the released blocks each take found, by place
    };
    auto run = [&](bool together) {
        const LONG at_start = transport_held_bytes();
        ReplyPool* pool = reply_pool_make();
        std::vector<void*> blocks;
        for (DWORD size : sizes) blocks.push_back(size ? reply_block_take(pool, size) : nullptr);
        for (DWORD i = 0; i < DWORD(blocks.size()); ++i)
            if (blocks[i]) std::memset(blocks[i], int(i), sizes[i]);
        if (together)
            send_blocks_release(blocks.data(), int(blocks.size()));
        else
            for (void* block : blocks) free_send_block(block);
        Outcome outcome{reply_pool_idle_blocks(pool), reply_pool_idle_bytes(pool), transport_held_bytes() - at_start,
                        {}};
        std::vector<void*> again;
        for (DWORD size : {840u, 840u, 120u, 60000u}) {
            again.push_back(reply_block_take(pool, size));
            const auto found = std::find(blocks.begin(), blocks.end(), again.back());
            outcome.taken_again.push_back(size_t(found - blocks.begin()));
        }
        for (void* block : again) free_send_block(block);
        reply_pool_close(pool);
        reply_pools_wait_closed();
        EXPECT_EQ(at_start, transport_held_bytes());
        return outcome;
    };
    const Outcome alone = run(false), together = run(true);
    EXPECT_GT(alone.idle_blocks, 0u);
    EXPECT_LE(alone.idle_bytes, kReplyPoolIdleBytes);
    EXPECT_EQ(alone.idle_blocks, together.idle_blocks);
    EXPECT_EQ(alone.idle_bytes, together.idle_bytes);
    EXPECT_EQ(alone.held, together.held);
    EXPECT_EQ(alone.taken_again, together.taken_again);
}

TEST(ReplyPool, PlainSendBlocksAreFreedAsBefore) {
    const LONG held_at_start = transport_held_bytes();
    void* block = alloc_send_block(100);
    ASSERT_NE(nullptr, block);
    EXPECT_EQ(100u, reply_block_capacity(block));
    std::memset(block, 1, 100);
    EXPECT_EQ(held_at_start, transport_held_bytes());  // the transport counts it when it queues it
    free_send_block(block);
    void* empty = alloc_send_block(0);
    EXPECT_NE(nullptr, empty);
    free_send_block(empty);
    free_send_block(nullptr);
    EXPECT_EQ(held_at_start, transport_held_bytes());
}

}  // namespace
