// Chains and the background thread against the primitives they stand for:
// a chain of 48 callbacks against 48 calls through function pointers, and a
// background job round trip against QueueUserWorkItem with an event.
#include <windows.h>

#include <cstdio>

#include "appframe/chains.h"
#include "platform/threads/chains.hxx"

#include "bench_timing.hxx"

namespace {

constexpr CHAINID kChain = 20;
constexpr int kCallbacks = 48;
volatile unsigned g_sink = 0;

void APPFRAME_CALL callback(unsigned code, void*) { g_sink = g_sink + code; }
DWORD APPFRAME_CALL job(void*, void*) {
    g_sink = g_sink + 1;
    return 0;
}

HANDLE g_done = nullptr;
DWORD WINAPI pool_job(void*) {
    g_sink = g_sink + 1;
    SetEvent(g_done);
    return 0;
}

using bench::measure;
using bench::now_ns;

void report(const char* what, double measured, const char* against, double baseline) {
    std::printf("%-44s %10.1f ns   %-34s %10.1f ns   ratio %.2f\n", what, measured, against, baseline,
                measured / baseline);
}

}  // namespace

int main() {
    platform::chain_system_init();

    for (int i = 0; i < kCallbacks; ++i) chain_insert(kChain, callback);
    CHAINPROC volatile direct[kCallbacks];
    for (CHAINPROC volatile& p : direct) p = callback;
    const double chain = measure(200000, [] { chain_execute(kChain, 1, nullptr); });
    const double calls = measure(200000, [&] {
        for (int i = 0; i < kCallbacks; ++i) direct[i](1, nullptr);
    });
    report("chain_execute, 48 callbacks", chain, "48 calls through pointers", calls);

    g_done = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    const double background = measure(5000, [] {
        chain_insert_background_thread(job, nullptr, nullptr);
        chain_wait_background_thread(INFINITE);
    });
    const double pool = measure(5000, [] {
        QueueUserWorkItem(pool_job, nullptr, WT_EXECUTEDEFAULT);
        WaitForSingleObject(g_done, INFINITE);
    });
    report("background job round trip", background, "QueueUserWorkItem + event", pool);
    CloseHandle(g_done);

    platform::chain_system_shutdown();
    return 0;
}
