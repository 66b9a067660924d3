// What the system events need from neighbouring request families, installed by
// those families (or the server) at start: the synchronous block of the request
// engine, the session's client-event map and the objects a client created.
// A hook left empty means that family is absent: no block is armed, only
// system-event bindings are known, and no created object is kept.
#pragma once

#include <cstdint>

namespace velalink {

class ClientSession;

struct SystemEventHooks {
    // Enters a synchronous block of the session (the engine's synchronous_block_arm).
    void (*block_arm)(ClientSession* session);
    // Whether the client-event map holds the id bound to something other than a system event.
    bool (*event_id_bound)(ClientSession* session, uint32_t event_id);
    // Registers every object the session created for serialization with the scenario module.
    void (*register_created_objects)(ClientSession* session);
};
// Installs the hooks (copied); null empties them.
void system_event_hooks_set(const SystemEventHooks* hooks);
const SystemEventHooks& system_event_hooks();

}  // namespace velalink
