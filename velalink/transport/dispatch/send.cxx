#include "velalink/transport/dispatch/send.hxx"

#include <cstring>

#include "appframe/memory.h"
#include "platform/code/hot_path.hxx"
#include "velalink/transport/connections/message_buffer.hxx"
#include "velalink/transport/trace/trace.hxx"

namespace velalink {

namespace {
// Plain values: the dispatcher and every request service run on the main thread.
int32_t g_client_index = 0;
uint32_t g_send_id = 0;
DispatchTransport g_transport{};
uint32_t g_dispatched = 0;
}  // namespace

void dispatch_transport_set(const DispatchTransport* transport) {
    g_transport = transport ? *transport : DispatchTransport{};
}

void send_to_transport(int32_t connection_index, void* message, uint32_t size) {
    if (g_transport.send_message) {
        g_transport.send_message(connection_index, message, size);
        return;
    }
    memory_free(&message);
}

void send_reply(int32_t connection_index, void* message, uint32_t size) {
    auto* header = static_cast<ReplyHeader*>(message);
    header->size = size;
    header->version = kReplyVersionWord;
    const uint32_t id = header->id;  // the transport owns the message from here on
    send_to_transport(connection_index, message, size);
    if (trace_level <= TRACE_LEVEL_VERBOSE)
        trace_print(connection_index, TRACE_SENT, "Reply: ID=%u  dwSize=%u", static_cast<unsigned>(id),
                    static_cast<unsigned>(size));
}

APPFRAME_HOT_PATH void send_reply_block(int32_t connection_index, void* block, uint32_t size) {
    auto* header = static_cast<ReplyHeader*>(block);
    header->size = size;
    header->version = kReplyVersionWord;
    const uint32_t id = header->id;
    if (g_transport.send_block) {
        g_transport.send_block(connection_index, block, size);
    } else {
        void* message = nullptr;
        if (g_transport.send_message && memory_alloc(MEMORY_POOL_MAY_FAIL, size, &message, 0) == APPFRAME_OK &&
            message) {
            std::memcpy(message, block, size);
            g_transport.send_message(connection_index, message, size);
        }
        free_send_block(block);
    }
    if (trace_level <= TRACE_LEVEL_VERBOSE)
        trace_print(connection_index, TRACE_SENT, "Reply: ID=%u  dwSize=%u", static_cast<unsigned>(id),
                    static_cast<unsigned>(size));
}

void send_exception(int32_t connection_index, uint32_t code, uint32_t send_id, uint32_t index) {
    void* block = nullptr;
    if (memory_alloc(MEMORY_POOL_LIBRARY, sizeof(ExceptionReply), &block, 1) != APPFRAME_OK || !block) return;
    auto* reply = static_cast<ExceptionReply*>(block);
    std::memset(reply, 0, sizeof *reply);
    reply->header = {sizeof(ExceptionReply), kReplyVersionWord, REPLY_EXCEPTION};
    reply->exception = code;
    reply->send_id = send_id;
    reply->index = index;
    send_to_transport(connection_index, reply, sizeof(ExceptionReply));
    if (trace_level <= TRACE_LEVEL_ERROR)
        trace_print(connection_index, TRACE_SENT, ">>>>>  EXCEPTION=%d, SendID=%d, Index=%d  <<<<<",
                    static_cast<int>(code), static_cast<int>(send_id), static_cast<int>(index));
}

void report_exception(uint32_t code, uint32_t index) {
    send_exception(current_client_index(), code, current_send_id(), index);
}

int32_t current_client_index() { return g_client_index; }
uint32_t current_send_id() { return g_send_id; }

void dispatch_context_set(int32_t connection_index, uint32_t send_id) {
    g_client_index = connection_index;
    g_send_id = send_id;
    ++g_dispatched;
}

APPFRAME_HOT_PATH bool answers_wait(int32_t connection_index) {
    return g_transport.over_share && g_transport.over_share(connection_index);
}

APPFRAME_HOT_PATH uint32_t dispatch_serial() { return g_dispatched; }

int64_t current_receive_time() {
    return g_transport.current_receive_time ? g_transport.current_receive_time() : 0;
}

}  // namespace velalink
