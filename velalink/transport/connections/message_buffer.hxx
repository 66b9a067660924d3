// Messages in transit: an outgoing MessageBuffer, and the ReceivedMessage that
// carries one complete client message to the main thread. The data block is a
// block of the memory manager that the buffer frees unless a write or a
// receiver took it over.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include "velalink/transport/connections/intrusive_ref.hxx"

namespace velalink {

class CommConnection;

class MessageBuffer : public RefCounted {
public:
    MessageBuffer(void* data, DWORD size, DWORD generation) : data(data), size(size), generation(generation) {}
    ~MessageBuffer() override;
    // Hands the block to the caller; the buffer then holds none.
    void* take_data();

    void* data;
    DWORD size;
    DWORD generation;  // of the target (or source) connection when queued
    DWORD reserved = 0;
};

class ReceivedMessage : public MessageBuffer {
public:
    ReceivedMessage(void* data, DWORD size, DWORD generation, CommConnection* connection, int connection_index)
        : MessageBuffer(data, size, generation), connection(connection), connection_index(connection_index) {}

    CommConnection* connection;  // not a counted reference
    int connection_index;
    LONGLONG receive_time = 0;  // performance counter at arrival, Test requests only
    bool from_read = false;     // cut from the connection's reads: counted as waiting until dispatched
};

// Frees a block of the memory manager (null is allowed).
void free_message_block(void* block);
// A block of the memory manager that may fail (null) instead of ending the process.
void* alloc_message_block(DWORD size);

}  // namespace velalink
