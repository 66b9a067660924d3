// The server's way to the hand-over of received messages.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <cstdint>

namespace velalink {

// Installs the function that receives every message the hand-over dispatches; null removes it.
void server_dispatcher_set(void (*dispatcher)(int connection_index, const BYTE* data, DWORD size));
// The receive time of the message being dispatched.
int64_t server_receive_time();
// Dispatches at most one received message; true when one was taken.
bool server_dispatch_one();

}  // namespace velalink
