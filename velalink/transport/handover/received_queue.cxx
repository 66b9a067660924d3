#include "velalink/transport/handover/received_queue.hxx"

#include <cstring>

#include "appframe/application.h"
#include "platform/threads/main_turn.hxx"
#include "velalink/transport/connections/comm_connection.hxx"
#include "velalink/transport/endpoints/comm_server.hxx"
#include "velalink/transport/handover/longest_work.hxx"
#include "velalink/transport/handover/session_queues.hxx"
#include "velalink/transport/handover/transport_window.hxx"

namespace velalink {

namespace {
CommServerDispatcher g_dispatcher = nullptr;
LONGLONG g_current_receive_time = 0;

DWORD word_at(const void* data, DWORD offset) {
    DWORD value;
    std::memcpy(&value, static_cast<const BYTE*>(data) + offset, 4);
    return value;
}
}  // namespace

bool ReceivedMessageQueue::push(const IntrusiveRef<ReceivedMessage>& message) {
    Node* node = new Node{message, nullptr};
    platform::CriticalSectionLock hold(lock_);
    const bool was_empty = first_ == nullptr;
    if (last_)
        last_->next = node;
    else
        first_ = node;
    last_ = node;
    ++count_;
    return was_empty;
}

IntrusiveRef<ReceivedMessage> ReceivedMessageQueue::take() {
    Node* node;
    {
        platform::CriticalSectionLock hold(lock_);
        node = first_;
        if (!node) return {};
        first_ = node->next;
        if (!first_) last_ = nullptr;
        --count_;
    }
    IntrusiveRef<ReceivedMessage> message = std::move(node->message);
    delete node;
    return message;
}

bool ReceivedMessageQueue::empty() {
    platform::CriticalSectionLock hold(lock_);
    return first_ == nullptr;
}

DWORD ReceivedMessageQueue::count() {
    platform::CriticalSectionLock hold(lock_);
    return count_;
}

void ReceivedMessageQueue::clear() {
    while (take()) {
    }
}

ReceivedMessageQueue& normal_queue() {
    static ReceivedMessageQueue queue;
    return queue;
}

ReceivedMessageQueue& urgent_queue() {
    static ReceivedMessageQueue queue;
    return queue;
}

}  // namespace velalink

using namespace velalink;

void CommServer_QueueReceived(const IntrusiveRef<ReceivedMessage>& message) {
    if (message->size >= 16) {
        const DWORD id = word_at(message->data, 8);
        if (id == kRequestTest) {
            LARGE_INTEGER now;
            QueryPerformanceCounter(&now);
            message->receive_time = now.QuadPart;
        } else if (id == kRequestNotificationGroup && message->size == kUrgentRequestSize) {
            if (CommServer_GetWindow()) {
                urgent_queue().push(message);
                CommServer_WakeUrgent();
                return;
            }
        }
    }
    // At most one wake-up waits for the main thread: the drain it asks for takes
    // whatever was pushed meanwhile. Each event is a posted window message, a
    // wineserver round trip and a main-loop turn.
    normal_queue().push(message);
    CommServer_WakeMainThread();
}

static bool dispatch_taken(const IntrusiveRef<ReceivedMessage>& message) {
    // No longer waiting: the slot may read on (dispatched or dropped alike).
    if (message->counted_waiting) CommServer_ReceivedTaken(message->connection_index, message->generation, message->size);
    g_current_receive_time = message->receive_time;
    if (message->size == 0 || !message->data) return true;
    const DWORD size_word = message->size >= 4 ? word_at(message->data, 0) : 0;
    // An injected block may be shorter than its size word claims.
    // A message goes to its own client's session: while the slot serves it, or after it closed until the
    // re-arm (its session ends after what it sent); never to the slot's next client.
    if (message->size >= 4 && size_word >= 16 && size_word <= message->size && g_dispatcher &&
        CommServer_TenureLasts(message->connection_index, message->generation)) {
        TimedWork timed("request", size_word >= 12 ? word_at(message->data, 8) : 0, WorkNumber::Hex);
        g_dispatcher(message->connection_index, static_cast<const BYTE*>(message->data), size_word);
    }
    return true;
}

namespace {
// Moves what the I/O threads queued into the slots' own queues.
void take_arrived() {
    SessionQueues& slots = session_queues();
    while (!normal_queue().looks_empty()) {
        IntrusiveRef<ReceivedMessage> message = normal_queue().take();
        if (!message) break;
        slots.add(std::move(message));
    }
}

LONGLONG counter_now() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

// The time of the dispatches under way spent in dispatches nested in them (a handler that waits takes more).
LONGLONG g_nested_ticks = 0;

// Dispatches the next message of the slots' queues, charged to its slot (from *now, the counter when it
// was taken, to the counter after it, left in *now); false when none may go (shared: within the shares).
// A handler that waits and meanwhile dispatches more is charged its own time only: each nested message is
// charged to its own slot.
bool dispatch_next(LONGLONG* now, bool shared) {
    take_arrived();
    IntrusiveRef<ReceivedMessage> message = session_queues().next(*now, shared);
    if (!message) return false;
    const LONGLONG began = *now;
    NestedTime nested(g_nested_ticks);
    dispatch_taken(message);
    *now = counter_now();
    session_queues().charge(message->connection_index, nested.own(*now - began));
    return true;
}

// The urgent queue in the order it came; a held client's messages wait with its others.
void drain_urgent(ReceivedMessageQueue& queue, const LONGLONG end_after) {
    const LONGLONG started = counter_now();
    while (IntrusiveRef<ReceivedMessage> message = queue.take()) {
        if (session_queues().held(message->connection_index, message->generation)) {
            session_queues().add(std::move(message));
            continue;
        }
        dispatch_taken(message);
        const LONGLONG now = counter_now();
        if (now - started >= end_after || platform::main_turn_spent(now)) break;
    }
}
}  // namespace

bool CommServer_DrainQueue(ReceivedMessageQueue& queue) {
    // The replies of the batch leave together, one write per connection; a long
    // drain lets them go about once a millisecond, so that a client that reads
    // what it asked for sees it while the drain goes on, and it ends after a
    // while so that the main thread sees its other messages and frames: after
    // kDrainBudgetMs, or once the main loop's turn has spent its budget on
    // messages, whichever comes first, looked at after every message. Each
    // client's messages wait in a queue of their own, served fairly, within its
    // share of the frame interval and all clients' total share.
    CommServer_HoldSends(true);
    const LONGLONG frequency = platform::performance_counter_frequency();
    const LONGLONG flush_after = frequency * kDrainFlushMs / 1000;
    const LONGLONG end_after = frequency * kDrainBudgetMs / 1000;
    const bool normal = &queue == &normal_queue();
    if (!normal) {
        drain_urgent(queue, end_after);
        CommServer_HoldSends(false);
        return !queue.empty();
    }
    const LONGLONG started = counter_now();
    LONGLONG flushed = started, now = started;
    while (dispatch_next(&now, true)) {
        if (now - started >= end_after || platform::main_turn_spent(now)) break;
        if (now - flushed < flush_after) continue;
        CommServer_FlushSends();
        flushed = now = counter_now();  // the writes' hand-over is no client's message
    }
    CommServer_HoldSends(false);
    // What spent its share waits for the next interval, which wakes the main thread for it.
    if (LONGLONG in_us = 0; session_queues().waiting_for_shares(now, &in_us)) CommServer_WakeForShares(in_us);
    return !queue.empty() || session_queues().ready();
}

bool CommServer_DispatchOne() {
    // A handler that waits (the synchronous block) waits for answers to what it sent: nothing stays held,
    // and its client's answers are taken whatever the shares say (the main thread is held by the wait).
    CommServer_FlushSends();
    LONGLONG now = counter_now();
    if (!dispatch_next(&now, false)) return false;
    CommServer_FlushSends();
    return true;
}

void CommServer_SetDispatcher(CommServerDispatcher dispatcher) { g_dispatcher = dispatcher; }

LONGLONG CommServer_CurrentReceiveTime() { return g_current_receive_time; }

void CommServer_HoldMessages(int connection_index, DWORD generation) {
    session_queues().hold(connection_index, generation);
}

void CommServer_ReleaseMessages(int connection_index) {
    session_queues().release(connection_index);
    if (session_queues().ready()) CommServer_WakeMainThread();
}

bool CommServer_TakenWaiting() { return session_queues().ready(); }
