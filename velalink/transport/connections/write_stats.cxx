#include "velalink/transport/connections/write_stats.hxx"

#include "platform/threads/critical_section.hxx"
#include "platform/threads/main_turn.hxx"

namespace velalink {

namespace {
volatile LONG g_calls = 0, g_messages = 0;
volatile LONG g_longest_wait_us = 0;
volatile LONG g_call_us = 0;
// Every write call's number: the distance between a slot's two writes is the writes made meanwhile.
volatile LONG g_write_serial = 0;
// The longest gap since the last take; read without the lock first, so that only a longer one takes it.
volatile LONG g_longest_gap_us = 0;
WriteGap g_longest_gap;

platform::CriticalSection& gap_lock() {
    static platform::CriticalSection lock;
    return lock;
}

DWORD ticks_to_us(LONGLONG ticks) {
    if (ticks <= 0) return 0;
    const LONGLONG us = ticks * 1000000 / platform::performance_counter_frequency();
    return us > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<DWORD>(us);
}

// A gap with more than this idle before its messages came is the client's pause, not a wait (about a frame).
constexpr DWORD kGapIdleMostUs = 20000;
}  // namespace

void write_stats_call(DWORD messages) {
    InterlockedIncrement(&g_calls);
    InterlockedExchangeAdd(&g_messages, static_cast<LONG>(messages));
}

void write_stats_waited(LONGLONG ticks) {
    const LONG wait = static_cast<LONG>(ticks_to_us(ticks));
    for (LONG seen = g_longest_wait_us; wait > seen; seen = g_longest_wait_us)
        if (InterlockedCompareExchange(&g_longest_wait_us, wait, seen) == seen) break;
}

void write_stats_call_time(LONGLONG ticks) { InterlockedExchangeAdd(&g_call_us, static_cast<LONG>(ticks_to_us(ticks))); }

void write_stats_gap(WriteMark& mark, DWORD generation, LONGLONG now, LONGLONG handed, LONGLONG taken) {
    const DWORD serial = static_cast<DWORD>(InterlockedIncrement(&g_write_serial));
    const WriteMark last = mark;
    mark = WriteMark{now, generation, serial};
    if (last.at == 0 || last.generation != generation) return;
    WriteGap gap;
    gap.gap_us = ticks_to_us(now - last.at);
    if (static_cast<LONG>(gap.gap_us) <= g_longest_gap_us) return;
    gap.writes_between = serial - last.serial;
    if (handed && taken) {
        // Handed over before the last write ended (more came while it was written): no idle.
        const LONGLONG due = handed > last.at ? handed : last.at;
        gap.idle_us = ticks_to_us(due - last.at);
        gap.waited_us = ticks_to_us(taken - due);
        gap.thread_us = ticks_to_us(now - taken);
    } else {
        gap.completion_us = gap.gap_us;
    }
    if (gap.idle_us > kGapIdleMostUs) return;
    platform::CriticalSectionLock hold(gap_lock());
    if (static_cast<LONG>(gap.gap_us) <= g_longest_gap_us) return;
    g_longest_gap = gap;
    g_longest_gap_us = static_cast<LONG>(gap.gap_us);
}

WriteStats write_stats_take() {
    WriteStats stats;
    stats.calls = static_cast<DWORD>(InterlockedExchange(&g_calls, 0));
    stats.messages = static_cast<DWORD>(InterlockedExchange(&g_messages, 0));
    stats.longest_wait_us = static_cast<DWORD>(InterlockedExchange(&g_longest_wait_us, 0));
    return stats;
}

WriteGap write_stats_take_gap() {
    platform::CriticalSectionLock hold(gap_lock());
    WriteGap gap = g_longest_gap;
    gap.call_us = static_cast<DWORD>(InterlockedExchange(&g_call_us, 0));
    g_longest_gap = WriteGap{};
    g_longest_gap_us = 0;
    return gap;
}

}  // namespace velalink
