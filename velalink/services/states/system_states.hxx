// The named system states a client reads with RequestSystemState and, for the
// switchable ones, changes with SetSystemState.
#pragma once

#include <cstdint>

#include "velalink/transport/unpack/session_methods.hxx"

namespace velalink {

void system_states_fill(SessionMethods& methods);
void system_states_session_ended(int32_t client_number);

// Whether the session holds the "DialogMode" state on (it may then route the joystick to its groups).
bool system_state_dialog_mode_held(int32_t client_number);

// Request methods.
void RequestSystemState(ClientSession* session, uint32_t request_id, unpack::StringArg state);
void SetSystemState(ClientSession* session, unpack::StringArg state, uint32_t integer, float real,
                    unpack::StringArg text);

}  // namespace velalink
