// Kept apart: the hand-over's headers and the wire format's name the Test request each in its own type.
#include "velalink/services/requests/engine_dispatch.hxx"

#include "velalink/transport/endpoints/comm_server.hxx"
#include "velalink/transport/handover/received_queue.hxx"
#include "velalink/transport/handover/transport_window.hxx"

namespace velalink {

void engine_dispatch_pending() {
    CommServer_CallInProcDispatchers();
    while (CommServer_DispatchOne()) {
    }
}

bool engine_connection_closed(int32_t connection_index) { return CommServer_ConnectionClosed(connection_index); }

}  // namespace velalink
