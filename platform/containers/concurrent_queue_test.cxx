#include "platform/containers/concurrent_queue.hxx"
#include "test_thread.hxx"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <vector>

namespace {

struct JobEntry {  // the job queues' two-word entries
    void* job;
    DWORD word;
};

// An entry naming its producer and its sequence number, in either entry type.
template <typename T>
T make_entry(DWORD producer, DWORD seq);
template <>
void* make_entry<void*>(DWORD producer, DWORD seq) {
    return reinterpret_cast<void*>(std::uintptr_t(producer) << 24 | seq);
}
template <>
JobEntry make_entry<JobEntry>(DWORD producer, DWORD seq) {
    return {reinterpret_cast<void*>(std::uintptr_t(producer)), seq};
}
void split(void* e, DWORD& producer, DWORD& seq) {
    producer = DWORD(reinterpret_cast<std::uintptr_t>(e) >> 24);
    seq = DWORD(reinterpret_cast<std::uintptr_t>(e) & 0xFFFFFF);
}
void split(const JobEntry& e, DWORD& producer, DWORD& seq) {
    producer = DWORD(reinterpret_cast<std::uintptr_t>(e.job));
    seq = e.word;
}

template <typename T>
class ConcurrentQueueTest : public testing::Test {};
using EntryTypes = testing::Types<void*, JobEntry>;
TYPED_TEST_SUITE(ConcurrentQueueTest, EntryTypes);

}  // namespace

TYPED_TEST(ConcurrentQueueTest, TakesInPushOrderAndReportsEmpty) {
    platform::ConcurrentQueue<TypeParam> queue;
    TypeParam out;
    EXPECT_TRUE(queue.empty());
    EXPECT_FALSE(queue.try_take(out));
    // Enough to grow the ring, twice over, so positions run on past the first lap.
    for (int round = 0; round < 2; ++round) {
        for (DWORD i = 0; i < 100; ++i) queue.push(make_entry<TypeParam>(3, i));
        EXPECT_FALSE(queue.empty());
        for (DWORD i = 0; i < 100; ++i) {
            ASSERT_TRUE(queue.try_take(out));
            DWORD producer, seq;
            split(out, producer, seq);
            EXPECT_EQ(3u, producer);
            EXPECT_EQ(i, seq);
        }
        EXPECT_TRUE(queue.empty());
        EXPECT_FALSE(queue.try_take(out));
    }
    for (DWORD i = 0; i < 40; ++i) queue.push(make_entry<TypeParam>(1, i));
    queue.clear();
    EXPECT_TRUE(queue.empty());
    EXPECT_FALSE(queue.try_take(out));
    queue.push(make_entry<TypeParam>(2, 7));
    ASSERT_TRUE(queue.try_take(out));
    DWORD producer, seq;
    split(out, producer, seq);
    EXPECT_EQ(2u, producer);
    EXPECT_EQ(7u, seq);
}

// Producers and consumers at once: every entry arrives exactly once, and each
// consumer sees every producer's entries in the order they were pushed.
TYPED_TEST(ConcurrentQueueTest, ManyProducersAndConsumersLoseNothingAndKeepOrder) {
    constexpr DWORD kProducers = 4, kConsumers = 4, kPerProducer = 100000;
    platform::ConcurrentQueue<TypeParam> queue;
    std::vector<std::atomic<int>> seen(kProducers * kPerProducer);
    std::atomic<DWORD> taken{0};
    std::atomic<int> order_faults{0};
    std::vector<test_support::Thread> threads;
    for (DWORD p = 0; p < kProducers; ++p)
        threads.emplace_back([&queue, p] {
            for (DWORD i = 0; i < kPerProducer; ++i) queue.push(make_entry<TypeParam>(p, i));
        });
    for (DWORD c = 0; c < kConsumers; ++c)
        threads.emplace_back([&] {
            std::vector<long> last(kProducers, -1);
            TypeParam out;
            while (taken.load() < kProducers * kPerProducer) {
                if (!queue.try_take(out)) continue;
                DWORD producer, seq;
                split(out, producer, seq);
                if (producer >= kProducers || seq >= kPerProducer) {
                    ++order_faults;
                    continue;
                }
                if (long(seq) <= last[producer]) ++order_faults;
                last[producer] = long(seq);
                seen[producer * kPerProducer + seq]++;
                ++taken;
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(0, order_faults.load());
    EXPECT_TRUE(queue.empty());
    int wrong = 0;
    for (auto& s : seen) wrong += s.load() != 1;
    EXPECT_EQ(0, wrong) << "entries lost or duplicated";
}

// The pools' pattern: every thread takes an entry and pushes it back at once, so
// nodes are recycled while other threads still hold them. The set survives intact.
TEST(ConcurrentQueue, TakeAndPushBackFromManyThreadsKeepsTheSet) {
    constexpr DWORD kEntries = 64, kThreads = 8, kRounds = 100000;
    platform::ConcurrentQueue<void*> queue;
    for (DWORD i = 0; i < kEntries; ++i) queue.push(make_entry<void*>(0, i));
    std::vector<test_support::Thread> threads;
    for (DWORD t = 0; t < kThreads; ++t)
        threads.emplace_back([&queue] {
            void* entry;
            for (DWORD i = 0; i < kRounds; ++i)
                if (queue.try_take(entry)) queue.push(entry);
        });
    for (auto& t : threads) t.join();
    std::vector<int> count(kEntries);
    void* entry;
    DWORD total = 0;
    while (queue.try_take(entry)) {
        DWORD producer, seq;
        split(entry, producer, seq);
        ASSERT_LT(seq, kEntries);
        ++count[seq];
        ++total;
    }
    EXPECT_EQ(kEntries, total);
    for (DWORD i = 0; i < kEntries; ++i) EXPECT_EQ(1, count[i]) << i;
}
