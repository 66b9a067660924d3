#include "velalink/services/objects/leaving_objects.hxx"

#include <deque>
#include <utility>

#include "appframe/chains.h"
#include "modules/graphics3d.h"
#include "platform/threads/main_turn.hxx"
#include "velalink/services/requests/datum_cache.hxx"
#include "velalink/services/requests/work_clock.hxx"
#include "velalink/services/requests/work_share.hxx"
#include "velalink/transport/handover/longest_work.hxx"

namespace velalink {

namespace {

constexpr CHAINID kChainFrame = 1, kChainPauseFrame = 10;

struct LeavingSet {
    std::unique_ptr<ClientWorldObjectSet> set;
    bool client_objects;
};

struct Leaving {
    std::deque<LeavingSet> sets;  // in the order their sessions ended
    bool pumped = false;  // on the frame chains
};

Leaving& leaving() {
    static Leaving l;
    return l;
}

// One piece of the first set; false when nothing is left.
bool leave_piece() {
    Leaving& l = leaving();
    while (!l.sets.empty() && l.sets.front().set->empty()) l.sets.pop_front();
    if (l.sets.empty()) return false;
    if (!scenedb_get_world()) {
        l.sets.pop_front();  // no world to leave: the set lets its objects go
        return true;
    }
    l.sets.front().set->RemoveFromWorld(kObjectsLeavingAPiece);
    datum_cache_drop();  // a walk's reads are kept by object: one made later may take a removed one's place
    return true;
}

void keep_pump();

// Pieces while one session's share of the interval allows, one at least.
void leave_pieces() {
    const LONGLONG began = work_clock_now();
    const LONGLONG share = kSessionWorkShareUs * platform::performance_counter_frequency() / 1000000;
    LONGLONG now = began;
    while (leave_piece()) {
        now = work_clock_now();
        if (now - began >= share) break;
    }
    longest_work_note(now, now - began, "objects of ended sessions", -1, WorkNumber::None);
    keep_pump();
}

void APPFRAME_CALL pump(unsigned, void*, void*, void*) { leave_pieces(); }

void keep_pump() {
    Leaving& l = leaving();
    bool wanted = false;
    for (const LeavingSet& entry : l.sets) wanted = wanted || !entry.set->empty();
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

void objects_leave(std::unique_ptr<ClientWorldObjectSet> set, bool client_objects) {
    if (!set || set->empty()) return;
    leaving().sets.push_back({std::move(set), client_objects});
    leave_piece();  // the session's end is a piece of work of its own: the rest goes on the frames
    keep_pump();
}

size_t objects_leaving() {
    size_t objects = 0;
    for (const LeavingSet& entry : leaving().sets)  // a set loses what the world removed meanwhile
        if (entry.client_objects) objects += entry.set->size();
    return objects;
}

void objects_leave_all() {
    Leaving& l = leaving();
    for (LeavingSet& entry : l.sets) entry.set->RemoveAllFromWorld();
    l.sets.clear();
    keep_pump();
}

}  // namespace velalink
