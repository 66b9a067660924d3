#include "velalink/transport/connections/echo_stages.hxx"

#include <cstring>

#include "appframe/velalink_transport.h"
#include "platform/threads/main_turn.hxx"

namespace velalink {

namespace {

constexpr DWORD kEchoReplyId = 0x10001;
constexpr DWORD kEchoReplySize = 48;
// 4 us a bucket up to 2 ms, then 1 ms a bucket up to 66 ms (the last takes everything longer).
constexpr int kFineBuckets = 512, kBuckets = kFineBuckets + 64;

volatile LONG g_counts[2][kEchoStages][kBuckets];
volatile LONG g_echoes[2];
volatile LONG g_late[2];
volatile LONG g_late_over_ms[2];

int bucket(LONGLONG ticks) {
    const LONGLONG us = ticks > 0 ? ticks * 1000000 / platform::performance_counter_frequency() : 0;
    if (us < kFineBuckets * 4) return static_cast<int>(us / 4);
    const LONGLONG coarse = kFineBuckets + (us - kFineBuckets * 4) / 1000;
    return coarse < kBuckets ? static_cast<int>(coarse) : kBuckets - 1;
}

DWORD bucket_us(int at) {
    return at < kFineBuckets ? static_cast<DWORD>(at * 4 + 2)
                             : static_cast<DWORD>(kFineBuckets * 4 + (at - kFineBuckets) * 1000 + 500);
}

}  // namespace

bool echo_answer_time(const void* data, DWORD size, LONGLONG* answered) {
    if (size != kEchoReplySize || !data) return false;
    DWORD id;
    std::memcpy(&id, static_cast<const BYTE*>(data) + 8, 4);
    if (id != kEchoReplyId) return false;
    std::memcpy(answered, static_cast<const BYTE*>(data) + 40, 8);
    return true;
}

void echo_stages_note(bool pipe, LONGLONG answered, LONGLONG handed, LONGLONG taken, LONGLONG written) {
    const LONGLONG ends[kEchoStages + 1] = {answered, handed, taken, written};
    for (int stage = 0; stage < kEchoStages; ++stage)
        InterlockedIncrement(&g_counts[pipe][stage][bucket(ends[stage + 1] - ends[stage])]);
    InterlockedIncrement(&g_echoes[pipe]);
}

void echo_stages_note_late(bool pipe, LONGLONG answered, LONGLONG written) {
    InterlockedIncrement(&g_late[pipe]);
    if ((written - answered) * 1000 > platform::performance_counter_frequency()) InterlockedIncrement(&g_late_over_ms[pipe]);
}

DWORD echo_late_take(bool pipe, DWORD* over_ms) {
    *over_ms = static_cast<DWORD>(InterlockedExchange(&g_late_over_ms[pipe], 0));
    return static_cast<DWORD>(InterlockedExchange(&g_late[pipe], 0));
}

DWORD echo_stages_take(bool pipe, double fraction, DWORD* us, bool restart) {
    const DWORD echoes = static_cast<DWORD>(g_echoes[pipe]);
    for (int stage = 0; stage < kEchoStages; ++stage) {
        LONG total = 0;
        for (int at = 0; at < kBuckets; ++at) total += g_counts[pipe][stage][at];
        const LONG wanted = static_cast<LONG>(fraction * total);
        LONG seen = 0;
        us[stage] = 0;
        for (int at = 0; at < kBuckets; ++at) {
            seen += g_counts[pipe][stage][at];
            if (total > 0 && seen > wanted) {
                us[stage] = bucket_us(at);
                break;
            }
        }
    }
    if (restart) {
        for (auto& stage : g_counts[pipe])
            for (volatile LONG& count : stage) InterlockedExchange(&count, 0);
        InterlockedExchange(&g_echoes[pipe], 0);
    }
    return echoes;
}

}  // namespace velalink

using namespace velalink;

APPFRAME_API DWORD APPFRAME_CALL CommServer_TakeEchoStages(DWORD pipe, DWORD* p50, DWORD* p90, DWORD* p99) {
    DWORD us[kEchoStages], echoes = 0;
    DWORD* const into[] = {p50, p90, p99};
    const double fractions[] = {0.5, 0.9, 0.99};
    for (int i = 0; i < 3; ++i) {
        echoes = echo_stages_take(pipe != 0, fractions[i], us, i == 2);
        if (into[i]) for (int stage = 0; stage < kEchoStages; ++stage) into[i][stage] = us[stage];
    }
    return echoes;
}

APPFRAME_API DWORD APPFRAME_CALL CommServer_TakeLateEchoes(DWORD pipe, DWORD* over_ms) {
    DWORD over = 0;
    const DWORD late = echo_late_take(pipe != 0, &over);
    if (over_ms) *over_ms = over;
    return late;
}
