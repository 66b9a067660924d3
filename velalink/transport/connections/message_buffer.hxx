// Messages in transit: an outgoing MessageBuffer, and the ReceivedMessage that
// carries one complete client message to the main thread. The data block is a
// block of the memory manager (or, for a message on its way out to a socket or
// pipe, of the transport's send heap) that the buffer frees unless a write or a
// receiver took it over.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <cstddef>

#include "velalink/transport/connections/intrusive_ref.hxx"

namespace velalink {

class CommConnection;

class MessageBuffer : public RefCounted {
public:
    MessageBuffer(void* data, DWORD size, DWORD generation) : data(data), size(size), generation(generation) {}
    ~MessageBuffer() override;
    // A message queued for a slot comes and goes with every answer: kept for reuse (block_free_list.hxx).
    static void* operator new(size_t size);
    static void operator delete(void* block, size_t size);
    // Hands the block to the caller; the buffer then holds none.
    void* take_data();

    void* data;
    DWORD size;
    DWORD generation;  // of the target (or source) connection when queued
    DWORD reserved = 0;
    bool send_block = false;  // data is a block of the send heap
};

class ReceivedMessage : public MessageBuffer {
public:
    ReceivedMessage(void* data, DWORD size, DWORD generation, CommConnection* connection, int connection_index)
        : MessageBuffer(data, size, generation), connection(connection), connection_index(connection_index) {}

    CommConnection* connection;  // not a counted reference
    int connection_index;
    LONGLONG receive_time = 0;  // performance counter at arrival, Test requests only
    bool counted_waiting = false;  // counted in its connection's waiting bytes until dispatched
};

// Frees a block of the memory manager (null is allowed).
void free_message_block(void* block);
// A block of the memory manager that may fail (null) instead of ending the process.
void* alloc_message_block(DWORD size);

// Blocks of the transport's own heap, which holds only what waits to be written
// to sockets and pipes (the send queues, the send threads' hand-off, writes in
// flight): once a peak of slow readers has gone, its pages go back to the
// system, where in the memory manager's heap other blocks between them would
// keep them. Null when there is no memory.
void* alloc_send_block(DWORD size);
void free_send_block(void* block);
// A message whose data is a send block, for a send queue.
IntrusiveRef<MessageBuffer> send_buffer(void* block, DWORD size, DWORD generation);
// The send heap itself (null when it could not be made); its blocks are made in reply_pool.cxx.
HANDLE send_heap_handle();
// A new heap of the send heap's kind (low fragmentation); null without memory.
HANDLE make_send_heap();
// Gives the send heap's free pages back to the system (where the heap does not by itself), and the taker
// heap's (reply_pool.hxx) when called on the taker's thread.
void send_heap_compact();

}  // namespace velalink
