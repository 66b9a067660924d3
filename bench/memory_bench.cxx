// Pool take + give back and the memory manager's alloc + free, each against
// HeapAlloc + HeapFree of the same size on the private heap, measured in this run.
// Figures are time ratios (below 1: faster than the heap). The memory manager
// is a thin wrapper of the heap: its pair must stay within 1.05x of the heap's.
// Beside it, the floor of any wrapper: a function of the same arguments that
// calls the heap and does nothing else (what an exported call costs by itself).
// The wrapper's figures are medians of short paired rounds, the two taking
// turns: on a busy machine a best of a few long runs follows the machine.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <cstdio>
#include <thread>
#include <vector>

#include "appframe/memory.h"
#include "platform/containers/pool_allocator.hxx"

#include "bench_timing.hxx"

namespace {

constexpr DWORD kObjectSize = 28;  // the foreground callback jobs' size
platform::PoolAllocator<kObjectSize, 1024> g_pool;
HANDLE g_heap;

double now() { return bench::now_ns() * 1e-9; }

// Seconds for `threads` threads each running `pairs` allocate + free pairs, all started together.
template <typename Pair>
double run(int threads, int pairs, Pair pair) {
    if (threads == 1) {  // on this thread: no thread start in the figure, and one heap affinity throughout
        double start = now();
        for (int i = 0; i < pairs; ++i) pair();
        return now() - start;
    }
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&] {
            ++ready;
            while (!go.load()) {
            }
            for (int i = 0; i < pairs; ++i) pair();
        });
    while (ready.load() < threads) {
    }
    double start = now();
    go = true;
    for (auto& w : workers) w.join();
    return now() - start;
}

// The pair under test and its heap baseline, best of nine runs each.
template <typename Pair>
double compare(const char* name, int threads, int pairs, Pair pair) {
    auto heap_pair = [] {
        void* p = HeapAlloc(g_heap, 0, kObjectSize);
        *static_cast<volatile BYTE*>(p) = 1;
        HeapFree(g_heap, 0, p);
    };
    // Best of nine each, in alternating order, so neither side gets the warmer start
    // (single runs of the heap under Wine vary by a third).
    double heap = 1e9, tested = 1e9;
    for (int round = 0; round < 9; ++round) {
        if (round % 2) tested = std::min(tested, run(threads, pairs, pair));
        heap = std::min(heap, run(threads, pairs, heap_pair));
        if (round % 2 == 0) tested = std::min(tested, run(threads, pairs, pair));
    }
    double per_pair = 1e9 / double(pairs);
    std::printf("%-34s %d thread%s: %8.1f ns vs heap %8.1f ns per pair per thread, ratio %.3f\n", name, threads,
                threads == 1 ? " " : "s", tested * per_pair, heap * per_pair, tested / heap);
    return tested / heap;
}

// Per pair medians of rounds of `pairs` pairs, the tested and the heap taking
// turns (which goes first alternates); the ratio is the median of the rounds' ratios.
template <typename Pair>
double compare_paired(const char* name, int rounds, int pairs, Pair pair) {
    auto heap_pair = [] {
        void* p = HeapAlloc(g_heap, 0, kObjectSize);
        *static_cast<volatile BYTE*>(p) = 1;
        HeapFree(g_heap, 0, p);
    };
    std::vector<double> heap(rounds), tested(rounds), ratio(rounds);
    for (int r = 0; r < rounds; ++r) {
        if (r % 2) tested[r] = run(1, pairs, pair);
        heap[r] = run(1, pairs, heap_pair);
        if (r % 2 == 0) tested[r] = run(1, pairs, pair);
        ratio[r] = tested[r] / heap[r];
    }
    auto median = [](std::vector<double> v) {
        std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
        return v[v.size() / 2];
    };
    const double per_pair = 1e9 / double(pairs), result = median(ratio);
    std::printf("%-34s 1 thread : %8.1f ns vs heap %8.1f ns per pair (medians of %d rounds), ratio %.3f\n", name,
                median(tested) * per_pair, median(heap) * per_pair, rounds, result);
    return result;
}

// The floor: the same arguments and the heap's calls, nothing else.
[[gnu::noinline]] DWORD __stdcall floor_alloc(int, DWORD bytes, void** out, int) {
    *out = HeapAlloc(g_heap, 0, bytes);
    return *out ? 0 : APPFRAME_FAIL;
}
[[gnu::noinline]] DWORD __stdcall floor_free(void** block) {
    HeapFree(g_heap, 0, *block);
    *block = nullptr;
    return 0;
}

constexpr double kWrapperMost = 1.05;

}  // namespace

int main() {
    memory_init();  // as the library's entry point does
    g_heap = memory_get_heaphandle();
    g_pool.GiveBack(g_pool.Take());  // the first block, outside the timing

    auto pool_pair = [] {
        void* p = g_pool.Take();
        *static_cast<volatile BYTE*>(p) = 1;
        g_pool.GiveBack(p);
    };
    auto memory_pair = [] {
        void* p = nullptr;
        memory_alloc(MEMORY_POOL_LIBRARY, kObjectSize, &p, 0);
        *static_cast<volatile BYTE*>(p) = 1;
        memory_free(&p);
    };
    auto floor_pair = [] {
        void* p = nullptr;
        floor_alloc(MEMORY_POOL_LIBRARY, kObjectSize, &p, 0);
        *static_cast<volatile BYTE*>(p) = 1;
        floor_free(&p);
    };
    std::printf("load average: %s\n", bench::load_average().c_str());
    compare("pool take + give back", 1, 300000, pool_pair);
    compare("pool take + give back", 8, 30000, pool_pair);
    compare("memory_alloc + memory_free, best", 1, 300000, memory_pair);  // the figure as earlier runs took it
    const double wrapper = compare_paired("memory_alloc + memory_free", 301, 2000, memory_pair);
    const double floor = compare_paired("floor: a bare function pair", 301, 2000, floor_pair);
    std::printf("memory_alloc + memory_free within %.2fx of HeapAlloc + HeapFree: %s (%.3f; the floor %.3f, the "
                "wrapper's own %.3f)\n",
                kWrapperMost, wrapper <= kWrapperMost ? "met" : "NOT met", wrapper, floor, wrapper / floor);
    std::printf("load average: %s\n", bench::load_average().c_str());
    std::printf("pool blocks after the runs: %ld\n", long(g_pool.BlockCount()));
    return 0;
}
