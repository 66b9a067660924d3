#include "velalink/services/requests/work_share.hxx"

#include <algorithm>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "appframe/chains.h"
#include "velalink/services/requests/datum_cache.hxx"
#include "velalink/services/requests/request_schedulers.hxx"
#include "velalink/transport/endpoints/comm_server.hxx"
#include "velalink/transport/handover/longest_work.hxx"
#include "velalink/transport/server/client_session.hxx"

namespace velalink {

namespace {

// Work on the frame's chains starts a new interval once per frame (the frame's
// chain runs the pump once each time); when no frame comes, after two intervals.
constexpr LONGLONG kFramelessIntervalUs = 2 * kWorkIntervalUs;

// A session whose whole walk (not cut by a share) takes at most this long is light: light sessions'
// walks come first in each frame, as long as they fit in the total, so a client that asks for little
// is answered every frame beside heavy ones. Before its first walk a session is taken to cost so
// much a request.
constexpr LONGLONG kLightWalkUs = 250;
constexpr LONGLONG kUnmeasuredRequestUs = 100;
constexpr int kWalksRemembered = 4;
constexpr CHAINID kChainPauseFrame = 10;
// Owed walks run one after another hand what they sent to the send threads about this often.
constexpr LONGLONG kHandOverUs = 1000;

struct Account {
    LONGLONG given_us = 0;  // all the work the session was given (from the least served when it came)
    uint64_t interval = 0;
    LONGLONG spent_us = 0;  // in that interval
    // Its last whole walks' times (-1: none yet), and whether its last walk was cut: the least of them
    // tells a light session (the machine may hold up a walk, never speed one up).
    LONGLONG walks_us[kWalksRemembered] = {-1, -1, -1, -1};
    int next_walk = 0;
    bool last_cut = false;
};

struct Owed {
    int heavy;  // light sessions first
    LONGLONG given_us;
    uint64_t order;
    bool operator<(const Owed& other) const {
        if (heavy != other.heavy) return heavy < other.heavy;
        return given_us != other.given_us ? given_us < other.given_us : order < other.order;
    }
};

// The nodes of the owed work's maps, which every frame makes and frees once for each walk: kept for the
// next frame instead of going back to the heap (a few thousand at most; main thread only).
constexpr size_t kNodesKept = 4096;
struct FreeNodes {
    std::vector<void*> nodes[16];  // by size in 8-byte steps, up to 128 bytes
    bool alive = true;             // the maps that use it may be destroyed after it at the end of the process
    ~FreeNodes() {
        alive = false;
        for (std::vector<void*>& list : nodes)
            for (void* node : list) ::operator delete(node);
    }
};
FreeNodes& free_nodes() {
    static FreeNodes f;
    return f;
}

template <typename T>
struct ReusedNodes {
    using value_type = T;
    ReusedNodes() = default;
    template <typename U>
    ReusedNodes(const ReusedNodes<U>&) {}
    static constexpr size_t kList = (sizeof(T) + 7) / 8 - 1;
    T* allocate(size_t n) {
        if (n == 1 && kList < 16) {
            std::vector<void*>& list = free_nodes().nodes[kList];
            if (!list.empty()) {
                void* node = list.back();
                list.pop_back();
                return static_cast<T*>(node);
            }
        }
        return static_cast<T*>(::operator new(n * sizeof(T)));
    }
    void deallocate(T* node, size_t n) {
        FreeNodes& f = free_nodes();
        if (n == 1 && kList < 16 && f.alive && f.nodes[kList].size() < kNodesKept) {
            f.nodes[kList].push_back(node);
            return;
        }
        ::operator delete(node);
    }
    template <typename U>
    bool operator==(const ReusedNodes<U>&) const {
        return true;
    }
};

struct Shares {
    LONGLONG interval_start = 0;
    uint64_t interval = 1;
    LONGLONG total_us = 0, outside_us = 0;
    // The least account served so far (never lower): what a new or idle session's account starts from.
    LONGLONG floor_us = 0;
    std::unordered_map<int32_t, Account> accounts;
    // The account looked up last: a walk looks its session's up several times (entries never move).
    int32_t last_client = 0;
    Account* last_account = nullptr;
    std::map<Owed, RequestScheduler*, std::less<Owed>, ReusedNodes<std::pair<const Owed, RequestScheduler*>>> owed;
    std::unordered_map<const RequestScheduler*, Owed, std::hash<const RequestScheduler*>,
                       std::equal_to<const RequestScheduler*>, ReusedNodes<std::pair<const RequestScheduler* const, Owed>>>
        owed_key;
    std::unordered_set<const RequestScheduler*> alive;
    uint64_t order = 0;
    bool running = false;
    bool pump = false;
    int frame_depth = 0;
    uint64_t frames = 0, interval_frame = 0;  // frames the pump saw; the frame the interval started in
    int walkers = 0;                          // schedulers on a framework chain
    std::map<RequestScheduler*, uint64_t> frame_walkers;  // on the frame's chain -> the frame the count took
};

Shares& shares() {
    static Shares s;
    return s;
}

LONGLONG frequency() {
    static const LONGLONG f = [] {
        LARGE_INTEGER value;
        QueryPerformanceFrequency(&value);
        return value.QuadPart > 0 ? value.QuadPart : 1;
    }();
    return f;
}

void start_interval(LONGLONG now) {
    Shares& s = shares();
    s.interval_start = now;
    ++s.interval;
    s.total_us = s.outside_us = 0;
}

// Work outside the frame's chains starts a new interval when a whole one has passed.
void roll(LONGLONG now) {
    const Shares& s = shares();
    if (!s.interval_start || work_ticks_to_us(now - s.interval_start) >= kWorkIntervalUs) start_interval(now);
}

bool total_left(bool frame) {
    const Shares& s = shares();
    return s.total_us < kClientWorkShareUs && (frame || s.outside_us < kClientWorkOutsideFrameUs);
}

// The client's account, made when missing.
Account& account_entry(int32_t client) {
    Shares& s = shares();
    if (s.last_account && s.last_client == client) return *s.last_account;
    Account& a = s.accounts[client];
    s.last_client = client;
    s.last_account = &a;
    return a;
}

Account& account(int32_t client) {
    Shares& s = shares();
    Account& a = account_entry(client);
    if (a.interval != s.interval) {
        a.interval = s.interval;
        a.spent_us = 0;
    }
    // A new session, or one that was idle, starts from the least account served: it goes before the
    // sessions given more, never before the least served (a light session keeps its frames).
    if (a.given_us < s.floor_us) a.given_us = s.floor_us;
    return a;
}

int32_t client_of(const RequestScheduler* scheduler) {
    return scheduler->session() ? scheduler->session()->client_number() : -1;
}

void APPFRAME_CALL pump(unsigned, void*, void*, void*) {
    Shares& s = shares();
    ++s.frames;
    WorkInFrame frame;
    // Every walk of the frame's chain is owed now, so that all run in the order of their sessions' accounts.
    for (auto& [scheduler, taken] : s.frame_walkers) {
        taken = s.frames;
        work_owed(scheduler);
    }
    work_run_owed(true);
}

// While the simulation is paused its frame chain stands and the pause-frame chain runs in its place:
// the frames go on, and so does the work owed (a client-data write's on-set requests, the rest of a cut
// request's answers), while the walks of the standing chain wait for it.
void APPFRAME_CALL pause_pump(unsigned, void*, void*, void*) {
    Shares& s = shares();
    ++s.frames;
    if (s.owed.empty()) return;
    const DatumWalk walk;
    WorkInFrame frame;
    work_run_owed(true);
}

// The frame's chain counts the frames and runs owed work also when no walk of its own does. Inserted
// before the first walk subscribes, it runs ahead of the walks in each frame.
void keep_pump() {
    Shares& s = shares();
    // Not while owed work runs (the pump itself may be what runs it): a pump taken off its chain and put
    // back within the chain's run would run again in that run, and the owed work with it, without end.
    if (s.running) return;
    const bool wanted = !s.owed.empty() || s.walkers > 0;
    if (wanted && !s.pump) {
        s.pump = chain_insert2(kChainFrame, pump, nullptr, nullptr) == APPFRAME_OK;
        if (s.pump) chain_insert2(kChainPauseFrame, pause_pump, nullptr, nullptr);
    } else if (!wanted && s.pump) {
        chain_delete2(kChainFrame, pump, nullptr, nullptr);
        chain_delete2(kChainPauseFrame, pause_pump, nullptr, nullptr);
        s.pump = false;
    }
}

}  // namespace

void work_share_init() { shares(); }

LONGLONG work_clock_now() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

LONGLONG work_ticks_to_us(LONGLONG ticks) { return ticks * 1000000 / frequency(); }

WorkInFrame::WorkInFrame() {
    Shares& s = shares();
    if (s.frame_depth++ == 0) {
        const LONGLONG now = work_clock_now();
        if (!s.interval_start || s.frames != s.interval_frame ||
            work_ticks_to_us(now - s.interval_start) >= kFramelessIntervalUs) {
            start_interval(now);
            s.interval_frame = s.frames;
        }
    }
}

WorkInFrame::~WorkInFrame() { --shares().frame_depth; }

WorkTurn::WorkTurn(int32_t client, const char* what) : client_(client), what_(what) {
    Shares& s = shares();
    frame_ = s.frame_depth > 0;
    const LONGLONG now = work_clock_now();
    if (!frame_) roll(now);
    Account& a = account(client);
    if (!total_left(frame_) || a.spent_us >= kSessionWorkShareUs) return;
    started_ = true;
    began_ = now;
    LONGLONG least = a.given_us;
    if (!s.owed.empty() && s.owed.begin()->first.given_us < least) least = s.owed.begin()->first.given_us;
    if (least > s.floor_us) s.floor_us = least;
}

bool WorkTurn::spent() {
    Shares& s = shares();
    const LONGLONG elapsed = work_ticks_to_us(work_clock_now() - began_);
    const Account& a = account_entry(client_);  // made by the constructor
    if (a.spent_us + elapsed >= kSessionWorkShareUs) return cut_ = true;
    if (s.total_us + elapsed >= kClientWorkShareUs || (!frame_ && s.outside_us + elapsed >= kClientWorkOutsideFrameUs)) {
        cut_by_total_ = true;
        return cut_ = true;
    }
    return false;
}

WorkTurn::~WorkTurn() {
    if (!started_) return;
    Shares& s = shares();
    const LONGLONG took = work_clock_now() - began_;
    const LONGLONG us = work_ticks_to_us(took);
    Account& a = account_entry(client_);
    a.spent_us += us;
    a.given_us += us;
    a.last_cut = cut_;
    if (!cut_) {
        a.walks_us[a.next_walk] = us;
        a.next_walk = (a.next_walk + 1) % kWalksRemembered;
    }
    s.total_us += us;
    if (!frame_) s.outside_us += us;
    longest_work_note(took, what_, client_);
}

void work_owed(RequestScheduler* scheduler) {
    Shares& s = shares();
    if (s.owed_key.count(scheduler)) return;
    // Light sessions first, then the least given.
    const Account& a = account(client_of(scheduler));
    LONGLONG least = -1;
    for (LONGLONG walk : a.walks_us)
        if (walk >= 0 && (least < 0 || walk < least)) least = walk;
    if (least < 0) least = LONGLONG(scheduler->Count()) * kUnmeasuredRequestUs;
    const Owed key{a.last_cut || least > kLightWalkUs, a.given_us, ++s.order};
    s.owed[key] = scheduler;
    s.owed_key[scheduler] = key;
    keep_pump();
}

void work_forget(RequestScheduler* scheduler) {
    Shares& s = shares();
    auto found = s.owed_key.find(scheduler);
    if (found == s.owed_key.end()) return;
    s.owed.erase(found->second);
    s.owed_key.erase(found);
    keep_pump();
}

void work_scheduler_made(const RequestScheduler* scheduler) { shares().alive.insert(scheduler); }

void work_scheduler_gone(RequestScheduler* scheduler) {
    work_forget(scheduler);
    shares().alive.erase(scheduler);
    shares().frame_walkers.erase(scheduler);
}

void work_walker(bool subscribed, RequestScheduler* scheduler, bool frame_chain) {
    Shares& s = shares();
    s.walkers += subscribed ? 1 : -1;
    if (frame_chain && subscribed) s.frame_walkers.emplace(scheduler, 0);
    if (!subscribed) s.frame_walkers.erase(scheduler);
    keep_pump();
}

bool work_walk_taken(const RequestScheduler* scheduler) {
    const Shares& s = shares();
    auto found = s.frame_walkers.find(const_cast<RequestScheduler*>(scheduler));
    return found != s.frame_walkers.end() && found->second == s.frames && s.pump;
}

bool work_scheduler_alive(const RequestScheduler* scheduler) { return shares().alive.count(scheduler) != 0; }

void work_run_owed(bool frame) {
    Shares& s = shares();
    if (s.running || s.owed.empty()) return;
    s.running = true;
    if (!frame) roll(work_clock_now());
    // The work owed now, least given first; what it adds waits for the next run.
    std::vector<std::pair<Owed, RequestScheduler*>> turn(s.owed.begin(), s.owed.end());
    bool light_ran = false;
    LONGLONG handed = work_clock_now();
    for (const auto& [key, scheduler] : turn) {
        // The light sessions' answers leave now, not behind the heavy sessions' walks; and no walk's
        // answers wait for the others' much longer than kHandOverUs.
        const LONGLONG now = work_clock_now();
        if ((key.heavy && light_ran) || work_ticks_to_us(now - handed) >= kHandOverUs) {
            CommServer_FlushSends();
            light_ran = false;
            handed = now;
        }
        if (!total_left(frame)) break;
        auto found = s.owed_key.find(scheduler);
        if (found == s.owed_key.end() || found->second.order != key.order) continue;  // gone meanwhile
        if (account(client_of(scheduler)).spent_us >= kSessionWorkShareUs) continue;
        work_forget(scheduler);
        light_ran = light_ran || !key.heavy;
        scheduler->RunOwed();  // may end sessions: nothing of it is touched after
    }
    s.running = false;
    keep_pump();
}

void work_charge_request(int32_t client, LONGLONG ticks) {
    if (shares().frame_depth == 0) roll(work_clock_now());
    Account& a = account(client);
    const LONGLONG us = work_ticks_to_us(ticks);
    a.spent_us += us;
    a.given_us += us;
}

void work_client_ended(int32_t client) {
    Shares& s = shares();
    s.accounts.erase(client);
    s.last_account = nullptr;
}

}  // namespace velalink
