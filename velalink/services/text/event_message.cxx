#include "velalink/services/text/event_message.hxx"

#include <cstring>

#include "appframe/memory.h"
#include "velalink/transport/dispatch/send.hxx"

namespace velalink {

namespace {
struct EventMessage {
    ReplyHeader header;
    uint32_t position;  // 0xFFFFFFFF, or a queue position
    uint32_t event_id;
    uint32_t data;
    uint32_t reserved;
};
static_assert(sizeof(EventMessage) == kEventMessageSize);
}  // namespace

bool send_event_message(int32_t connection_index, uint32_t position, uint32_t event_id, uint32_t data) {
    void* block = nullptr;
    if (memory_alloc(MEMORY_POOL_LIBRARY, sizeof(EventMessage), &block, 1) != APPFRAME_OK || !block) return false;
    auto* message = static_cast<EventMessage*>(block);
    std::memset(message, 0, sizeof *message);
    message->header.id = REPLY_EVENT;
    message->position = position;
    message->event_id = event_id;
    message->data = data;
    send_reply(connection_index, message, sizeof *message);
    return true;
}

}  // namespace velalink
