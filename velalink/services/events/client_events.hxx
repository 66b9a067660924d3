// Client events of a session: the map from the client's event ids to simulator
// events and system-event sinks, its notification groups and input groups, the
// batching of transmitted events, and the reserved keys shared by all sessions.
// Main thread only.
#pragma once

#include <cstdint>

#include "modules/controls.h"
#include "velalink/transport/unpack/session_methods.hxx"

namespace velalink {

class ClientSession;

// Kinds of a binding in the client-event map. The system events keep their own
// bindings (kind 2) and the two families refuse each other's ids.
constexpr uint32_t kClientEventSimulator = 1;  // value: the simulator event id
constexpr uint32_t kClientEventSystem = 2;     // value: the system-event sink

struct ClientEventBinding {
    uint32_t value;
    uint32_t kind;
};

// The simulator-event binding of the client's event id; false when the id has none.
bool ClientEventMapLookup(const ClientSession* session, uint32_t event_id, ClientEventBinding* binding);
// The client's event id mapped to the simulator event; false when it has none.
bool ClientEventReverseLookup(const ClientSession* session, uint32_t simulator_event, uint32_t* event_id);

// The session's group of that id; with create a missing group is made (null when
// it cannot be, the 21st group having reported its exception).
IControlsActions* GetNotificationGroup(ClientSession* session, uint32_t group_id, bool create);
IControlsMap* GetInputGroup(ClientSession* session, uint32_t group_id, bool create);

// The family's methods and its end of a session.
void client_events_fill(SessionMethods& methods);
void client_events_session_ended(int32_t client_number);

// The reserved-key controls shared by every session; open does nothing when they exist.
void controls_open();
void controls_close();

}  // namespace velalink
