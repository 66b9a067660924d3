// The event message (reply 4, 28 bytes): how a client hears of one of its
// events, whether from a notification group, a reserved key, a system event,
// a text or a menu selection.
#pragma once

#include <cstdint>
#include <cstring>

#include "appframe/memory.h"
#include "velalink/transport/dispatch/send.hxx"
#include "velalink/transport/dispatch/wire.hxx"

namespace velalink {

// Group id of events that do not come from a notification group.
constexpr uint32_t kEventNoGroup = 0xFFFFFFFF;

struct EventMessage {
    ReplyHeader header;
    uint32_t group_id;
    uint32_t event_id;  // the client's event id
    uint32_t data;
    uint32_t flags;     // 0 for group and reserved-key events; the sink flags for system events
};
static_assert(sizeof(EventMessage) == 28);

// Builds the message and sends it to the connection; false (nothing sent) when no buffer could be had.
inline bool send_event_message(int32_t connection_index, uint32_t group_id, uint32_t event_id, uint32_t data,
                               uint32_t flags) {
    void* block = nullptr;
    if (memory_alloc(MEMORY_POOL_LIBRARY, sizeof(EventMessage), &block, 1) != APPFRAME_OK || !block) return false;
    auto* message = static_cast<EventMessage*>(block);
    std::memset(message, 0, sizeof *message);
    message->header.id = REPLY_EVENT;
    message->group_id = group_id;
    message->event_id = event_id;
    message->data = data;
    message->flags = flags;
    send_reply(connection_index, message, sizeof *message);
    return true;
}

}  // namespace velalink
