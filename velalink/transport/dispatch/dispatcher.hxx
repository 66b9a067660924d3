// The request dispatcher: every message a client sends is given to
// dispatch_request on the main thread. It finds the client's session, checks
// the protocol version, maps the request id onto the variant of the client's
// protocol, checks the size and hands the message to the request's unpacker.
//
// The server registers how sessions are found (dispatch_sessions_set); a
// connection without a session can only send Open.
#pragma once

#include <cstdint>

#include "velalink/transport/unpack/request_table.hxx"

namespace velalink {

struct DispatchSessions {
    // The session registered for the connection, or null.
    ClientSession* (*find_client)(uint32_t connection_index);
    // The protocol version that Open recorded for the session.
    uint32_t (*protocol_version)(const ClientSession* session);
    // The Open request of a connection without a session, called as (connection index, null, message, 0).
    RequestHandler open;
};
// Installs the server's functions (copied); null removes them.
void dispatch_sessions_set(const DispatchSessions* sessions);

// Decodes and routes one message of size bytes (its own size word, at least 16).
// The message is read only during the call.
void dispatch_request(int32_t connection_index, const void* message, uint32_t size);

// True when size fits; otherwise exception 2 (index 0) to the connection with the current send id.
bool check_size_exact(uint32_t request_id, int32_t connection_index, uint32_t size, uint32_t expected);
bool check_size_range(uint32_t request_id, int32_t connection_index, uint32_t size, uint32_t minimum, uint32_t extra);

}  // namespace velalink
