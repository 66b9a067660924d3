// The hand-over's points, kept apart: its header and the wire format's name
// the Test request each in its own type.
#include "velalink/transport/server/transport_points.hxx"

#include "velalink/transport/handover/received_queue.hxx"

namespace velalink {

void server_dispatcher_set(void (*dispatcher)(int connection_index, const BYTE* data, DWORD size)) {
    CommServer_SetDispatcher(dispatcher);
}

int64_t server_receive_time() { return CommServer_CurrentReceiveTime(); }

bool server_dispatch_one() { return CommServer_DispatchOne(); }

}  // namespace velalink
