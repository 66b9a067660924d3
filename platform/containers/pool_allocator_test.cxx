#include "platform/containers/pool_allocator.hxx"
#include "test_thread.hxx"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

constexpr DWORD kSize = 16, kPerBlock = 4;
using SmallPool = platform::PoolAllocator<kSize, kPerBlock>;

BYTE* at(void* p) { return static_cast<BYTE*>(p); }

// The counters agree with each other and with the expected blocks and objects in use.
void expect_counts(SmallPool& pool, LONG blocks, LONG most, LONG used) {
    EXPECT_EQ(blocks, pool.BlockCount());
    EXPECT_EQ(most, pool.MaxBlockCount());
    EXPECT_EQ(blocks * LONG(kPerBlock), pool.Capacity());
    EXPECT_EQ(used, pool.UsedCount());
    EXPECT_EQ(pool.Capacity() - used, pool.FreeCount());
    EXPECT_EQ(blocks * LONG(kPerBlock * kSize + 12), pool.ByteSize());
}

}  // namespace

TEST(PoolAllocator, FreshBlockHandsOutObjectsInAddressOrderAndNewBlocksComeFirst) {
    SmallPool pool;
    expect_counts(pool, 0, 0, 0);
    EXPECT_EQ(LONG(kSize), pool.ObjectSize());
    EXPECT_EQ(LONG(kPerBlock), pool.ObjectsPerBlock());
    void* first = pool.Take();
    expect_counts(pool, 1, 1, 1);
    EXPECT_TRUE(HeapValidate(memory_get_heaphandle(), 0, first)) << "object 0 starts the block";
    for (DWORD i = 1; i < kPerBlock; ++i) EXPECT_EQ(at(first) + i * kSize, at(pool.Take()));
    expect_counts(pool, 1, 1, kPerBlock);
    void* second_block = pool.Take();
    expect_counts(pool, 2, 2, kPerBlock + 1);
    // The older block has a free object, but the newer one is searched first.
    pool.GiveBack(first);
    expect_counts(pool, 2, 2, kPerBlock);
    EXPECT_EQ(at(second_block) + kSize, at(pool.Take()));
    for (DWORD i = 2; i < kPerBlock; ++i) pool.Take();
    EXPECT_EQ(first, pool.Take());
    expect_counts(pool, 2, 2, 2 * kPerBlock);
}

TEST(PoolAllocator, ObjectsGivenBackComeAgainInOrderAfterTheUntakenOnes) {
    SmallPool pool;
    void* a = pool.Take();
    void* b = pool.Take();
    pool.GiveBack(b);
    pool.GiveBack(a);
    EXPECT_EQ(at(a) + 2 * kSize, at(pool.Take()));
    EXPECT_EQ(at(a) + 3 * kSize, at(pool.Take()));
    EXPECT_EQ(b, pool.Take());
    EXPECT_EQ(a, pool.Take());
    expect_counts(pool, 1, 1, kPerBlock);
}

TEST(PoolAllocator, TrimFreesOnlyBlocksWithEveryObjectFree) {
    SmallPool pool;
    std::vector<void*> objects;
    for (DWORD i = 0; i < 3 * kPerBlock; ++i) objects.push_back(pool.Take());
    // Block 1 (objects 4-7) all free, block 2 (8-11) with one object in use, block 0 all free.
    for (DWORD i = 0; i < 2 * kPerBlock; ++i) pool.GiveBack(objects[i]);
    for (DWORD i = 2 * kPerBlock; i < 3 * kPerBlock - 1; ++i) pool.GiveBack(objects[i]);
    expect_counts(pool, 3, 3, 1);
    pool.Trim();
    expect_counts(pool, 1, 3, 1);
    // The surviving block is the one still in use; its free objects are handed out again.
    pool.GiveBack(objects.back());
    expect_counts(pool, 1, 3, 0);
    pool.Trim();
    expect_counts(pool, 0, 3, 0);
    pool.Take();
    expect_counts(pool, 1, 3, 1);
}

TEST(PoolAllocator, ForeignAddressesAreIgnoredAndReleaseAllFreesObjectsInUse) {
    SmallPool pool;
    void* object = pool.Take();
    BYTE outside[kSize];
    pool.GiveBack(outside);
    pool.GiveBack(at(object) + kPerBlock * kSize);  // just past the object area: the block's trailer
    pool.GiveBack(at(object) - 1);
    expect_counts(pool, 1, 1, 1);
    for (DWORD i = 1; i < kPerBlock; ++i) EXPECT_EQ(at(object) + i * kSize, at(pool.Take()));
    pool.ReleaseAll();
    expect_counts(pool, 0, 1, 0);
    EXPECT_TRUE(memory_validate());
    EXPECT_NE(nullptr, pool.Take());
    expect_counts(pool, 1, 1, 1);
}

TEST(PoolAllocator, PoolsLinkThemselvesAtTheHeadAndUnlinkWhenDestroyed) {
    platform::PoolAllocatorBase* before = platform::PoolAllocatorBase::first_pool();
    {
        SmallPool outer;
        {
            SmallPool inner;
            EXPECT_EQ(&inner, platform::PoolAllocatorBase::first_pool());
            EXPECT_EQ(&outer, inner.next_pool());
            EXPECT_EQ(before, outer.next_pool());
            inner.Take();  // destroyed with objects still in use
        }
        EXPECT_EQ(&outer, platform::PoolAllocatorBase::first_pool());
        EXPECT_EQ(before, outer.next_pool());
    }
    EXPECT_EQ(before, platform::PoolAllocatorBase::first_pool());
    EXPECT_TRUE(memory_validate());
}

TEST(PoolAllocator, LibraryPoolsHaveTheirSizesAndAreListed) {
    struct Case {
        platform::PoolAllocatorBase& pool;
        LONG size, per_block;
    } cases[] = {
        {platform::ForegroundCallbackJobPool(), 28, 1024},
        {platform::FileStreamPool(), 276, 1024},
        {platform::MemStreamPool(), 48, 128},
        {platform::ScratchPool1024(), 1024, 8},
        {platform::ScratchPool24(), 24, 16},
    };
    EXPECT_EQ(&platform::FileStreamPool(), &platform::FileStreamPool());
    for (const Case& c : cases) {
        EXPECT_EQ(c.size, c.pool.ObjectSize());
        EXPECT_EQ(c.per_block, c.pool.ObjectsPerBlock());
        bool listed = false;
        for (auto* p = platform::PoolAllocatorBase::first_pool(); p; p = p->next_pool()) listed |= p == &c.pool;
        EXPECT_TRUE(listed) << c.size;
    }
    auto& pool = platform::MemStreamPool();
    void* object = pool.Take();
    EXPECT_EQ(pool.BlockCount() * 6156, pool.ByteSize());
    pool.GiveBack(object);
}

// Threads taking and giving back at once never get the same object twice, and
// the counters come out even.
TEST(PoolAllocator, ConcurrentTakersNeverShareAnObject) {
    platform::PoolAllocator<16, 64> pool;
    constexpr int kThreads = 8, kRounds = 3000, kHeld = 40;
    std::atomic<int> faults{0};
    std::vector<test_support::Thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            void* held[kHeld];
            for (int round = 0; round < kRounds; ++round) {
                DWORD stamp = DWORD(t) << 24 | DWORD(round);
                for (void*& p : held) {
                    p = pool.Take();
                    std::memcpy(p, &stamp, sizeof stamp);
                }
                for (void* p : held) {
                    DWORD found;
                    std::memcpy(&found, p, sizeof found);
                    if (found != stamp) ++faults;
                    pool.GiveBack(p);
                }
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(0, faults.load());
    EXPECT_EQ(0, pool.UsedCount());
    EXPECT_EQ(pool.Capacity(), pool.FreeCount());
    // How many blocks were needed depends on how far the threads overlapped; none was given up.
    EXPECT_EQ(pool.BlockCount(), pool.MaxBlockCount());
}
