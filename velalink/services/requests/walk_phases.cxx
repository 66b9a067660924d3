#include "velalink/services/requests/walk_phases.hxx"

#include <winsock2.h>
#include <windows.h>

#include <intrin.h>

#include <algorithm>
#include <vector>

#include "appframe/velalink_transport.h"
#include "platform/code/hot_path.hxx"

namespace velalink {

bool g_walk_phases_on = false;

namespace {

struct FramePhases {
    uint64_t stamps[PHASE_COUNT];
    uint64_t whole;
    uint32_t answers;
};

struct Phases {
    bool in_frame = false;
    WalkPhase current = PHASE_OTHER;
    uint64_t mark = 0;   // the stamp the current phase was last charged to
    uint64_t began = 0;  // the frame's first stamp
    FramePhases frame{};
    std::vector<FramePhases> frames;
    // The readings the stamps are scaled by when timing began: the counter's rate over all the time since.
    LONGLONG rate_counter = 0;
    uint64_t rate_stamp = 0;
};

APPFRAME_HOT_PATH Phases& phases() {
    static Phases p;
    return p;
}

void anchor(Phases& p) {
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    p.rate_counter = counter.QuadPart;
    p.rate_stamp = __rdtsc();
}

uint32_t median_of(std::vector<double>& values) {
    if (values.empty()) return 0;
    auto middle = values.begin() + values.size() / 2;
    std::nth_element(values.begin(), middle, values.end());
    return uint32_t(std::min(*middle, 4.0e9));
}

}  // namespace

void walk_phases_enable(bool on) {
    Phases& p = phases();
    if (on && !g_walk_phases_on) {
        p.frames.clear();
        anchor(p);
    }
    p.in_frame = false;
    g_walk_phases_on = on;
}

APPFRAME_HOT_PATH void walk_phases_frame(bool begin) {
    if (!g_walk_phases_on) return;
    Phases& p = phases();
    const uint64_t now = __rdtsc();
    if (begin) {
        p.in_frame = true;
        p.frame = FramePhases{};
        p.current = PHASE_OTHER;
        p.began = p.mark = now;
        return;
    }
    if (!p.in_frame) return;
    p.in_frame = false;
    p.frame.stamps[p.current] += now - p.mark;
    p.frame.whole = now - p.began;
    if (p.frames.size() < kWalkPhasesMostFrames) p.frames.push_back(p.frame);
}

APPFRAME_HOT_PATH WalkPhase walk_phases_switch_at(WalkPhase phase, uint64_t stamp) {
    Phases& p = phases();
    const WalkPhase left = p.current;
    if (p.in_frame) {
        p.frame.stamps[left] += stamp - p.mark;
        p.mark = stamp;
    }
    p.current = phase;
    return left;
}

APPFRAME_HOT_PATH WalkPhase walk_phases_switch(WalkPhase phase) {
    Phases& p = phases();
    return walk_phases_switch_at(phase, p.in_frame ? __rdtsc() : 0);
}

APPFRAME_HOT_PATH void walk_phases_answer() {
    Phases& p = phases();
    if (g_walk_phases_on && p.in_frame) ++p.frame.answers;
}

WalkPhaseMedians walk_phases_take() {
    Phases& p = phases();
    WalkPhaseMedians out;
    if (!g_walk_phases_on) return out;
    LARGE_INTEGER counter, frequency;
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    const uint64_t stamp = __rdtsc();
    const double ns_per_stamp = stamp > p.rate_stamp && frequency.QuadPart > 0
                                    ? double(counter.QuadPart - p.rate_counter) * 1e9 / double(frequency.QuadPart) /
                                          double(stamp - p.rate_stamp)
                                    : 0;
    out.frames = uint32_t(p.frames.size());
    std::vector<double> values, per_answer;
    values.reserve(p.frames.size());
    per_answer.reserve(p.frames.size());
    for (const FramePhases& f : p.frames) values.push_back(f.answers);
    out.answers = median_of(values);
    for (int phase = 0; phase <= PHASE_COUNT; ++phase) {
        values.clear(), per_answer.clear();
        for (const FramePhases& f : p.frames) {
            const double ns = double(phase == PHASE_COUNT ? f.whole : f.stamps[phase]) * ns_per_stamp;
            values.push_back(ns);
            if (f.answers) per_answer.push_back(ns / f.answers);
        }
        out.frame_ns[phase] = median_of(values);
        out.answer_ns[phase] = median_of(per_answer);
    }
    p.frames.clear();
    return out;
}

}  // namespace velalink

using velalink::PHASE_COUNT;

APPFRAME_API void APPFRAME_CALL VelaLink_TimeFramePhases(BOOL on) { velalink::walk_phases_enable(on != FALSE); }

APPFRAME_API DWORD APPFRAME_CALL VelaLink_TakeFramePhases(DWORD* answers, DWORD* frame_ns, DWORD* answer_ns,
                                                         DWORD count) {
    const velalink::WalkPhaseMedians medians = velalink::walk_phases_take();
    if (answers) *answers = medians.answers;
    // The export's order: the whole chain first, then the phases in their order, the rest last.
    static constexpr int kOrder[] = {PHASE_COUNT,          velalink::PHASE_WALK,     velalink::PHASE_SHARES,
                                     velalink::PHASE_SENDS, velalink::PHASE_HANDOVER, velalink::PHASE_POLLS,
                                     velalink::PHASE_OTHER};
    for (DWORD i = 0; i < count && i < sizeof kOrder / sizeof kOrder[0]; ++i) {
        if (frame_ns) frame_ns[i] = medians.frame_ns[kOrder[i]];
        if (answer_ns) answer_ns[i] = medians.answer_ns[kOrder[i]];
    }
    return medians.frames;
}
