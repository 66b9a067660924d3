// The event message (reply 4, 28 bytes) as text displays and menu entries send
// it: a position word, the client's event id and a data word.
#pragma once

#include <cstdint>

namespace velalink {

constexpr uint32_t kEventMessageSize = 28;
constexpr uint32_t kNoPosition = 0xFFFFFFFF;

// Builds the message and hands it to send_reply for the connection; false when
// no message could be allocated.
bool send_event_message(int32_t connection_index, uint32_t position, uint32_t event_id, uint32_t data);

}  // namespace velalink
