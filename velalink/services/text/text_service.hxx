// The Text request and the simulator-message intercept, as a family of the
// request services.
#pragma once

#include "velalink/transport/unpack/session_methods.hxx"

namespace velalink::text {

void text_fill(SessionMethods& methods);  // also reads the settings: the server is starting
void text_session_ended(int32_t client_number);
void text_server_stopped();

void Text(ClientSession* session, uint32_t type, float seconds, uint32_t event_id, uint32_t length,
          unpack::DataArg data);

}  // namespace velalink::text
