// The scenario family as the request services see it.
#pragma once

#include "velalink/transport/unpack/session_methods.hxx"

namespace velalink::scenario {

void scenario_fill(SessionMethods& methods);
void scenario_session_ended(int32_t client_number);
void scenario_server_stopped();

}  // namespace velalink::scenario
