// Facility lists and subscriptions: a client asks the facilities module for the
// whole list of a facility kind, or subscribes to a kind to receive the
// facilities the module adds later. Lists go out in parts that each stay below
// the size of one message.
#pragma once

#include <cstdint>

#include "velalink/transport/unpack/session_methods.hxx"

namespace velalink::facilities {

// Sets the three facility methods.
void fill(SessionMethods& methods);
// Ends the client's subscriptions, in kind order.
void session_ended(int32_t client_number);

// Packs count module records of a kind into list messages for RequestID and
// sends them to the connection (one empty message when count is 0).
void send_facility_list(int32_t connection_index, uint32_t kind, const void* records, uint32_t count,
                        uint32_t request_id);

}  // namespace velalink::facilities
