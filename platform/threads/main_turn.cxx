#include "platform/threads/main_turn.hxx"

namespace platform {

namespace {
LONGLONG g_turn_end = 0;  // 0: no turn's messages are being handled
LONGLONG g_turn_budget = 0;  // in counter ticks
LONGLONG g_frame_due = 0;  // 0: the host named no due time for the next turn
}  // namespace

LONGLONG performance_counter_frequency() {
    static const LONGLONG frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f.QuadPart > 0 ? f.QuadPart : 1;
    }();
    return frequency;
}

void main_turn_begin(LONGLONG counter) {
    if (!g_turn_budget) g_turn_budget = kTurnMessageBudgetUs * performance_counter_frequency() / 1000000;
    g_turn_end = counter + g_turn_budget;
    // A frame due before the budget ends the turn's messages first: no drain runs past it.
    if (g_frame_due && g_frame_due < g_turn_end) {
        const LONGLONG least = counter + kTurnLeastMessageUs * performance_counter_frequency() / 1000000;
        g_turn_end = g_frame_due > least ? g_frame_due : least;
    }
    g_frame_due = 0;
    if (!g_turn_end) g_turn_end = 1;
}

void main_turn_frame_due(LONGLONG counter) { g_frame_due = counter ? counter : 1; }

void main_turn_end() { g_turn_end = 0; }

bool main_turn_spent(LONGLONG now) { return g_turn_end && now >= g_turn_end; }

namespace {
void (*g_held_look_end)() = nullptr;  // main thread
}  // namespace

void main_look_hold(void (*end)()) { g_held_look_end = end; }

void main_look_release() { g_held_look_end = nullptr; }

void main_look_leave() {
    void (*end)() = g_held_look_end;
    g_held_look_end = nullptr;  // first: the end may hold a look again
    if (end) end();
}

MainTurnUntil::MainTurnUntil(LONGLONG end) : saved_(g_turn_end) {
    if (!end) end = 1;
    g_turn_end = saved_ && saved_ < end ? saved_ : end;
}

MainTurnUntil::~MainTurnUntil() { g_turn_end = saved_; }

}  // namespace platform
