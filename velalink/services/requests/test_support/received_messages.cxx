// The transport's queue of received messages, for the requests fixture.
#include <cstdint>
#include <cstring>
#include <vector>

#include "velalink/transport/connections/message_buffer.hxx"
#include "velalink/transport/dispatch/dispatcher.hxx"
#include "velalink/transport/handover/received_queue.hxx"

namespace requests_test {

namespace {
void dispatch_received(int connection, const BYTE* data, DWORD size) {
    velalink::dispatch_request(connection, data, size);
}
}  // namespace

void received_dispatcher_install(bool install) { CommServer_SetDispatcher(install ? dispatch_received : nullptr); }

void received_queue_push(int32_t connection, const std::vector<uint8_t>& bytes) {
    void* block = velalink::alloc_message_block(static_cast<DWORD>(bytes.size()));
    std::memcpy(block, bytes.data(), bytes.size());
    // Generation 0: what an unknown connection index has without endpoints.
    velalink::normal_queue().push(velalink::IntrusiveRef<velalink::ReceivedMessage>(
        new velalink::ReceivedMessage(block, static_cast<DWORD>(bytes.size()), 0, nullptr, connection)));
}

size_t received_queue_count() { return velalink::normal_queue().count(); }
void received_queue_clear() { velalink::normal_queue().clear(); }
bool received_dispatch_one() { return CommServer_DispatchOne(); }

}  // namespace requests_test
