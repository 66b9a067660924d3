#include "velalink/transport/dispatch/dispatcher.hxx"

#include <cstring>

#include "velalink/transport/dispatch/send.hxx"
#include "velalink/transport/trace/trace.hxx"

namespace velalink {

namespace {

DispatchSessions g_sessions{};

ClientSession* find_client(uint32_t connection_index) {
    return g_sessions.find_client ? g_sessions.find_client(connection_index) : nullptr;
}

void unrecognized(const char* text, int32_t connection_index, uint32_t send_id) {
    if (trace_level <= TRACE_LEVEL_WARNING)
        trace_print(0, TRACE_CONTINUE, "%s [%2d, %d]", text, connection_index, static_cast<int>(send_id));
}

bool size_fits(const RequestCase& row, int32_t connection_index, uint32_t size) {
    return row.rule.exact ? check_size_exact(row.id, connection_index, size, row.rule.minimum)
                          : check_size_range(row.id, connection_index, size, row.rule.minimum, row.rule.extra);
}

}  // namespace

void dispatch_sessions_set(const DispatchSessions* sessions) {
    g_sessions = sessions ? *sessions : DispatchSessions{};
}

bool check_size_exact(uint32_t, int32_t connection_index, uint32_t size, uint32_t expected) {
    if (size == expected) return true;
    send_exception(connection_index, EXCEPTION_SIZE_MISMATCH, current_send_id(), 0);
    return false;
}

bool check_size_range(uint32_t, int32_t connection_index, uint32_t size, uint32_t minimum, uint32_t extra) {
    if (size >= minimum && size - minimum <= extra) return true;
    send_exception(connection_index, EXCEPTION_SIZE_MISMATCH, current_send_id(), 0);
    return false;
}

void dispatch_request(int32_t connection_index, const void* message, uint32_t size) {
    if (!message || size < sizeof(RequestHeader)) return;  // the hand-over passes none such
    const auto* bytes = static_cast<const uint8_t*>(message);
    RequestHeader header;
    std::memcpy(&header, bytes, sizeof header);

    if (trace_level <= TRACE_LEVEL_NORMAL)
        trace_print(0, TRACE_RECEIVED | TRACE_NO_INDEX, "[%2d, %d]", connection_index,
                    static_cast<int>(header.send_id));
    // Set before any test, so that every exception below and of the request services names this message.
    dispatch_context_set(connection_index, header.send_id);

    ClientSession* session = find_client(static_cast<uint32_t>(connection_index));
    if (!session) {
        if (header.id != kRequestOpen) {
            unrecognized("  Unrecognized Client: received data ignored.", connection_index, header.send_id);
            return;
        }
        if (size != kOpenSize) {
            send_exception(connection_index, EXCEPTION_SIZE_MISMATCH, header.send_id, 0);
            return;
        }
        if (g_sessions.open)
            g_sessions.open(connection_index, nullptr, bytes, 0);
        else  // no server to open a session with
            send_exception(connection_index, EXCEPTION_ERROR, header.send_id, kNoParameter);
        return;
    }

    const uint32_t version = g_sessions.protocol_version ? g_sessions.protocol_version(session) : 0;
    if (header.version != version) {
        send_exception(connection_index, EXCEPTION_VERSION_MISMATCH, header.send_id, 0);
        if (trace_level <= TRACE_LEVEL_WARNING)
            trace_print(0, TRACE_CONTINUE, "Version Mismatch: (0x%X)", header.version);
        return;
    }

    // Only the listed ids are walked: the walk would lift some ids just below the first one onto listed requests.
    if (header.id >= kRequestClose && header.id < kRequestIdLimit) {
        // The newest variant of the client's protocol or older; ids wrap as 32-bit numbers.
        uint32_t n = header.id + (version - 2) * kProtocolIdStep;
        // No row lies above the highest variant: step down to it at once, landing where the walk would.
        if (n > kHighestVariantId)
            n -= (n - kHighestVariantId + kProtocolIdStep - 1) / kProtocolIdStep * kProtocolIdStep;
        for (; n >= 0xF0000000u; n -= kProtocolIdStep) {
            const RequestCase* row = request_case_find(n);
            if (!row || !size_fits(*row, connection_index, size)) continue;
            row->handler(connection_index, session, bytes, row->rule.exact ? 0 : size - (row->rule.minimum - 1));
            return;
        }
    }
    unrecognized("  Unrecognized Data Received.", connection_index, header.send_id);
}

}  // namespace velalink
