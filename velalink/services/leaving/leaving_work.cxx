#include "velalink/services/leaving/leaving_work.hxx"

#include <deque>
#include <utility>

#include "appframe/chains.h"
#include "platform/threads/main_turn.hxx"
#include "velalink/services/requests/work_clock.hxx"
#include "velalink/services/requests/work_share.hxx"
#include "velalink/transport/handover/longest_work.hxx"

namespace velalink {

namespace {

constexpr CHAINID kChainFrame = 1, kChainPauseFrame = 10;

struct Entry {
    LeavingKind kind;
    std::unique_ptr<LeavingWork> work;
};

struct Leaving {
    std::deque<Entry> entries;  // in the order their sessions ended
    bool pumped = false;        // on the frame chains
};

Leaving& leaving() {
    static Leaving l;
    return l;
}

// One piece of the first entry; false when nothing is left.
bool leave_piece() {
    Leaving& l = leaving();
    while (!l.entries.empty() && l.entries.front().work->size() == 0) l.entries.pop_front();
    if (l.entries.empty()) return false;
    l.entries.front().work->LeavePiece();
    return true;
}

void keep_pump();

// Pieces while one session's share of the interval allows, one at least: the next begins only when one as
// long as the last still fits (a view window's close takes milliseconds, 32 objects a tenth of one).
void leave_pieces() {
    const LONGLONG began = work_clock_now();
    const LONGLONG share = kSessionWorkShareUs * platform::performance_counter_frequency() / 1000000;
    LONGLONG now = began, last = 0;
    while (now - began + last <= share && leave_piece()) {
        const LONGLONG ended = work_clock_now();
        last = ended - now;
        now = ended;
    }
    longest_work_note(now, now - began, "what ended sessions left", -1, WorkNumber::None);
    keep_pump();
}

void APPFRAME_CALL pump(unsigned, void*, void*, void*) { leave_pieces(); }

void keep_pump() {
    Leaving& l = leaving();
    bool wanted = false;
    for (const Entry& entry : l.entries) wanted = wanted || entry.work->size() > 0;
    if (wanted == l.pumped) return;
    if (wanted) {
        l.pumped = chain_insert2(kChainFrame, pump, nullptr, nullptr) == APPFRAME_OK;
        if (l.pumped) chain_insert2(kChainPauseFrame, pump, nullptr, nullptr);
    } else {
        chain_delete2(kChainFrame, pump, nullptr, nullptr);
        chain_delete2(kChainPauseFrame, pump, nullptr, nullptr);
        l.pumped = false;
    }
}

}  // namespace

void leaving_add(LeavingKind kind, std::unique_ptr<LeavingWork> work) {
    if (!work || work->size() == 0) return;
    leaving().entries.push_back({kind, std::move(work)});
    leave_piece();  // the session's end is a piece of work of its own: the rest goes on the frames
    keep_pump();
}

size_t leaving_count(LeavingKind kind) {
    size_t count = 0;
    for (const Entry& entry : leaving().entries)
        if (entry.kind == kind) count += entry.work->size();
    return count;
}

void leaving_all(LeavingKind kind) {
    Leaving& l = leaving();
    // Taken out first: what a release calls may end more work of the kind.
    std::deque<Entry> going;
    for (auto it = l.entries.begin(); it != l.entries.end();) {
        if (it->kind == kind) {
            going.push_back(std::move(*it));
            it = l.entries.erase(it);
        } else {
            ++it;
        }
    }
    for (Entry& entry : going) entry.work->LeaveAll();
    keep_pump();
}

void leaving_everything() {
    for (LeavingKind kind : {LeavingKind::Requests, LeavingKind::ClientObjects, LeavingKind::Thermals, LeavingKind::Views,
                             LeavingKind::ClientData, LeavingKind::Memory})
        leaving_all(kind);
}

}  // namespace velalink
