#include "velalink/services/requests/work_share.hxx"

#include <intrin.h>

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

#include "appframe/chains.h"
#include "platform/code/hot_path.hxx"
#include "platform/memory/prefetch.hxx"
#include "platform/threads/main_turn.hxx"
#include "velalink/services/requests/datum_cache.hxx"
#include "velalink/services/requests/owed_order.hxx"
#include "velalink/services/requests/work_clock.hxx"
#include "velalink/services/requests/request_schedulers.hxx"
#include "velalink/services/requests/slot_map.hxx"
#include "velalink/services/requests/walk_phases.hxx"
#include "velalink/transport/connections/reply_pool.hxx"
#include "velalink/transport/endpoints/comm_server.hxx"
#include "velalink/transport/handover/longest_work.hxx"
#include "velalink/transport/server/client_session.hxx"

namespace velalink {

WalkHints* g_walk_hints = nullptr;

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

// The bounds above in performance-counter ticks: every account is kept in ticks, so that a walk shorter
// than a microsecond is charged what it took (in whole microseconds each such walk counted nothing).
struct Bounds {
    LONGLONG interval, frameless, total, outside, outside_run, session, light_walk, unmeasured_request, hand_over;
    Bounds() {
        const auto ticks = [](LONGLONG us) { return us * platform::performance_counter_frequency() / 1000000; };
        interval = ticks(kWorkIntervalUs), frameless = ticks(kFramelessIntervalUs), total = ticks(kClientWorkShareUs);
        outside = ticks(kClientWorkOutsideFrameUs), outside_run = ticks(kOutsideRunUs);
        session = ticks(kSessionWorkShareUs);
        light_walk = ticks(kLightWalkUs), unmeasured_request = ticks(kUnmeasuredRequestUs);
        hand_over = ticks(kHandOverUs);
    }
};

struct Account {
    // Whose it is: a walker keeps its account's place, good while the record is still its client's (an
    // ended client's record is cleared and may serve another).
    int32_t client = 0;
    bool made = false;
    bool last_cut = false;  // whether its last walk was cut
    uint8_t next_walk = 0;
    LONGLONG given = 0;  // all the work the session was given (from the least served when it came)
    uint64_t interval = 0;
    LONGLONG spent = 0;  // in that interval
    // Its last whole walks' times (-1: none yet): the least of them tells a light session (the machine may
    // hold up a walk, never speed one up).
    LONGLONG walks[kWalksRemembered] = {-1, -1, -1, -1};
};
// The accounts the pump reads every frame take a line each (the slot map's blocks start on a line).
static_assert(sizeof(Account) == 64);

struct Owed {
    int heavy;  // light sessions first
    LONGLONG given;
    uint64_t order;  // entered in rising order: it breaks the ties of the two before
    // The owed order's sort keys (owed_order.hxx): the work given, its sign bit turned so that it orders unsigned.
    uint64_t major() const { return heavy != 0; }
    uint64_t minor() const { return uint64_t(given) ^ (uint64_t(1) << 63); }
};

// What the shares keep of a living scheduler: whether (and under which key) it is owed, whether it walks
// on the frame's chain, and the frame whose count took its walk.
struct alignas(64) Walker {
    int32_t client = -1;  // its session's (a scheduler keeps its session)
    Account* account = nullptr;  // its client's, when last found
    Owed key{};
    bool owed = false;
    bool frame_chain = false;
    uint64_t taken = 0;
};
// What its walk reads besides is kept with its scheduler (walk_hints): the walkers the pump reads every frame lie
// together in their blocks, a line each (a smaller record would straddle two lines in every other place).
static_assert(sizeof(Walker) == 64);

// A scheduler owed work and its walker's record: records never move, and one the scheduler left is cleared
// (not owed), so an entry tells by its record alone whether its scheduler is still owed under it.
struct OwedWork {
    RequestScheduler* scheduler;
    Walker* walker;
};
using Order = OwedOrder<Owed, OwedWork>;

// A walker on the frame's chain, with its account as the pump last found it: the pump asks for both lines at
// once, not the account's only once the walker's line came (a stale place is only a prefetch of nothing).
struct FrameWalker {
    OwedWork work;
    const Account* account;
};

struct Shares {
    const Bounds bounds;
    LONGLONG interval_start = 0;
    uint64_t interval = 1;
    LONGLONG total = 0, outside = 0;
    // The least account served so far (never lower): what a new or idle session's account starts from.
    LONGLONG floor = 0;
    SlotMap<int32_t, Account> accounts;
    // The account looked up last: a walk looks its session's up several times (entries never move).
    int32_t last_client = 0;
    Account* last_account = nullptr;
    // The living schedulers (found once per call by their address, which a scheduler made later may reuse:
    // an owed entry counts only while its order is its walker's).
    SlotMap<const RequestScheduler*, Walker> living;
    // The walker looked up last: a walk looks its scheduler's up several times (entries never move).
    const RequestScheduler* last_scheduler = nullptr;
    Walker* last_walker = nullptr;
    Order owed;
    size_t owed_count = 0;
    std::vector<Order::Entry> turn;  // work_run_owed's, kept (it is not re-entered)
    uint64_t order = 0;
    // The clock as the last walk ended (each reading is a system call under Wine), 0 once something that may
    // take long (a synchronous block's wait, a hand-over) came since; and the reading the next walk of the
    // owed work may start from instead of its own (0: none).
    LONGLONG walk_ended = 0;
    LONGLONG next_start = 0;
    // A run of owed work outside the frame's chains (a client-data write's on-set walks) as it began, and what
    // the outside share had spent then (run_began 0: none under way). The whole run counts against the share,
    // what came between its walks too, and an interval that starts while it runs (a late frame) gives it no
    // second share: no such run holds the main thread past the bound.
    LONGLONG run_began = 0;
    LONGLONG outside_before = 0;
    bool running = false;
    bool pump = false;
    bool unbounded = false;  // work_shares_unbounded
    int frame_depth = 0;
    uint64_t frames = 0, interval_frame = 0;  // frames the pump saw; the frame the interval started in
    int walkers = 0;                          // schedulers on a framework chain
    uint64_t pump_frame = 0;                  // the frame the count last took the walks of
    uint32_t joined_since_pump = 0;           // schedulers that joined the frame's chain since
    // On the frame's chain, in the order of the last frame's turn (those that joined since after them): the
    // order the count enters their walks in, which breaks ties between sessions given alike, and so about
    // the order the owed list sorts them into again (it moves each only a few places).
    std::vector<FrameWalker> frame_walkers;
    std::vector<FrameWalker> turn_walkers;  // keep_turn_order's, kept
    bool pump_turn = false;              // the owed work run now is the pump's
};

APPFRAME_HOT_PATH Shares& shares() {
    static Shares s;
    return s;
}

void start_interval(LONGLONG now) {
    Shares& s = shares();
    s.interval_start = now;
    ++s.interval;
    s.total = s.outside = 0;
}

// Work outside the frame's chains starts a new interval when a whole one has passed.
void roll(LONGLONG now) {
    const Shares& s = shares();
    if (!s.interval_start || now - s.interval_start >= s.bounds.interval) start_interval(now);
}

// What work outside the frame's chains has spent of its share by now: a run under way counts from its start.
APPFRAME_HOT_PATH LONGLONG outside_spent(LONGLONG now) {
    const Shares& s = shares();
    return s.run_began ? std::max(s.outside, s.outside_before + (now - s.run_began)) : s.outside;
}

// Whether the run outside the frame's chains under way has had its time (none under way: no).
APPFRAME_HOT_PATH bool run_over(LONGLONG now) {
    const Shares& s = shares();
    return s.run_began && now - s.run_began >= s.bounds.outside_run;
}

APPFRAME_HOT_PATH bool total_left(bool frame, LONGLONG now) {
    const Shares& s = shares();
    return s.unbounded ||
           (s.total < s.bounds.total && (frame || (outside_spent(now) < s.bounds.outside && !run_over(now))));
}

// The client's account, made when missing.
APPFRAME_HOT_PATH Account& account_entry(int32_t client) {
    Shares& s = shares();
    if (s.last_account && s.last_client == client) return *s.last_account;
    Account& a = s.accounts[client];
    if (!a.made) a.made = true, a.client = client;
    s.last_client = client;
    s.last_account = &a;
    return a;
}

// The account as of this interval.
APPFRAME_HOT_PATH Account& current(Account& a) {
    Shares& s = shares();
    if (a.interval != s.interval) {
        a.interval = s.interval;
        a.spent = 0;
    }
    // A new session, or one that was idle, starts from the least account served: it goes before the
    // sessions given more, never before the least served (a light session keeps its frames).
    if (a.given < s.floor) a.given = s.floor;
    return a;
}

APPFRAME_HOT_PATH Account& account(int32_t client) { return current(account_entry(client)); }

// The walker's client's account, from the place the walker kept while it is still that client's.
APPFRAME_HOT_PATH Account& account_of(Walker& walker) {
    Shares& s = shares();
    Account* a = walker.account;
    if (!a || !a->made || a->client != walker.client) {
        a = &account_entry(walker.client);
        walker.account = a;
    }
    s.last_client = walker.client;
    s.last_account = a;
    return current(*a);
}

int32_t client_of(const RequestScheduler* scheduler) {
    return scheduler->session() ? scheduler->session()->client_number() : -1;
}

APPFRAME_HOT_PATH Walker* walker_of(const RequestScheduler* scheduler) {
    Shares& s = shares();
    if (s.last_walker && s.last_scheduler == scheduler) return s.last_walker;
    Walker* found = s.living.find(scheduler);
    if (!found) return nullptr;
    s.last_scheduler = scheduler;
    return s.last_walker = found;
}

// Whether an entry of the owed list is still owed: its scheduler lives and is owed under that entry's key.
APPFRAME_HOT_PATH bool still_owed(const Order::Entry& entry) {
    const Walker* walker = entry.value.walker;
    return walker->owed && walker->key.order == entry.key.order;
}

// Asks for the cache lines of a record of that size.
APPFRAME_HOT_PATH
void prefetch(const void* address, size_t size) { platform::prefetch_lines(address, size, false, size / 64 + 2); }

// A frame's walks touch records of their own scattered over the heap, one session after another: the records
// of the walks a few places ahead are asked for while the walk at `at` runs, each step reading only what an
// earlier step asked for (a walk costs far longer than a fetch from memory).
// A walker whose last walk left its hints has them asked for at once, and its reply pool's next block in
// the two walks after; before its first walk (or one not run as owed work) its scheduler's records are asked for in stages.
// The hints of a walker from `from` to `to`.
APPFRAME_HOT_PATH void prefetch_hints(const WalkHints& hints, int from, int to) {
    for (int i = from; i < to; ++i)
        platform::prefetch_lines(hints.hints[i].address, hints.hints[i].bytes, hints.hints[i].write != 0);
}

// Spread over the walks before (a burst of them waits for the processor's line buffers).
APPFRAME_HOT_PATH void prefetch_ahead(const std::vector<Order::Entry>& turn, size_t at) {
    const size_t n = turn.size();
    if (at + 5 < n) {
        prefetch(turn[at + 5].value.walker, sizeof(Walker));
        prefetch(turn[at + 5].value.scheduler, kSchedulerWalkBytes);  // with its first hints
    }
    if (at + 4 < n && still_owed(turn[at + 4])) {  // only a scheduler still owed is read: it lives
        const Walker* walker = turn[at + 4].value.walker;
        if (const Account* a = walker->account) prefetch(a, sizeof(Account));
        const WalkHints& hints = turn[at + 4].value.scheduler->walk_hints();
        // Its hints past kSchedulerWalkBytes (a walk of several requests), which the next stage reads.
        prefetch(hints.hints, hints.count * sizeof(WalkHints::Hint));
        prefetch_hints(hints, 0, hints.count / 2);
    }
    if (at + 3 < n && still_owed(turn[at + 3])) {
        const RequestScheduler* scheduler = turn[at + 3].value.scheduler;
        const WalkHints& hints = scheduler->walk_hints();
        if (hints.count) {
            prefetch_hints(hints, hints.count / 2, hints.count);
            reply_pool_prefetch(hints.pool, 0);
        } else {
            scheduler->Prefetch(0);
        }
    }
    for (int stage = 1; stage <= 2; ++stage) {
        if (at + 3 - stage >= n || !still_owed(turn[at + 3 - stage])) continue;
        const RequestScheduler* scheduler = turn[at + 3 - stage].value.scheduler;
        if (scheduler->walk_hints().count)
            reply_pool_prefetch(scheduler->walk_hints().pool, stage);
        else
            scheduler->Prefetch(stage);
    }
}

// The walks prefetch_ahead first reaches lie three places on: the turn's first ones are asked for here, each
// stage for all of them before the next stage reads what it asked for, so that their lines come together
// rather than one after another in the frame's first walks.
constexpr size_t kHeadWalks = 3;
APPFRAME_HOT_PATH void prefetch_head(const std::vector<Order::Entry>& turn) {
    const size_t n = turn.size() < kHeadWalks ? turn.size() : kHeadWalks;
    for (size_t i = 0; i < n; ++i) {
        prefetch(turn[i].value.walker, sizeof(Walker));
        prefetch(turn[i].value.scheduler, kSchedulerWalkBytes);
    }
    for (size_t i = 0; i < n; ++i) {
        if (!still_owed(turn[i])) continue;  // only a scheduler still owed is read: it lives
        if (const Account* a = turn[i].value.walker->account) prefetch(a, sizeof(Account));
        const RequestScheduler* scheduler = turn[i].value.scheduler;
        const WalkHints& hints = scheduler->walk_hints();
        if (hints.count) {
            prefetch_hints(hints, 0, hints.count);
            reply_pool_prefetch(hints.pool, 0);
            reply_pool_prefetch(hints.pool, 1);
        } else {
            scheduler->Prefetch(0);
        }
    }
    if (n && still_owed(turn[0])) reply_pool_prefetch(turn[0].value.scheduler->walk_hints().pool, 2);  // the first block
}

void owe(Walker& walker, RequestScheduler* scheduler);
void forget(Walker& walker);

// How far ahead the count asks for the walkers it enters (their accounts half as far): an entry takes a few
// nanoseconds, a line from memory between frames (the other programs had the caches) a hundred and more.
constexpr size_t kPumpAhead = 16;

APPFRAME_HOT_PATH void APPFRAME_CALL pump(unsigned, void*, void*, void*) {
    Shares& s = shares();
    ++s.frames;
    const InPhase ordering(PHASE_SHARES);
    platform::hot_path_warm();  // the walks' code, all at once before the first walk meets it
    WorkInFrame frame;
    // Every walk of the frame's chain is owed now, so that all run in the order of their sessions' accounts.
    // A scheduler leaves the list before it goes.
    const size_t n = s.frame_walkers.size();
    s.pump_frame = s.frames;
    s.joined_since_pump = 0;
    const auto ask = [&s](size_t i) {
        prefetch(s.frame_walkers[i].work.walker, sizeof(Walker));
        if (const Account* a = s.frame_walkers[i].account) prefetch(a, sizeof(Account));
    };
    for (size_t i = 0; i < n && i < kPumpAhead; ++i) ask(i);
    for (size_t i = 0; i < n; ++i) {
        if (i + kPumpAhead < n) ask(i + kPumpAhead);
        FrameWalker& frame_walker = s.frame_walkers[i];
        const OwedWork work = frame_walker.work;
        work.walker->taken = s.frames;
        owe(*work.walker, work.scheduler);  // the pump runs: nothing to keep
        frame_walker.account = work.walker->account;
    }
    s.pump_turn = true;
    work_run_owed(true);
    s.pump_turn = false;
}

// While the simulation is paused its frame chain stands and the pause-frame chain runs in its place:
// the frames go on, and so does the work owed (a client-data write's on-set requests, the rest of a cut
// request's answers), while the walks of the standing chain wait for it.
void APPFRAME_CALL pause_pump(unsigned, void*, void*, void*) {
    Shares& s = shares();
    ++s.frames;
    if (!s.owed_count) return;
    const DatumWalk walk;
    WorkInFrame frame;
    work_run_owed(true);
}

// The frame's chain counts the frames and runs owed work also when no walk of its own does. Inserted
// before the first walk subscribes, it runs ahead of the walks in each frame.
APPFRAME_HOT_PATH void keep_pump() {
    Shares& s = shares();
    // Not while owed work runs (the pump itself may be what runs it): a pump taken off its chain and put
    // back within the chain's run would run again in that run, and the owed work with it, without end.
    if (s.running) return;
    const bool wanted = s.owed_count > 0 || s.walkers > 0;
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

LONGLONG work_ticks_to_us(LONGLONG ticks) { return ticks * 1000000 / platform::performance_counter_frequency(); }

APPFRAME_HOT_PATH WorkInFrame::WorkInFrame() {
    Shares& s = shares();
    if (s.frame_depth++ == 0) {
        const LONGLONG now = work_clock_read();  // a real reading a frame anchors the walks' clock
        if (!s.interval_start || s.frames != s.interval_frame || now - s.interval_start >= s.bounds.frameless) {
            start_interval(now);
            s.interval_frame = s.frames;
        }
    }
}

APPFRAME_HOT_PATH WorkInFrame::~WorkInFrame() { --shares().frame_depth; }

APPFRAME_HOT_PATH WorkTurn::WorkTurn(int32_t client, const char* what) : client_(client), what_(what) {
    Shares& s = shares();
    frame_ = s.frame_depth > 0;
    const LONGLONG now = s.next_start ? s.next_start : work_clock_now();
    s.next_start = 0;
    if (!frame_) roll(now);
    Account& a = account(client);
    if (!total_left(frame_, now) || (a.spent >= s.bounds.session && !s.unbounded)) return;
    started_ = true;
    began_ = now;
    if (g_walk_phases_on) left_ = walk_phases_switch(PHASE_WALK);
    LONGLONG least = a.given;
    if (s.owed_count)
        if (const auto* first = s.owed.front(still_owed); first && first->key.given < least) least = first->key.given;
    if (least > s.floor) s.floor = least;
}

APPFRAME_HOT_PATH bool WorkTurn::spent() {
    Shares& s = shares();
    if (s.unbounded) return false;
    const LONGLONG now = work_clock_now();
    const LONGLONG elapsed = now - began_;
    const Account& a = account_entry(client_);  // made by the constructor
    if (a.spent + elapsed >= s.bounds.session) return cut_ = true;
    const LONGLONG outside = s.run_began ? outside_spent(now) : s.outside + elapsed;
    if (s.total + elapsed >= s.bounds.total || (!frame_ && (outside >= s.bounds.outside || run_over(now)))) {
        cut_by_total_ = true;
        return cut_ = true;
    }
    return false;
}

APPFRAME_HOT_PATH WorkTurn::~WorkTurn() {
    if (!started_) return;
    // One reading of the time-stamp counter ends the walk's phase and its charge.
    const uint64_t stamp = __rdtsc();
    if (g_walk_phases_on) walk_phases_switch_at(WalkPhase(left_), stamp);
    Shares& s = shares();
    const LONGLONG ended = work_clock_at(stamp);
    s.walk_ended = ended;
    const LONGLONG took = ended - began_;
    Account& a = account_entry(client_);
    a.spent += took;
    a.given += took;
    a.last_cut = cut_;
    if (!cut_) {
        a.walks[a.next_walk] = took;
        a.next_walk = uint8_t((a.next_walk + 1) % kWalksRemembered);
    }
    s.total += took;
    if (!frame_) s.outside += took;
    longest_work_note(ended, took, what_, client_);
}

namespace {

APPFRAME_HOT_PATH void owe(Walker& walker, RequestScheduler* scheduler) {
    if (walker.owed) return;
    Shares& s = shares();
    // Light sessions first, then the least given.
    const Account& a = account_of(walker);
    LONGLONG least = -1;
    for (LONGLONG walk : a.walks)
        if (walk >= 0 && (least < 0 || walk < least)) least = walk;
    if (least < 0) least = LONGLONG(scheduler->Count()) * s.bounds.unmeasured_request;
    walker.key = Owed{a.last_cut || least > s.bounds.light_walk, a.given, ++s.order};
    walker.owed = true;
    ++s.owed_count;
    s.owed.push(walker.key, OwedWork{scheduler, &walker});
}

APPFRAME_HOT_PATH void forget(Walker& walker) {
    if (!walker.owed) return;
    Shares& s = shares();
    walker.owed = false;
    --s.owed_count;
    s.owed.trim(s.owed_count, still_owed);
}

}  // namespace

APPFRAME_HOT_PATH void work_owed(RequestScheduler* scheduler) {
    Walker* walker = walker_of(scheduler);
    if (!walker || walker->owed) return;  // only a living scheduler is owed work
    owe(*walker, scheduler);
    keep_pump();
}

APPFRAME_HOT_PATH void work_forget(RequestScheduler* scheduler) {
    Walker* walker = walker_of(scheduler);
    if (!walker || !walker->owed) return;
    forget(*walker);
    keep_pump();
}

namespace {

// Where the scheduler is in the frame's walkers (end: not there).
std::vector<FrameWalker>::iterator frame_walker_at(const RequestScheduler* scheduler) {
    std::vector<FrameWalker>& walkers = shares().frame_walkers;
    return std::find_if(walkers.begin(), walkers.end(), [scheduler](const FrameWalker& walker) {
        return walker.work.scheduler == scheduler;
    });
}

// The frame's walkers put in the order of the pump's turn, for the next frame's count to enter them in: when
// the turn holds every one of them (each once: a walker is owed under one entry), else as they were.
void keep_turn_order(const std::vector<Order::Entry>& turn) {
    Shares& s = shares();
    s.turn_walkers.clear();
    for (const Order::Entry& entry : turn) {
        const Walker* walker = entry.value.walker;
        if (walker->frame_chain && walker->taken == s.frames)
            s.turn_walkers.push_back(FrameWalker{entry.value, walker->account});
    }
    if (s.turn_walkers.size() == s.frame_walkers.size()) s.frame_walkers.swap(s.turn_walkers);
}

}  // namespace

void work_scheduler_made(const RequestScheduler* scheduler) {
    Shares& s = shares();
    Walker& walker = s.living[scheduler];
    walker = Walker{};
    walker.client = client_of(scheduler);
}

void work_scheduler_gone(RequestScheduler* scheduler) {
    Shares& s = shares();
    Walker* walker = walker_of(scheduler);
    if (!walker) return;
    const bool owed = walker->owed;
    if (walker->frame_chain) {
        if (auto at = frame_walker_at(scheduler); at != s.frame_walkers.end()) s.frame_walkers.erase(at);
    }
    forget(*walker);
    if (g_walk_hints == &scheduler->walk_hints()) g_walk_hints = nullptr;
    s.living.erase(scheduler);
    s.last_walker = nullptr;
    if (owed) keep_pump();
}

void work_walker(bool subscribed, RequestScheduler* scheduler, bool frame_chain) {
    Shares& s = shares();
    s.walkers += subscribed ? 1 : -1;
    Walker* walker = walker_of(scheduler);
    if (walker && subscribed == !walker->frame_chain && (frame_chain || !subscribed)) {
        if (subscribed) {
            s.frame_walkers.push_back(FrameWalker{OwedWork{scheduler, walker}, walker->account});
            walker->taken = 0;
            ++s.joined_since_pump;
        } else if (auto at = frame_walker_at(scheduler); at != s.frame_walkers.end()) {
            s.frame_walkers.erase(at);
        }
        walker->frame_chain = subscribed;
    }
    keep_pump();
}

APPFRAME_HOT_PATH bool work_walk_taken(const RequestScheduler* scheduler) {
    const Shares& s = shares();
    const Walker* walker = walker_of(scheduler);
    return walker && walker->frame_chain && walker->taken == s.frames && s.pump;
}

APPFRAME_HOT_PATH bool work_frame_walks_taken() {
    const Shares& s = shares();
    return s.pump && s.pump_frame == s.frames && s.joined_since_pump == 0;
}

APPFRAME_HOT_PATH
bool work_scheduler_alive(const RequestScheduler* scheduler) { return walker_of(scheduler) != nullptr; }

APPFRAME_HOT_PATH void work_run_owed(bool frame, LONGLONG began) {
    Shares& s = shares();
    if (s.running || !s.owed_count) return;
    s.running = true;
    if (!frame) {
        const LONGLONG now = work_clock_now();
        roll(now);
        s.run_began = began && began <= now ? began : now;
        s.outside_before = s.outside;
    }
    // The work owed now, least given first; what it adds waits for the next run.
    std::vector<Order::Entry>& turn = s.turn;
    s.owed.live_in_order(turn, still_owed, s.owed_count);
    if (s.pump_turn) keep_turn_order(turn);
    s.pump_turn = false;
    prefetch_head(turn);
    bool light_ran = false;
    LONGLONG handed = work_clock_now();
    s.walk_ended = handed;
    for (size_t at = 0; at < turn.size(); ++at) {
        prefetch_ahead(turn, at);
        const Owed key = turn[at].key;
        RequestScheduler* const scheduler = turn[at].value.scheduler;
        // The light sessions' answers leave now, not behind the heavy sessions' walks; and no walk's
        // answers wait for the others' much longer than kHandOverUs (as the walk before ended: close enough).
        LONGLONG now = s.walk_ended ? s.walk_ended : work_clock_now();
        if ((key.heavy && light_ran) || now - handed >= s.bounds.hand_over) {
            const InPhase handing_over(PHASE_HANDOVER);
            CommServer_FlushSends();
            light_ran = false;
            handed = now = work_clock_now();
        }
        if (!total_left(frame, now)) break;
        if (!still_owed(turn[at])) continue;  // gone meanwhile
        Walker* walker = turn[at].value.walker;
        s.last_scheduler = scheduler, s.last_walker = walker;  // the walk looks its own up
        if (account_of(*walker).spent >= s.bounds.session && !s.unbounded) continue;
        forget(*walker);
        light_ran = light_ran || !key.heavy;
        s.next_start = now;  // the walk's time counts from here: what the shares did for it is its own
        s.walk_ended = 0;
        WalkHints& hints = scheduler->walk_hints();
        hints.count = 0;
        hints.pool = nullptr;
        g_walk_hints = &hints;
        scheduler->RunOwed();  // may end sessions: nothing of it is touched after
        g_walk_hints = nullptr;
        s.next_start = 0;
    }
    if (!frame) {
        s.outside = outside_spent(work_clock_now());
        s.run_began = 0;
    }
    s.running = false;
    keep_pump();
}

void work_charge_request(int32_t client, LONGLONG ticks) {
    if (shares().frame_depth == 0) roll(work_clock_now());
    Account& a = account(client);
    a.spent += ticks;
    a.given += ticks;
}

APPFRAME_HOT_PATH void work_clock_stale() { shares().walk_ended = 0; }

void work_shares_unbounded(bool unbounded) { shares().unbounded = unbounded; }

void work_client_ended(int32_t client) {
    Shares& s = shares();
    s.accounts.erase(client);
    s.last_account = nullptr;
}

}  // namespace velalink
