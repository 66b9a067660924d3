// The transport's hand-over as the synchronous-block wait uses it.
#pragma once

#include <cstdint>

namespace velalink {

// Calls every in-process client's dispatch function once, then dispatches the
// queued client messages one by one until the queue is empty.
void engine_dispatch_pending();
// Whether the client's connection has closed (its session ends at the next poll).
bool engine_connection_closed(int32_t connection_index);
// Whether the application was asked to exit, or its main window to close: a wait then ends.
bool engine_exit_asked();

}  // namespace velalink
