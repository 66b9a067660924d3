// The transport's queue of received messages, for the requests fixture.
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "velalink/transport/connections/message_buffer.hxx"
#include "velalink/transport/dispatch/dispatcher.hxx"
#include "velalink/transport/endpoints/comm_server.hxx"
#include "velalink/transport/handover/received_queue.hxx"

namespace requests_test {

namespace {
void dispatch_received(int connection, const BYTE* data, DWORD size) {
    velalink::dispatch_request(connection, data, size);
}
}  // namespace

void received_dispatcher_install(bool install) { CommServer_SetDispatcher(install ? dispatch_received : nullptr); }

void received_queue_push(int32_t connection, const std::vector<uint8_t>& bytes) {
    // The hand-over passes only messages of a slot's current client: the test's
    // connection numbers are the indexes of real slots of one pipe endpoint,
    // started once (the first slots of the program get the indexes from 0).
    static const bool started = [] {
        velalink::EndpointConfig config;
        config.Protocol = "Pipe";
        config.Scope = "local";
        config.MaxClients = 8;
        config.Port = "requests_test_received";
        config.MaxRecvSize = 8192;
        CommServer_StartEndpoint(config);
        return true;
    }();
    (void)started;
    const DWORD generation = CommServer_ConnectionGeneration(connection);
    EXPECT_NE(generation, 0u) << "no slot has the index " << connection;
    void* block = velalink::alloc_message_block(static_cast<DWORD>(bytes.size()));
    std::memcpy(block, bytes.data(), bytes.size());
    velalink::normal_queue().push(velalink::IntrusiveRef<velalink::ReceivedMessage>(new velalink::ReceivedMessage(
        block, static_cast<DWORD>(bytes.size()), generation, CommServer_FindConnection(connection), connection)));
}

size_t received_queue_count() { return velalink::normal_queue().count(); }
void received_queue_clear() { velalink::normal_queue().clear(); }
bool received_dispatch_one() { return CommServer_DispatchOne(); }

}  // namespace requests_test
