#include "velalink/transport/endpoints/send_threads.hxx"

#include "velalink/transport/connections/reply_pool.hxx"

#include <vector>

#include "platform/code/hot_path.hxx"
#include "platform/threads/critical_section.hxx"
#include "platform/threads/exception_guard.hxx"
#include "platform/threads/job_scheduler.hxx"
#include "platform/threads/thread_placement.hxx"
#include "velalink/transport/connections/transport_memory.hxx"
#include "velalink/transport/connections/write_stats.hxx"
#include "velalink/transport/endpoints/comm_server.hxx"
#include "velalink/transport/endpoints/ready_slots.hxx"

namespace velalink {

void (*send_handoff_hook)(CommServerConnection* slot) = nullptr;
void (*send_wake_hook)() = nullptr;

// A walk's messages, appended in the order sent: each slot's form a chain (`next`), so that the walk writes
// one buffer in order and not one of each slot's, and the hand-over gives each slot its chain as it lies.
struct StagedMessage {
    void* data;
    DWORD size;
    DWORD generation;  // the slot's client when sent
    uint32_t next;     // the slot's next message in the batch
};
struct SendBatch {
    std::vector<StagedMessage> messages;
    long runs = 0;  // slots whose run lies here and no thread has taken yet (under the send threads' lock)
};

namespace {

// Writes wait on the wineserver rather than the processor: a few at once keep it busy.
constexpr int kSendThreads = 4;
// A slot handed at most this much is light: the first thread writes for light slots only,
// so that a client that asks for little never waits behind other clients' large writes
// (each is a wineserver call that copies megabytes).
constexpr unsigned long long kLightHandOverBytes = 16 * 1024;
// Reserved, not committed: a fault's report (and the process it starts) runs on the faulting thread's stack.
constexpr SIZE_T kSendThreadStack = 256 * 1024;
// How long the transport's stop waits for the threads to end.
constexpr DWORD kSendThreadsStopWaitMs = 10000;
// A thread that waits with a bound is woken by then whatever happens: a wake-up the main thread owes (made as
// it goes idle, see send_threads_main_idle) is never owed longer. Only a thread that worked lately waits so:
// one that found nothing to do for this many bounded waits in a row waits until it is woken, and a wake-up
// that finds no thread waiting with the bound is made at once, never owed. An idle host's threads then sleep.
constexpr DWORD kSendThreadWaitMostMs = 50;
constexpr int kSendThreadIdleWaits = 20;

using Handed = HandedMessage;
using SlotWork = HandedWork;

DWORD tick_never_zero() {
    const DWORD now = GetTickCount();
    return now ? now : 1;
}

LONGLONG counter_now() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

struct SendThreads {
    platform::CriticalSection lock;
    // Slots with messages handed over (their HandedWork is listed) hold an I/O reference.
    ReadySlots<CommServerConnection*> ready;  // slots with messages and no thread on them
    ReadySlots<CommServerConnection*> light;  // the same, light when made ready: the light thread's
    uint64_t takes = 0;                       // a thread's takes of a slot's messages, numbered
    // Waking a thread through a kernel object is a wineserver call (a quarter of a
    // millisecond on a busy machine, paid by the main thread once a frame); a
    // condition variable wakes it without one.
    CONDITION_VARIABLE wake = CONDITION_VARIABLE_INIT;
    int wakes = 0;  // wake-ups given and not yet taken
    // The light thread's own: it waits for light slots alone.
    CONDITION_VARIABLE light_wake = CONDITION_VARIABLE_INIT;
    bool light_waiting = false;
    int light_bounded = 0;  // 1 while the light thread waits with the bound
    int bounded = 0;        // the other threads that wait with the bound
    long turns = 0;         // waits that ended (tests)
    bool running = false;
    HANDLE threads[kSendThreads] = {};
    int idle = 0;   // threads waiting to be woken and not yet counted out by a waker
    int awake = 0;  // threads woken or working
    long pending = 0;
    bool stopping = false;
    std::vector<int> over_limit;  // slots closed over their limit, for the main thread to trace
    std::vector<SendBatch*> spare_batches;  // no run left in them: the main thread's next walks take them
};

// A spare batch keeps its room for the next walk up to this many messages (a frame of the largest
// endpoints' answers, several times over); a larger one gives it back.
constexpr size_t kSpareBatchMessages = 16384;

SendThreads& state() {
    static SendThreads s;
    return s;
}

// Under the lock: the slot's messages of a batch, appended in their order.
APPFRAME_HOT_PATH void append_run(std::vector<Handed>& out, const SendBatch& batch, uint32_t head, uint32_t count) {
    for (uint32_t at = head; count > 0; --count) {
        const StagedMessage& m = batch.messages[at];
        out.push_back({m.data, m.size, m.generation});
        at = m.next;
    }
}

// Under the lock: the slot's run (if any) moved to the end of `out`, and the batch given back with the last.
// A spare batch's room past kSpareBatchMessages goes to `dropped`, for the caller to free out of the lock:
// a heap call under it would hold the main thread's hand-over.
void take_run_locked(SendThreads& s, HandedWork& work, std::vector<Handed>& out,
                     std::vector<StagedMessage>& dropped) {
    SendBatch* batch = work.run;
    if (!batch) return;
    append_run(out, *batch, work.run_head, work.run_count);
    work.run = nullptr;
    if (--batch->runs > 0) return;
    batch->messages.clear();
    if (batch->messages.capacity() > kSpareBatchMessages) dropped.swap(batch->messages);
    s.spare_batches.push_back(batch);  // grows only with the number of batches made
}

// Under the lock: counts one idle thread out; true when one was there to wake.
bool take_idle(SendThreads& s) {
    if (s.idle == 0) return false;
    --s.idle;
    ++s.awake;
    return true;
}

// Queues the messages on the slot and starts its write. A message for a client
// that has gone (the slot closed or serves another client now) is dropped.
// handed_at, taken_at: the counter when the messages were handed over and taken (the Test echoes' stages).
void queue_and_write(CommServerConnection* slot, std::vector<Handed>& messages, LONGLONG handed_at,
                     LONGLONG taken_at) {
    for (const Handed& m : messages) {
        // The slot counts the message from its hand-over until its write ends or it is dropped.
        if (m.generation != slot->current_generation()) {
            slot->hold(-static_cast<LONG>(m.size));
            free_send_block(m.data);
            continue;
        }
        if (send_handoff_hook) send_handoff_hook(slot);
        // The slot may serve another client by now: Enqueue compares the tenure under its lock.
        // Held to the slot's limit when it was handed over: a limit that shrank since does not refuse it.
        const CommConnection::EnqueueResult queued =
            slot->Enqueue(send_buffer(m.data, m.size, m.generation), false, true);
        if (queued != CommConnection::ENQUEUE_QUEUED) slot->hold(-static_cast<LONG>(m.size));
        if (queued == CommConnection::ENQUEUE_OVER_LIMIT) {
            platform::CriticalSectionLock hold(state().lock);
            state().over_limit.push_back(slot->connection_index);  // the trace is the main thread's
        }
    }
    if (!slot->state_lock_present) return;
    EnterCriticalSection(&slot->state_lock);
    if (slot->current_state() == CONNECTION_CONNECTED) {
        slot->echo_handed = handed_at, slot->echo_taken = taken_at;
        slot->SendNext(false);
        slot->echo_handed = slot->echo_taken = 0;
    }
    LeaveCriticalSection(&slot->state_lock);
}

// Under the lock: the next slot a thread takes, or null. The light thread takes light slots only; the others
// take whichever slot, light or not, was taken longest ago (light first among those taken alike). Taken
// whenever no light slot waited, the others waited as long as light slots kept coming: with more clients
// than writes a frame allows that is for ever, and a light slot that waited long enough to gather more than a
// light hand-over's bytes was no longer light, and waited on while it grew.
CommServerConnection* take_ready(SendThreads& s, bool light_only) {
    if (light_only || s.ready.empty()) return s.light.empty() ? nullptr : s.light.pop();
    if (s.light.empty() || s.ready.waited_longer(s.light)) return s.ready.pop();
    return s.light.pop();
}

// Under the lock: one wait of a send thread on its condition, with the bound or not; waiting_bounded counts
// the threads of its kind that wait with the bound, for the wakers to read. False when the wait ran out.
bool wait_turn(SendThreads& s, CONDITION_VARIABLE& wake, bool bounded, int& waiting_bounded) {
    waiting_bounded += bounded;
    const BOOL woken = SleepConditionVariableCS(&wake, s.lock.native(), bounded ? kSendThreadWaitMostMs : INFINITE);
    const bool ran_out = !woken && GetLastError() == ERROR_TIMEOUT;
    waiting_bounded -= bounded;
    ++s.turns;
    return !ran_out;
}

DWORD send_loop(void* light_thread) {
    SendThreads& s = state();
    const bool light_only = light_thread != nullptr;
    std::vector<Handed> messages;
    std::vector<StagedMessage> dropped;
    // Its bounded waits in a row that ended with nothing to do; one that never worked waits until it is woken.
    int idle_waits = kSendThreadIdleWaits;
    platform::CriticalSectionLock hold(s.lock);
    for (;;) {
        CommServerConnection* slot = take_ready(s, light_only);
        if (!slot && light_only) {
            if (s.stopping) return 0;
            s.light_waiting = true;
            const bool bounded = idle_waits < kSendThreadIdleWaits;
            if (!wait_turn(s, s.light_wake, bounded, s.light_bounded) && bounded && s.light.empty()) ++idle_waits;
            s.light_waiting = false;
            continue;
        }
        if (!slot) {
            if (s.stopping) return 0;
            ++s.idle, --s.awake;
            while (s.wakes == 0) {
                const bool bounded = idle_waits < kSendThreadIdleWaits;
                if (!wait_turn(s, s.wake, bounded, s.bounded) && bounded && s.wakes == 0) ++idle_waits;
            }
            --s.wakes;  // the waker counted this thread awake again
            continue;
        }
        idle_waits = 0;
        // More slots wait: one more thread joins. The threads wake one another: the main thread wakes one at most.
        // The light thread wakes them too: a frame's batch handed to it while it waited (every slot light) would
        // otherwise be written by it alone, at the rate of one thread's socket calls, while the others slept.
        const bool wake_one = !(s.ready.empty() && s.light.empty()) && take_idle(s);
        if (wake_one) ++s.wakes;
        SlotWork& work = slot->handed;
        work.taken = ++s.takes;
        messages.swap(work.messages);
        take_run_locked(s, work, messages, dropped);
        work.bytes = 0;  // Enqueue counts them in the slot's queue now
        const LONGLONG handed_at = work.handed_at;
        work.handed_at = 0;
        s.lock.leave();
        // Out of the lock, which the main thread's hand-over takes: the clock (a system call under Wine),
        // the wake-up (the woken thread takes the lock next) and the free.
        const LONGLONG taken_at = handed_at ? counter_now() : 0;
        if (handed_at) write_stats_waited(taken_at - handed_at);
        if (wake_one) WakeConditionVariable(&s.wake);
        std::vector<StagedMessage>().swap(dropped);
        queue_and_write(slot, messages, handed_at, taken_at);
        s.lock.enter();
        s.pending -= long(messages.size());
        messages.clear();
        if (!work.messages.empty() || work.run) {
            // More came meanwhile: they follow, by this or another thread.
            if (work.bytes <= kLightHandOverBytes) {
                s.light.push(slot, work.taken);
            } else {
                s.ready.push(slot, work.taken);
                if (light_only && s.awake == 0 && take_idle(s)) ++s.wakes, WakeConditionVariable(&s.wake);
            }
            continue;
        }
        work.listed = false;
        s.lock.leave();
        slot->release_io();
        s.lock.enter();
    }
}

// A fault here is reported as one on the main thread would be (and then ends the process).
DWORD WINAPI send_thread(void* light_only) { return platform::call_service_guarded(send_loop, light_only); }


// Under the lock.
void start_locked(SendThreads& s) {
    if (s.running) return;
    s.running = true;
    s.awake = kSendThreads - 1;  // the light thread is not counted: it waits on its own
    // Kept off the main thread's processor: a thread the main thread woke was put there whenever the others
    // were busy, and took it from the frame at once, and each thread it woke in turn took it too (tens of
    // microseconds of a frame for one hand-over).
    const DWORD_PTR processors = platform::service_thread_processors();
    for (int i = 0; i < kSendThreads; ++i) {
        s.threads[i] = CreateThread(nullptr, kSendThreadStack, send_thread, i == 0 ? &s : nullptr,
                                    STACK_SIZE_PARAM_IS_A_RESERVATION | CREATE_SUSPENDED, nullptr);
        if (!s.threads[i]) continue;
        if (processors) SetThreadAffinityMask(s.threads[i], processors);
        ResumeThread(s.threads[i]);
    }
}

// Under the lock: the slot's entry, made ready when it is new; bytes: what it is about to be handed
// (light or not); now: the clock as the hand-over began (one reading a batch). No thread is woken here:
// wake_locked does that once for what was made ready.
APPFRAME_HOT_PATH
SlotWork& entry_locked(SendThreads& s, CommServerConnection* slot, unsigned long long bytes, LONGLONG now) {
    start_locked(s);
    SlotWork& work = slot->handed;
    if (!work.handed_at) work.handed_at = now;
    if (!work.listed) {
        work.listed = true;
        slot->add_io_ref();  // the slot outlives its handed-off messages
        if (bytes <= kLightHandOverBytes)
            s.light.push(slot, work.taken);
        else
            s.ready.push(slot, work.taken);
    }
    return work;
}

// The thread a waker wakes, chosen under the lock and woken out of it.
enum class Wake { none, light, one };

// Under the lock, once slots were made ready: at most one thread is woken (the light thread when light slots
// wait for it, else one of the others when none is awake), counted as woken here. The threads wake one another
// as they take slots: every wake-up is a system call, which the main thread would pay once a thread.
Wake wake_locked(SendThreads& s) {
    if (!s.light.empty() && s.light_waiting) {
        s.light_waiting = false;
        return Wake::light;
    }
    if ((!s.light.empty() || !s.ready.empty()) && s.awake == 0 && take_idle(s)) {
        ++s.wakes;
        return Wake::one;
    }
    return Wake::none;
}

// Under the lock, with what wake_locked chose: whether a thread of that kind waits with the bound, which ends
// its wait in time should the wake-up be owed and never made.
bool can_owe_locked(const SendThreads& s, Wake which) {
    if (which == Wake::light) return s.light_bounded > 0;
    return which == Wake::one && s.bounded > 0;
}

// Out of the lock: a thread woken while the waker holds it would wait on it at once, and the waker's leaving
// the lock would then wake it a second time.
void wake(SendThreads& s, Wake which) {
    if (which != Wake::none && send_wake_hook) send_wake_hook();
    if (which == Wake::light) WakeConditionVariable(&s.light_wake);
    if (which == Wake::one) WakeConditionVariable(&s.wake);
}

// The main thread's, no lock. Waking a thread that sleeps costs the waker tens of microseconds (the wake of
// another processor, measured at 20 to 40 us on these machines), which a walk's hand-over paid at the end of
// every frame chain that found the threads asleep. While the host says when its main thread goes idle, that
// hand-over's wake-up is owed until then (a turn of the loop later), or until the next walk, post or start
// of writes on the main thread, whichever is first; a thread's wait ends within kSendThreadWaitMostMs anyway.
bool g_idle_told = false;
Wake g_owed[2] = {Wake::none, Wake::none};  // the light thread's, another's
DWORD g_owed_by = 0;                         // the thread that owes them

// The main thread's hand-over never waits for the lock: a send thread that holds it may have been held back
// by the machine for milliseconds. One that finds it taken leaves the walk's messages staged (each slot's
// chain as gathered: what the next walks gather for it follows) for the next hand-over, post or start of
// writes, or the main thread's idle step; the next hand-over of a walk that finds it taken again waits, so
// that nothing is left for more than one more walk.
bool g_deferred = false;
long g_deferrals = 0;  // tests
// Under the lock, outside a gathering: what a hand-over left staged goes first.
void hand_over_deferred_locked(SendThreads& s, LONGLONG now, std::vector<StagedMessage>& dropped);

// Main thread: the lock, tried a few times when may_wait is false (false: not taken).
bool enter_main(SendThreads& s, bool may_wait) {
    if (may_wait) {
        s.lock.enter();
        return true;
    }
    for (int tries = 0; tries < 64; ++tries) {
        if (TryEnterCriticalSection(s.lock.native())) return true;
        YieldProcessor();
    }
    return false;
}

void owe(Wake which) {
    g_owed[which == Wake::light ? 0 : 1] = which;
    g_owed_by = GetCurrentThreadId();
}

// Makes the wake-ups the calling thread owes.
void pay_owed() {
    if (g_owed[0] == Wake::none && g_owed[1] == Wake::none) return;
    if (GetCurrentThreadId() != g_owed_by) return;
    const Wake light = g_owed[0], other = g_owed[1];
    g_owed[0] = g_owed[1] = Wake::none;
    wake(state(), light);
    wake(state(), other);
}

}  // namespace

void send_threads_start() {
    SendThreads& s = state();
    platform::CriticalSectionLock hold(s.lock);
    start_locked(s);
}

bool send_threads_post(CommServerConnection* slot, void* data, DWORD size) {
    pay_owed();
    SendThreads& s = state();
    const DWORD generation = slot->current_generation();
    const LONGLONG now = counter_now();  // read outside the lock: a system call under Wine
    bool accepted = false;
    Wake which = Wake::none;
    std::vector<StagedMessage> dropped;
    {
        platform::CriticalSectionLock hold(s.lock);
        hand_over_deferred_locked(s, now, dropped);  // what was staged before it goes first
        SlotWork& work = entry_locked(s, slot, size, now);
        which = wake_locked(s);
        // A client that reads nothing must not make the main thread's messages pile up here either.
        const LONG held = slot->held_bytes;
        if (static_cast<unsigned long long>(held > 0 ? held : 0) + size <= send_slot_limit()) {
            take_run_locked(s, work, work.messages, dropped);  // the walk's before it
            work.messages.push_back({data, size, generation});
            work.bytes += size;
            ++s.pending;
            if (held <= 0) work.hold_began_tick = tick_never_zero();
            slot->hold(static_cast<LONG>(size));
            accepted = true;
        }
    }
    wake(s, which);
    if (accepted) return true;
    free_send_block(data);
    slot->CloseOverSendLimit(generation);
    return false;
}

void send_threads_start_writes(CommServerConnection* const* slots, size_t count) {
    pay_owed();
    SendThreads& s = state();
    const LONGLONG now = counter_now();
    Wake which = Wake::none;
    std::vector<StagedMessage> dropped;
    {
        platform::CriticalSectionLock hold(s.lock);
        hand_over_deferred_locked(s, now, dropped);
        for (size_t i = 0; i < count; ++i) {
            const LONG held = slots[i]->held_bytes;  // what waits in its queue, and in flight
            entry_locked(s, slots[i], static_cast<unsigned long long>(held > 0 ? held : 0), now);
        }
        which = wake_locked(s);
    }
    wake(s, which);
}

namespace {

// The main thread's: no lock.
int g_gather_depth = 0;
// The slots a gathering took messages for, in the order it first took one for each.
std::vector<CommServerConnection*> g_staged;
// The walk's messages in the order sent; a new one once a hand-over left runs in it.
SendBatch* g_batch = nullptr;
// Batches handed over. A batch's slots reach the threads from a place that moves one back each batch:
// in the walk's order the slot walked last would be written last every frame. So each slot comes one
// place later each frame (its gap grows by one write at most) and, from the last place, first.
size_t g_batches = 0;

// How a hand-over takes the lock: at once or waiting (wait); a walk's end, which leaves its messages staged
// when the lock is taken unless the last one did so too (walk); only at once, leaving them as they are (try).
enum class HandOver { wait, walk, try_only };
// Hands the gathering over; owe_wake: the wake-up it needs is owed (a walk's end, see pay_owed).
void hand_over(bool owe_wake, HandOver how);

}  // namespace

APPFRAME_HOT_PATH void send_threads_gathering(bool gather) {
    if (gather) {
        if (g_gather_depth++ == 0) pay_owed();
        return;
    }
    if (g_gather_depth > 0 && --g_gather_depth == 0) hand_over(g_idle_told, HandOver::walk);
}

void send_threads_main_idle() {
    g_idle_told = true;
    send_threads_hand_over_left();
    pay_owed();
}

void send_threads_hand_over_left() {
    if (g_deferred && g_gather_depth == 0) hand_over(false, HandOver::try_only);
}

APPFRAME_HOT_PATH bool send_threads_gathering() { return g_gather_depth > 0; }

APPFRAME_HOT_PATH LONG send_threads_staged_bytes(const CommServerConnection* slot) { return slot->handed.unsettled; }

APPFRAME_HOT_PATH bool send_threads_gather_admits(CommServerConnection* slot, DWORD size) {
    // Held to the slot's limit here, as a post is: the walk's later answers see what it gathered. What the
    // slot held when the walk first came to it is read once: only the main thread adds to it, so it is no less.
    HandedWork& work = slot->handed;
    if (work.staged_count == 0) {
        const LONG held = slot->held_bytes;
        work.held_seen = held > 0 ? held : 0;
    }
    return static_cast<unsigned long long>(work.held_seen) + work.staged_bytes + size <= send_slot_limit();
}

APPFRAME_HOT_PATH void send_threads_gather(CommServerConnection* slot, void* data, DWORD size) {
    HandedWork& work = slot->handed;
    if (!g_batch) g_batch = new SendBatch();
    std::vector<StagedMessage>& batch = g_batch->messages;
    const uint32_t at = static_cast<uint32_t>(batch.size());
    batch.push_back({data, size, slot->current_generation(), 0});
    if (work.staged_count == 0) {
        g_staged.push_back(slot);
        work.staged_head = at;
        if (work.held_seen <= 0) work.hold_began_tick = tick_never_zero();  // on the main thread's line
    } else {
        batch[work.staged_tail].next = at;
    }
    work.staged_tail = at;
    ++work.staged_count;
    work.staged_bytes += size;
    work.unsettled += static_cast<LONG>(size);
}

void send_threads_settle() {
    for (CommServerConnection* slot : g_staged) {
        HandedWork& work = slot->handed;
        if (work.unsettled != 0) InterlockedExchangeAdd(&slot->held_bytes, work.unsettled);
        work.unsettled = 0;
    }
}

APPFRAME_HOT_PATH void send_threads_hand_over() { hand_over(false, HandOver::walk); }

namespace {

// Under the lock, the main thread's: what the gathering staged goes to the threads, each slot's messages
// after what the threads still hold for it, in the order sent.
APPFRAME_HOT_PATH void hand_over_locked(SendThreads& s, LONGLONG now, std::vector<StagedMessage>& dropped) {
    SendBatch* batch = g_batch;
    const size_t count = g_staged.size(), first = (count - ++g_batches % count) % count;
    // One pass over the batch's slots: at 64 clients they are cold each frame, and a pass costs what
    // they miss in the cache.
    for (size_t i = 0; i < count; ++i) {
        CommServerConnection* slot = g_staged[(first + i) % count];
        HandedWork& work = slot->handed;
        // Its bytes are its own before a thread can take any of them (under the lock, as the threads take).
        if (work.unsettled != 0) InterlockedExchangeAdd(&slot->held_bytes, work.unsettled);
        work.unsettled = 0;
        entry_locked(s, slot, work.staged_bytes, now);
        // After what the threads still hold for it, in the order sent: as a run of the batch when they hold
        // nothing (a frame's usual case), else copied behind what they hold.
        s.pending += long(work.staged_count);
        work.bytes += work.staged_bytes;
        if (work.messages.empty() && !work.run) {
            work.run = batch;
            work.run_head = work.staged_head;
            work.run_count = work.staged_count;
            ++batch->runs;
        } else {
            take_run_locked(s, work, work.messages, dropped);
            append_run(work.messages, *batch, work.staged_head, work.staged_count);
        }
        work.staged_count = 0;
        work.staged_bytes = 0;
    }
    if (batch->runs > 0) {
        // The threads read it until they have taken every run: the next walk writes another.
        if (s.spare_batches.empty()) {
            g_batch = nullptr;
        } else {
            g_batch = s.spare_batches.back();
            s.spare_batches.pop_back();
        }
    }
    if (g_batch == batch) batch->messages.clear();
    g_staged.clear();
    g_deferred = false;
}

void hand_over_deferred_locked(SendThreads& s, LONGLONG now, std::vector<StagedMessage>& dropped) {
    if (g_deferred && g_gather_depth == 0 && !g_staged.empty()) hand_over_locked(s, now, dropped);
}

APPFRAME_HOT_PATH void hand_over(bool owe_wake, HandOver how) {
    pay_owed();
    transport_gather_release();
    if (g_staged.empty()) return;
    SendThreads& s = state();
    const LONGLONG now = counter_now();
    const bool may_wait = how == HandOver::wait || (how == HandOver::walk && g_deferred);
    if (!enter_main(s, may_wait)) {
        if (how == HandOver::walk) g_deferred = true;
        ++g_deferrals;
        return;
    }
    std::vector<StagedMessage> dropped;
    hand_over_locked(s, now, dropped);
    const Wake which = wake_locked(s);
    owe_wake = owe_wake && can_owe_locked(s, which);
    s.lock.leave();
    if (owe_wake)
        owe(which);
    else
        wake(s, which);
}

}  // namespace

bool send_threads_holding(CommServerConnection* slot) {
    if (slot->handed.staged_count > 0) return true;  // staged by a hand-over that found the lock taken
    SendThreads& s = state();
    platform::CriticalSectionLock hold(s.lock);
    return slot->handed.listed;
}

void send_threads_stop() {
    hand_over(false, HandOver::wait);  // what a walk gathered, should the transport stop within one (its slots go next)
    reply_pools_wait_closed();  // no pool's close outlives the library's code
    g_idle_told = false;       // a host that serves again says so again
    SendThreads& s = state();
    {
        platform::CriticalSectionLock hold(s.lock);
        if (!s.running) return;
        s.stopping = true;  // the threads end once nothing is left
        s.wakes += kSendThreads;
        WakeAllConditionVariable(&s.wake);
        WakeAllConditionVariable(&s.light_wake);
    }
    // Bounded: a thread held in a write by a client that does not read must not hold the shut-down. One that
    // has not ended by then keeps its handle and the state it uses (which lives as long as the library).
    const DWORD waited = WaitForMultipleObjects(kSendThreads, s.threads, TRUE, kSendThreadsStopWaitMs);
    if (waited == WAIT_TIMEOUT) return;
    for (HANDLE& thread : s.threads) CloseHandle(thread), thread = nullptr;
    platform::CriticalSectionLock hold(s.lock);
    s.running = false;
    s.idle = s.awake = s.wakes = 0;
    s.stopping = false;
}

void send_threads_trace_over_limits() {
    std::vector<int> closed;
    {
        platform::CriticalSectionLock hold(state().lock);
        closed.swap(state().over_limit);
    }
    for (int index : closed) CommServer_TraceOverLimit(index);
}

long send_threads_turns() {
    SendThreads& s = state();
    platform::CriticalSectionLock hold(s.lock);
    return s.turns;
}

long send_threads_deferrals() { return g_deferrals; }

void send_threads_lock_for_test(bool take) {
    if (take)
        state().lock.enter();
    else
        state().lock.leave();
}

long send_threads_pending() {
    SendThreads& s = state();
    platform::CriticalSectionLock hold(s.lock);
    return s.pending;
}

}  // namespace velalink
