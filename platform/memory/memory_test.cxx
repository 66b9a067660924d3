#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "appframe/memory.h"
#include "platform/memory/memory_internal.hxx"
#include "platform/platform_hooks.hxx"
#include "platform/resources/message_box.hxx"
#include "page_edge.hxx"
#include "test_support.hxx"
#include "test_thread.hxx"

namespace {

int __cdecl compare_ints(const void* key, const void* element) {
    int a = *static_cast<const int*>(key), b = *static_cast<const int*>(element);
    return a < b ? -1 : a > b ? 1 : 0;
}

int g_search_calls = 0;
int __cdecl counting_compare(const void* key, const void* element) {
    ++g_search_calls;
    return compare_ints(key, element);
}

}  // namespace

TEST(Memory, AllocZeroFillsOnRequestAndFreeClearsPointer) {
    void* block = nullptr;
    ASSERT_EQ(0u, memory_alloc(1, 256, &block, 1));
    ASSERT_NE(nullptr, block);
    const auto* bytes = static_cast<const unsigned char*>(block);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(0, bytes[i]);
    EXPECT_EQ(0u, memory_free(&block));
    EXPECT_EQ(nullptr, block);
    EXPECT_EQ(0u, memory_free(&block));  // null is ignored
}

// Whether the heap's walk meets the block as one in use.
bool heap_walk_finds_busy(HANDLE heap, const void* block) {
    PROCESS_HEAP_ENTRY entry{};
    bool busy = false;
    HeapLock(heap);
    while (HeapWalk(heap, &entry))
        if (entry.lpData == block && (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY)) busy = true;
    HeapUnlock(heap);
    return busy;
}

// A block is exactly what the heap returns: its heap size is the size asked
// for, and once freed, on this thread or another, the heap has it back.
TEST(Memory, ABlockIsTheHeapsOwnAndAFreedOneIsFreeInTheHeap) {
    const HANDLE heap = memory_get_heaphandle();
    for (DWORD size : {1u, 24u, 33u, 100u, 255u, 256u, 257u, 4000u, 70000u}) {
        for (int zero : {0, 1}) {
            void* block = nullptr;
            ASSERT_EQ(0u, memory_alloc(1, size, &block, zero));
            EXPECT_EQ(size, HeapSize(heap, 0, block)) << size;
            EXPECT_TRUE(heap_walk_finds_busy(heap, block)) << size;
            void* const freed = block;
            memory_free(&block);
            EXPECT_FALSE(HeapValidate(heap, 0, freed)) << size << " still allocated after memory_free";
            EXPECT_FALSE(heap_walk_finds_busy(heap, freed)) << size;
        }
    }
    std::vector<void*> blocks(64);
    for (void*& p : blocks) memory_alloc(1, 24, &p, 0);
    test_support::Thread worker([&] {
        for (void*& p : blocks) {
            void* const freed = p;
            memory_free(&p);
            p = freed;
        }
    });
    worker.join();
    for (void* p : blocks) EXPECT_FALSE(HeapValidate(heap, 0, p)) << "still allocated after memory_free on a thread";
}

TEST(Memory, ReallocOfNullAllocatesAndKeepsContentsWhenGrowing) {
    void* block = nullptr;
    ASSERT_EQ(0u, memory_realloc(1, 16, &block));
    ASSERT_NE(nullptr, block);
    std::memcpy(block, "0123456789abcdef", 16);
    ASSERT_EQ(0u, memory_realloc(1, 1 << 20, &block));
    EXPECT_EQ(0, std::memcmp(block, "0123456789abcdef", 16));
    memory_free(&block);
}

TEST(Memory, PoolFourFailsBackWithoutEndingTheProcess) {
    void* block = reinterpret_cast<void*>(1);
    EXPECT_EQ(0xFFFFFFFFu, memory_alloc(4, 0xFFF00000u, &block, 0));
    EXPECT_EQ(nullptr, block);
    void* kept = nullptr;
    ASSERT_EQ(0u, memory_alloc(4, 64, &kept, 0));
    void* before = kept;
    EXPECT_EQ(0xFFFFFFFFu, memory_realloc(4, 0xFFF00000u, &kept));
    EXPECT_EQ(before, kept);  // the old block stays
    memory_free(&kept);
    EXPECT_TRUE(test_support::message_boxes().empty());
}

TEST(Memory, SizeQueriesAreNotSupported) {
    DWORD size = 1234;
    EXPECT_EQ(0xFFFFFFFFu, memory_size_get(1, &size));
    EXPECT_EQ(1234u, size);
    EXPECT_EQ(0xFFFFFFFFu, memory_size_set(1, 10));
}

TEST(Memory, CompareIsUnsignedAndByFirstDifference) {
    struct Case {
        const char* a;
        const char* b;
        DWORD n;
        int expected;
    } cases[] = {
        {"ab", "ac", 2, -1},     {"ac", "ab", 2, 1},      {"\x80", "\x7F", 1, 1},
        {"abcdefgh", "abcdefgh", 8, 0}, {"abcdefgX", "abcdefgY", 8, -1}, {"abcd", "abce", 0, 0},
        {"abcdeZ", "abcdfA", 6, -1},  // differs inside the second word's first byte
    };
    for (const Case& c : cases) EXPECT_EQ(c.expected, memory_compare(c.a, c.b, c.n)) << c.a << " vs " << c.b;
}

TEST(Memory, CopyOverlapsSetUsesLowByteSwapExchanges) {
    char buf[] = "abcdefgh";
    memory_copy(buf + 2, buf, 5);
    EXPECT_STREQ("ababcdeh", buf);
    memory_set(buf, 0x141, 3);
    EXPECT_EQ(0, std::memcmp(buf, "AAA", 3));
    char x[] = "1234", y[] = "wxyz";
    memory_swap(x, y, 4);
    EXPECT_STREQ("wxyz", x);
    EXPECT_STREQ("1234", y);
}

TEST(Memory, SearchFindsLowerBound) {
    int values[] = {1, 3, 3, 3, 7};
    void* place = nullptr;
    int key = 3;
    EXPECT_EQ(1, memory_search(&key, values, 5, sizeof(int), compare_ints, &place));
    EXPECT_EQ(&values[1], place);  // the first of the equal elements
    key = 4;
    EXPECT_EQ(0, memory_search(&key, values, 5, sizeof(int), compare_ints, &place));
    EXPECT_EQ(&values[4], place);
    key = 9;
    EXPECT_EQ(0, memory_search(&key, values, 5, sizeof(int), compare_ints, &place));
    EXPECT_EQ(&values[5], place);  // one past the last
    g_search_calls = 0;
    EXPECT_EQ(0, memory_search(&key, values, 0, sizeof(int), counting_compare, &place));
    EXPECT_EQ(&values[0], place);
    EXPECT_EQ(0, g_search_calls);
}

TEST(Memory, SortOrdersByCallback) {
    int values[] = {5, -2, 9, 0, 3};
    memory_sort(values, 5, sizeof(int), compare_ints);
    EXPECT_EQ((std::vector<int>{-2, 0, 3, 5, 9}), std::vector<int>(values, values + 5));
}

TEST(Memory, ValidateReportsIntactHeaps) { EXPECT_EQ(1, memory_validate()); }

TEST(Memory, ValidateWithMoreThan64HeapsSkipsTheCheck) {
    std::vector<HANDLE> heaps;
    for (int i = 0; i < 70; ++i) heaps.push_back(HeapCreate(0, 0, 0));
    EXPECT_EQ(1, memory_validate());
    for (HANDLE h : heaps) HeapDestroy(h);
}

TEST(Memory, InitIsCountedAndTheLastDeinitDestroysTheHeap) {
    // This program holds one reference from the first implicit initialisation.
    LONG base = platform::memory_init_count();
    ASSERT_GE(base, 1);
    HANDLE heap = memory_get_heaphandle();
    memory_init();
    memory_init();
    memory_deinit();
    EXPECT_EQ(heap, memory_get_heaphandle());
    memory_deinit();
    EXPECT_EQ(heap, memory_get_heaphandle());
    EXPECT_EQ(base, platform::memory_init_count());
}

TEST(Memory, OperatorNewUsesThePrivateHeap) {
    int* p = new int[100];
    EXPECT_TRUE(HeapValidate(memory_get_heaphandle(), 0, p));
    delete[] p;
}

namespace {
DWORD g_event_code = 0;
DWORD __stdcall record_event(DWORD code, DWORD, DWORD, void*) {
    g_event_code = code;
    return 0;
}
int report_box(const platform::MessageBoxRequest& request) {
    char line[400];
    std::snprintf(line, sizeof line, "event=0x%lX box=%s", g_event_code, request.text);
    test_support::write_file(test_support::child_output_path(), line);
    return IDOK;
}
}  // namespace

// Exhausted memory in pool 1: host event, one retry, the message, process end with code 1.
TEST(Memory, ExhaustedMemoryEndsTheProcessAfterTheHostEvent) {
    std::string out = test_support::make_temp_dir("oom") + "child.txt";
    test_support::set_child_output_path(out);
    EXPECT_EQ(1u, test_support::run_self("--gtest_filter=MemoryChild.ExhaustPoolOne --child"));
    // No language library is loaded, so string 8 comes from the host program, which has none.
    EXPECT_EQ("event=0x2000C box=", test_support::read_file(out));
}

TEST(MemoryChild, ExhaustPoolOne) {
    if (!test_support::is_child()) GTEST_SKIP() << "runs only as a child process";
    platform::set_host_event_proc(record_event);
    platform::set_message_box_handler(report_box);
    void* block = nullptr;
    memory_alloc(1, 0xFFF00000u, &block, 0);
    ADD_FAILURE() << "the process should have ended";
}

// The word-at-a-time compare against a byte-by-byte one, unsigned: ranges of
// every length, alike up to a random byte, with bytes above 0x7F, ending at a
// page edge or starting right after one.
TEST(Memory, CompareOrdersAsTheBytesDoAndReadsOnlyItsRanges) {
    auto plain = [](const unsigned char* a, const unsigned char* b, DWORD n) {
        for (DWORD i = 0; i < n; ++i)
            if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
        return 0;
    };
    std::mt19937 random(101);
    for (int round = 0; round < 3000; ++round) {
        const DWORD n = random() % 70;
        std::string a(n, '\0');
        for (char& c : a) c = static_cast<char>(random() % 3 ? 0x7F + random() % 3 : random());
        std::string b = a;
        if (n && random() % 4) b[random() % n] = static_cast<char>(random());
        for (auto place : {test_support::PageEdgeBuffer::Place::kEnd, test_support::PageEdgeBuffer::Place::kStart}) {
            test_support::PageEdgeBuffer x(a, place), y(b, place);
            int got = 2;
            const test_support::EdgeRun run = test_support::run_at_edge([&] { got = memory_compare(x.data(), y.data(), n); });
            ASSERT_FALSE(run.faulted) << run.describe() << " comparing " << n << " bytes";
            ASSERT_EQ(plain(x.bytes(), y.bytes(), n), got) << n;
        }
    }
}
