// The job schedulers against the primitives they stand for: 100,000 empty jobs
// spread over the workers against as many thread-pool work items, and a job's
// yield-and-resume round trip against a bare fiber switch there and back.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <vector>

#include "appframe/jobs.h"
#include "platform/threads/chains.hxx"
#include "platform/threads/job_scheduler.hxx"
#include "bench_timing.hxx"

namespace {

constexpr int kJobs = 100000;
constexpr int kRoundTrips = 200000;
constexpr int kSwitchRounds = 15;

std::atomic<int> g_left{0};
HANDLE g_all_done = nullptr;

void one_done() {
    if (--g_left == 0) SetEvent(g_all_done);
}

struct EmptyJob : JobTemplate {
    DWORD Execute() override {
        one_done();
        return 0;
    }
};

DWORD WINAPI empty_work_item(void*) {
    one_done();
    return 0;
}

// Yields as often as it is resumed, until told to stop.
struct YieldingJob : JobTemplate {
    DWORD Execute() override {
        while (!stop) chain_yield(1);
        return 0;
    }
    volatile bool stop = false;
};

void* g_main_fiber = nullptr;
void WINAPI ping_fiber(void*) {
    for (;;) SwitchToFiber(g_main_fiber);
}

// Nanoseconds per unit of `body` (which does `units` of them), best of `rounds` rounds.
template <typename Body>
double measure(int units, Body body, int rounds = 5) {
    double best = 1e300;
    for (int round = 0; round < rounds; ++round) {
        const double start = bench::now_ns();
        body();
        const double each = (bench::now_ns() - start) / units;
        if (each < best) best = each;
    }
    return best;
}

void report(const char* what, double measured, const char* against, double baseline) {
    std::printf("%-40s %9.1f ns   %-36s %9.1f ns   ratio %.2f\n", what, measured, against, baseline,
                measured / baseline);
}

}  // namespace

int main() {
    platform::chain_system_init();
    g_all_done = CreateEventA(nullptr, FALSE, FALSE, nullptr);

    std::vector<EmptyJob> jobs(kJobs);
    for (EmptyJob& job : jobs) {
        job.AddRef();  // kept by the benchmark: no job is destroyed
        job.placement = JOB_PLACEMENT_ANY_WORKER;
    }
    const double scheduled = measure(kJobs, [&] {
        g_left = kJobs;
        for (EmptyJob& job : jobs) chain_add_job(&job);
        WaitForSingleObject(g_all_done, INFINITE);
    });
    const double pooled = measure(kJobs, [] {
        g_left = kJobs;
        for (int i = 0; i < kJobs; ++i) QueueUserWorkItem(empty_work_item, nullptr, WT_EXECUTEDEFAULT);
        WaitForSingleObject(g_all_done, INFINITE);
    });
    std::printf("%lu schedulers (%lu workers), %d empty jobs per round\n", chain_get_job_scheduler_count(),
                chain_get_job_scheduler_count() - 1, kJobs);
    report("job: schedule and run", scheduled, "QueueUserWorkItem", pooled);
    std::printf("%-40s %9.0f /s   %-36s %9.0f /s\n", "jobs per second", 1e9 / scheduled, "work items per second",
                1e9 / pooled);

    YieldingJob yielder;
    yielder.AddRef();
    yielder.queue = 7;
    chain_add_job(&yielder);
    chain_execute_job_queue(7, 1000);  // now suspended in its first yield
    g_main_fiber = platform::current_fiber();
    void* ping = CreateFiberEx(16 * 1024, 64 * 1024, 0, ping_fiber, nullptr);
    // The two take turns, round by round, so that both meet the same load on a shared machine.
    std::vector<double> round_trips, bares;
    for (int round = 0; round < kSwitchRounds; ++round) {
        round_trips.push_back(measure(kRoundTrips, [] {
            for (int i = 0; i < kRoundTrips; ++i) chain_execute_job_queue(7, 1000);
        }, 1));
        bares.push_back(measure(kRoundTrips, [ping] {
            for (int i = 0; i < kRoundTrips; ++i) SwitchToFiber(ping);
        }, 1));
    }
    std::sort(round_trips.begin(), round_trips.end());
    std::sort(bares.begin(), bares.end());
    report("yield and resume round trip (best)", round_trips.front(), "SwitchToFiber there and back", bares.front());
    report("yield and resume round trip (median)", round_trips[kSwitchRounds / 2], "SwitchToFiber there and back",
           bares[kSwitchRounds / 2]);
    yielder.stop = true;
    chain_execute_job_queue(7, 1000);
    DeleteFiber(ping);

    CloseHandle(g_all_done);
    platform::chain_system_shutdown();
    return 0;
}
