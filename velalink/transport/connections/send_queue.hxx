// The first-in first-out list of messages waiting to be written to one
// connection. It has no lock: the connection's send lock guards it.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include "velalink/transport/connections/message_buffer.hxx"

namespace velalink {

class SendQueue {
public:
    SendQueue() = default;
    SendQueue(const SendQueue&) = delete;
    SendQueue& operator=(const SendQueue&) = delete;
    ~SendQueue() { clear(); }

    // Appends a node holding its own reference to the message.
    void push(const IntrusiveRef<MessageBuffer>& message);
    // Puts a message back at the head (a write that could not take it).
    void push_front(const IntrusiveRef<MessageBuffer>& message);
    // The first message (empty when there is none); its node is freed.
    IntrusiveRef<MessageBuffer> pop();
    void clear();
    DWORD count() const { return count_; }

private:
    struct Node {
        IntrusiveRef<MessageBuffer> message;
        Node* next;
        // Kept for reuse as the messages are (block_free_list.hxx).
        static void* operator new(size_t size);
        static void operator delete(void* block, size_t size);
    };
    Node* first_ = nullptr;
    Node* last_ = nullptr;
    DWORD count_ = 0;
};

}  // namespace velalink
