// The send helpers and the dispatch context that every request service uses.
//
// Messages leave through the transport's send function ("hand these bytes to
// connection N"), which the transport installs with dispatch_transport_set. The
// message is allocated through the memory manager and belongs to the transport
// from the call on: it frees it after the write, or at once when the connection
// no longer exists. Main thread only.
#pragma once

#include <windows.h>

#include <cstdint>

#include "velalink/transport/dispatch/wire.hxx"

namespace velalink {

struct DispatchTransport {
    // Takes ownership of message (size bytes, from memory_alloc) and sends it to the connection.
    void (*send_message)(int32_t connection_index, void* message, uint32_t size);
    // The performance-counter value the hand-over took when the message being dispatched arrived.
    int64_t (*current_receive_time)();
    // Whether the connection's client holds more unread bytes than its share (null: never).
    bool (*over_share)(int32_t connection_index);
    // Takes ownership of a message built in a send block (reply_pool.hxx); null: it is copied
    // into a block of the memory manager for send_message.
    void (*send_block)(int32_t connection_index, void* block, uint32_t size);
};
// Installs the transport's functions; null removes them. Without a transport a
// message given to send is freed unsent.
void dispatch_transport_set(const DispatchTransport* transport);

// Fills the size and the version word 21 into the first two words of message,
// whose reply id and body the caller wrote from byte 8 on, and sends it.
void send_reply(int32_t connection_index, void* message, uint32_t size);
// The same for a reply built in a send block (reply_block_take), which the transport then owns.
void send_reply_block(int32_t connection_index, void* block, uint32_t size);
// Sends an ExceptionReply of the four values; traced at level ERROR.
void send_exception(int32_t connection_index, uint32_t code, uint32_t send_id, uint32_t index);
// The exception goes to the client whose message is being (or was last) dispatched.
void report_exception(uint32_t code, uint32_t index);

// The connection index and send id of the message being, or last, dispatched.
int32_t current_client_index();
uint32_t current_send_id();
// Set by the dispatcher at the start of every message; never cleared.
void dispatch_context_set(int32_t connection_index, uint32_t send_id);
// Messages dispatched so far (wrapping): anything a client does to an object comes after a change of it.
uint32_t dispatch_serial();

// The receive time of the message being dispatched, 0 without a transport.
int64_t current_receive_time();

// Hands an allocated message to the transport (or frees it when there is none).
void send_to_transport(int32_t connection_index, void* message, uint32_t size);
// Whether periodic answers for the connection wait: its client has more unread
// than its share of what the transport holds. Not built, they cost nothing until it reads.
bool answers_wait(int32_t connection_index);

}  // namespace velalink
