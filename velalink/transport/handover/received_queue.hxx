// The hand-over of received messages to the main thread.
//
// I/O threads put every complete message into the normal queue and raise
// application event 0x2002A; the main thread drains that queue (while
// processing is enabled) and hands each message whose connection still has
// the generation recorded at receipt to the installed dispatcher. A 28-byte
// notification-group request goes to the urgent queue instead, which the
// transport's hidden window drains at once.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include "platform/threads/critical_section.hxx"
#include "velalink/transport/connections/message_buffer.hxx"

namespace velalink {

constexpr DWORD kTransportEvent = 0x2002A;
constexpr DWORD kRequestTest = 0xF0000003;
constexpr DWORD kRequestNotificationGroup = 0xF000000B;
constexpr DWORD kUrgentRequestSize = 28;
// A drain looks at the clock after every message, lets held replies go once
// kDrainFlushMs has passed since they last went, and ends after kDrainBudgetMs
// (or when the main loop's turn has spent its own budget).
constexpr LONGLONG kDrainFlushMs = 1;
constexpr LONGLONG kDrainBudgetMs = 4;

class ReceivedMessageQueue {
public:
    ReceivedMessageQueue() = default;
    ReceivedMessageQueue(const ReceivedMessageQueue&) = delete;
    ~ReceivedMessageQueue() { clear(); }

    // True when the queue was empty before: the one push that needs a wake-up.
    bool push(const IntrusiveRef<ReceivedMessage>& message);
    // The first message, or an empty reference.
    IntrusiveRef<ReceivedMessage> take();
    bool empty();
    // Without the lock, for a thread that looks on every pass of a spin: a push it misses is seen at the next look.
    bool looks_empty() const { return *static_cast<Node* const volatile*>(&first_) == nullptr; }
    DWORD count();
    void clear();

private:
    struct Node {
        IntrusiveRef<ReceivedMessage> message;
        Node* next;
    };
    platform::CriticalSection lock_;
    Node* first_ = nullptr;
    Node* last_ = nullptr;
    DWORD count_ = 0;
};

ReceivedMessageQueue& normal_queue();
ReceivedMessageQueue& urgent_queue();

// The request dispatcher: (connection index, message, size word).
using CommServerDispatcher = void (*)(int connection_index, const BYTE* data, DWORD size);

}  // namespace velalink

// Any thread: queues one complete received message.
void CommServer_QueueReceived(const velalink::IntrusiveRef<velalink::ReceivedMessage>& message);
// Main thread: dispatches queued messages until the queue is empty or the drain's
// time is up; true when more wait (the caller asks again).
bool CommServer_DrainQueue(velalink::ReceivedMessageQueue& queue);
// Main thread: dispatches at most one message of the normal queue; true when one was taken.
bool CommServer_DispatchOne();
void CommServer_SetDispatcher(velalink::CommServerDispatcher dispatcher);
// The receive time of the message being dispatched (Test requests).
LONGLONG CommServer_CurrentReceiveTime();
