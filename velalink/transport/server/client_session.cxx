#include <winsock2.h>  // before windows.h, as the transport's headers want
#include "velalink/transport/server/client_session.hxx"

#include "appframe/memory.h"
#include "velalink/transport/server/client_versions.hxx"
#include "velalink/transport/server/velalink_server.hxx"
#include "velalink/services/requests/request_registry.hxx"
#include "velalink/services/services.hxx"
#include "velalink/transport/dispatch/send.hxx"

namespace velalink {

ClientSession::ClientSession(int32_t connection_index, int32_t client_number)
    : connection_index_(connection_index), client_number_(client_number) {}

ClientSession::~ClientSession() {
    while (!EndStep()) {
    }
}

bool ClientSession::Ended() const { return end_steps_ > request_services_count(); }

bool ClientSession::EndStep() {
    const size_t families = request_services_count();
    if (end_steps_ > families) return true;
    if (end_steps_ == 0) {
        void* quit = nullptr;
        if (memory_alloc(MEMORY_POOL_LIBRARY, sizeof(ReplyHeader), &quit, 1) == APPFRAME_OK && quit) {
            static_cast<ReplyHeader*>(quit)->id = REPLY_QUIT;
            send_reply(connection_index_, quit, sizeof(ReplyHeader));  // a closed connection drops it
        }
        // Its periodic requests go first: while its other families end on later polls, nothing walks for it.
        client_requests_end(client_number_);
        if (VelaLinkServer* server = velalink_server()) server->RemoveClient(client_number_);
    } else {
        request_services_session_ended(client_number_, end_steps_ - 1);
    }
    return ++end_steps_ > families;
}

bool ClientSession::CheckClientVersion(uint32_t protocol_version, const char* application_name, uint32_t tag,
                                       uint32_t major, uint32_t minor, uint32_t build_major, uint32_t build_minor) {
    const ClientVersionRow* row = client_version_find(protocol_version, tag, major, minor, build_major, build_minor);
    if (!row) {
        send_exception(current_client_index(), EXCEPTION_VERSION_MISMATCH, current_send_id(), 0);
        return false;
    }
    application_name_ = application_name;
    protocol_version_ = protocol_version;
    compatibility_ = row->flags & 1;
    return true;
}

}  // namespace velalink
