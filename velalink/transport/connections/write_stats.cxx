#include "velalink/transport/connections/write_stats.hxx"

#include "platform/threads/main_turn.hxx"

namespace velalink {

namespace {
volatile LONG g_calls = 0, g_messages = 0;
volatile LONG g_longest_wait_us = 0;
}  // namespace

void write_stats_call(DWORD messages) {
    InterlockedIncrement(&g_calls);
    InterlockedExchangeAdd(&g_messages, static_cast<LONG>(messages));
}

void write_stats_waited(LONGLONG ticks) {
    const LONGLONG us = ticks * 1000000 / platform::performance_counter_frequency();
    const LONG wait = us > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<LONG>(us);
    for (LONG seen = g_longest_wait_us; wait > seen; seen = g_longest_wait_us)
        if (InterlockedCompareExchange(&g_longest_wait_us, wait, seen) == seen) break;
}

WriteStats write_stats_take() {
    WriteStats stats;
    stats.calls = static_cast<DWORD>(InterlockedExchange(&g_calls, 0));
    stats.messages = static_cast<DWORD>(InterlockedExchange(&g_messages, 0));
    stats.longest_wait_us = static_cast<DWORD>(InterlockedExchange(&g_longest_wait_us, 0));
    return stats;
}

}  // namespace velalink
