#include "velalink/services/requests/work_share.hxx"

#include <map>
#include <set>
#include <utility>
#include <vector>

#include "appframe/chains.h"
#include "velalink/services/requests/request_schedulers.hxx"
#include "velalink/transport/handover/longest_work.hxx"
#include "velalink/transport/server/client_session.hxx"

namespace velalink {

namespace {

// Work on the frame's chains starts a new interval once per frame (the frame's
// chain runs the pump once each time); when no frame comes, after two intervals.
constexpr LONGLONG kFramelessIntervalUs = 2 * kWorkIntervalUs;

struct Account {
    LONGLONG given_us = 0;  // all the work the session was given, less what it may lag behind
    uint64_t interval = 0;
    LONGLONG spent_us = 0;  // in that interval
};

struct Owed {
    LONGLONG given_us;
    uint64_t order;
    bool operator<(const Owed& other) const {
        return given_us != other.given_us ? given_us < other.given_us : order < other.order;
    }
};

struct Shares {
    LONGLONG interval_start = 0;
    uint64_t interval = 1;
    LONGLONG total_us = 0, outside_us = 0;
    // The least account served so far (never lower): what an idle session's account is held near.
    LONGLONG floor_us = 0;
    std::map<int32_t, Account> accounts;
    std::map<Owed, RequestScheduler*> owed;
    std::map<const RequestScheduler*, Owed> owed_key;
    std::set<const RequestScheduler*> alive;
    uint64_t order = 0;
    bool running = false;
    bool pump = false;
    int frame_depth = 0;
    uint64_t frames = 0, interval_frame = 0;  // frames the pump saw; the frame the interval started in
    int walkers = 0;                          // schedulers on a framework chain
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

Account& account(int32_t client) {
    Shares& s = shares();
    Account& a = s.accounts[client];
    if (a.interval != s.interval) {
        a.interval = s.interval;
        a.spent_us = 0;
    }
    // A session that was idle goes first, but only by the credit: it cannot take the next intervals.
    if (a.given_us < s.floor_us - kWorkCreditUs) a.given_us = s.floor_us - kWorkCreditUs;
    return a;
}

int32_t client_of(const RequestScheduler* scheduler) {
    return scheduler->session() ? scheduler->session()->client_number() : -1;
}

void APPFRAME_CALL pump(unsigned, void*, void*, void*) {
    ++shares().frames;
    WorkInFrame frame;
    work_run_owed(true);
}

// The frame's chain counts the frames and runs owed work also when no walk of its own does. Inserted
// before the first walk subscribes, it runs ahead of the walks in each frame.
void keep_pump() {
    Shares& s = shares();
    const bool wanted = !s.owed.empty() || s.walkers > 0;
    if (wanted && !s.pump) {
        s.pump = chain_insert2(kChainFrame, pump, nullptr, nullptr) == APPFRAME_OK;
    } else if (!wanted && s.pump) {
        chain_delete2(kChainFrame, pump, nullptr, nullptr);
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
    const Account& a = s.accounts[client_];  // made by the constructor
    if (a.spent_us + elapsed >= kSessionWorkShareUs) return true;
    if (s.total_us + elapsed >= kClientWorkShareUs || (!frame_ && s.outside_us + elapsed >= kClientWorkOutsideFrameUs)) {
        cut_by_total_ = true;
        return true;
    }
    return false;
}

WorkTurn::~WorkTurn() {
    if (!started_) return;
    Shares& s = shares();
    const LONGLONG took = work_clock_now() - began_;
    const LONGLONG us = work_ticks_to_us(took);
    Account& a = s.accounts[client_];
    a.spent_us += us;
    a.given_us += us;
    s.total_us += us;
    if (!frame_) s.outside_us += us;
    longest_work_note(took, what_, client_);
}

void work_owed(RequestScheduler* scheduler) {
    Shares& s = shares();
    if (s.owed_key.count(scheduler)) return;
    const Owed key{account(client_of(scheduler)).given_us, ++s.order};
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
}

void work_walker(bool subscribed) {
    shares().walkers += subscribed ? 1 : -1;
    keep_pump();
}

bool work_scheduler_alive(const RequestScheduler* scheduler) { return shares().alive.count(scheduler) != 0; }

bool work_is_owed(const RequestScheduler* scheduler) { return shares().owed_key.count(scheduler) != 0; }

void work_run_owed(bool frame) {
    Shares& s = shares();
    if (s.running || s.owed.empty()) return;
    s.running = true;
    if (!frame) roll(work_clock_now());
    // The work owed now, least given first; what it adds waits for the next run.
    std::vector<std::pair<Owed, RequestScheduler*>> turn(s.owed.begin(), s.owed.end());
    for (const auto& [key, scheduler] : turn) {
        if (!total_left(frame)) break;
        auto found = s.owed_key.find(scheduler);
        if (found == s.owed_key.end() || found->second.order != key.order) continue;  // gone meanwhile
        if (account(client_of(scheduler)).spent_us >= kSessionWorkShareUs) continue;
        work_forget(scheduler);
        scheduler->RunOwed();  // may end sessions: nothing of it is touched after
    }
    s.running = false;
    keep_pump();
}

void work_client_ended(int32_t client) { shares().accounts.erase(client); }

LONGLONG work_interval_spent_us() { return shares().total_us; }

}  // namespace velalink
