#include "velalink/transport/handover/received_queue.hxx"

#include <cstring>
#include <deque>
#include <map>

#include "appframe/application.h"
#include "platform/threads/main_turn.hxx"
#include "velalink/transport/connections/comm_connection.hxx"
#include "velalink/transport/endpoints/comm_server.hxx"
#include "velalink/transport/handover/longest_work.hxx"
#include "velalink/transport/handover/transport_window.hxx"

namespace velalink {

namespace {
CommServerDispatcher g_dispatcher = nullptr;
LONGLONG g_current_receive_time = 0;

// Connections whose messages wait (main thread): what came while held, in order.
struct Held {
    DWORD generation;
    std::deque<IntrusiveRef<ReceivedMessage>> messages;
};
std::map<int, Held> g_held;
// Messages of ended holds, dispatched before the normal queue's.
std::deque<IntrusiveRef<ReceivedMessage>> g_released;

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
    if (message->from_read) CommServer_ReceivedTaken(message->connection_index, message->generation, message->size);
    g_current_receive_time = message->receive_time;
    if (message->size == 0 || !message->data) return true;
    const DWORD size_word = message->size >= 4 ? word_at(message->data, 0) : 0;
    // An injected block may be shorter than its size word claims.
    // Generation 0 is no client's: a closed slot has it, and no message may pass for it.
    if (message->size >= 4 && size_word >= 16 && size_word <= message->size && g_dispatcher &&
        message->generation != 0 && CommServer_ConnectionGeneration(message->connection_index) == message->generation) {
        TimedWork timed("request", size_word >= 12 ? word_at(message->data, 8) : 0, WorkNumber::Hex);
        g_dispatcher(message->connection_index, static_cast<const BYTE*>(message->data), size_word);
    }
    return true;
}

// The next message to dispatch from the queue: released ones first; a message of a held client is set aside.
static IntrusiveRef<ReceivedMessage> take_next(ReceivedMessageQueue& queue) {
    for (;;) {
        IntrusiveRef<ReceivedMessage> message;
        if (&queue == &normal_queue() && !g_released.empty()) {
            message = std::move(g_released.front());
            g_released.pop_front();
        } else {
            message = queue.take();
        }
        if (!message || g_held.empty()) return message;
        auto held = g_held.find(message->connection_index);
        if (held == g_held.end()) return message;
        if (held->second.generation != message->generation) {
            // The slot serves another client now: the hold was that client's.
            if (CommServer_ConnectionGeneration(message->connection_index) != held->second.generation) g_held.erase(held);
            return message;
        }
        held->second.messages.push_back(std::move(message));
    }
}

bool CommServer_DrainQueue(ReceivedMessageQueue& queue) {
    // The replies of the batch leave together, one write per connection; a long
    // drain lets them go about once a millisecond, so that a client that reads
    // what it asked for sees it while the drain goes on, and it ends after a
    // while so that the main thread sees its other messages and frames: after
    // kDrainBudgetMs, or once the main loop's turn has spent its budget on
    // messages, whichever comes first, looked at after every message.
    CommServer_HoldSends(true);
    LARGE_INTEGER frequency, started, flushed, now;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&started);
    flushed = started;
    const LONGLONG flush_after = frequency.QuadPart * kDrainFlushMs / 1000;
    const LONGLONG end_after = frequency.QuadPart * kDrainBudgetMs / 1000;
    for (;;) {
        IntrusiveRef<ReceivedMessage> message = take_next(queue);
        if (!message) break;
        dispatch_taken(message);
        QueryPerformanceCounter(&now);
        if (now.QuadPart - started.QuadPart >= end_after || platform::main_turn_spent(now.QuadPart)) break;
        if (now.QuadPart - flushed.QuadPart < flush_after) continue;
        CommServer_FlushSends();
        flushed = now;
    }
    CommServer_HoldSends(false);
    return !queue.empty() || (&queue == &normal_queue() && !g_released.empty());
}

bool CommServer_DispatchOne() {
    // A handler that waits (the synchronous block) waits for answers to what it sent: nothing stays held.
    CommServer_FlushSends();
    IntrusiveRef<ReceivedMessage> message = take_next(normal_queue());
    if (!message) return false;
    dispatch_taken(message);
    CommServer_FlushSends();
    return true;
}

void CommServer_SetDispatcher(CommServerDispatcher dispatcher) { g_dispatcher = dispatcher; }

LONGLONG CommServer_CurrentReceiveTime() { return g_current_receive_time; }

void CommServer_HoldMessages(int connection_index, DWORD generation) {
    auto [held, added] = g_held.try_emplace(connection_index, Held{generation, {}});
    if (!added && held->second.generation != generation) held->second = Held{generation, {}};
}

void CommServer_ReleaseMessages(int connection_index) {
    auto held = g_held.find(connection_index);
    if (held == g_held.end()) return;
    std::deque<IntrusiveRef<ReceivedMessage>> messages = std::move(held->second.messages);
    g_held.erase(held);
    if (messages.empty()) return;
    for (auto& message : messages) g_released.push_back(std::move(message));
    CommServer_WakeMainThread();
}

bool CommServer_ReleasedWaiting() { return !g_released.empty(); }
