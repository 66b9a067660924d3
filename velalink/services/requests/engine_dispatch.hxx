// The transport's hand-over as the synchronous-block wait uses it.
#pragma once

namespace velalink {

// Calls every in-process client's dispatch function once, then dispatches the
// queued client messages one by one until the queue is empty.
void engine_dispatch_pending();

}  // namespace velalink
