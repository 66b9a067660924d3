#include "velalink/transport/handover/longest_work.hxx"

#include <cstdio>

#include "appframe/velalink_transport.h"
#include "platform/code/hot_path.hxx"

namespace velalink {

namespace {

struct Longest {
    LONGLONG ticks = 0;
    const char* what = nullptr;
    int64_t number = -1;
    WorkNumber shown = WorkNumber::None;
} g_longest;

// The latest piece's counter values, for the host's frame stats (main thread only).
LONGLONG g_last_began = 0, g_last_ended = 0;

LONGLONG counter_now() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

}  // namespace

APPFRAME_HOT_PATH
void longest_work_note(LONGLONG ended, LONGLONG ticks, const char* what, int64_t number, WorkNumber shown) {
    g_last_began = ended - ticks;
    g_last_ended = ended;
    if (ticks <= g_longest.ticks) return;
    g_longest = Longest{ticks, what, number, number < 0 ? WorkNumber::None : shown};
}

TimedWork::TimedWork(const char* what, int64_t number, WorkNumber shown)
    : what_(what), number_(number), shown_(shown), began_(counter_now()) {}

TimedWork::~TimedWork() {
    const LONGLONG ended = counter_now();
    longest_work_note(ended, ended - began_, what_, number_, shown_);
}

}  // namespace velalink

APPFRAME_API DWORD APPFRAME_CALL VelaLink_TakeLongestWork(char* what, DWORD size) {
    using namespace velalink;
    const Longest taken = g_longest;
    g_longest = Longest{};
    if (what && size) {
        const char* text = taken.what ? taken.what : "none";
        if (taken.shown == WorkNumber::Hex)
            std::snprintf(what, size, "%s 0x%08llX", text, static_cast<unsigned long long>(taken.number));
        else if (taken.shown == WorkNumber::Decimal)
            std::snprintf(what, size, "%s %lld", text, static_cast<long long>(taken.number));
        else
            std::snprintf(what, size, "%s", text);
    }
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    const LONGLONG us = frequency.QuadPart > 0 ? taken.ticks * 1000000 / frequency.QuadPart : 0;
    return us > 0xFFFFFFFF ? 0xFFFFFFFF : static_cast<DWORD>(us);
}

APPFRAME_API void APPFRAME_CALL VelaLink_LastWorkSpan(LONGLONG* began, LONGLONG* ended) {
    if (began) *began = velalink::g_last_began;
    if (ended) *ended = velalink::g_last_ended;
}
