// Kept apart: the hand-over's headers and the wire format's name the Test request each in its own type.
#include "velalink/services/requests/engine_dispatch.hxx"

#include "velalink/transport/handover/received_queue.hxx"
#include "velalink/transport/handover/transport_window.hxx"

namespace velalink {

void engine_dispatch_pending() {
    CommServer_CallInProcDispatchers();
    while (CommServer_DispatchOne()) {
    }
}

}  // namespace velalink
