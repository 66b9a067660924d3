#include <winsock2.h>  // before windows.h, as the transport's headers want

#include "velalink/services/scenario/saving_session.hxx"

#include "appframe/velalink.h"
#include "velalink/transport/server/velalink_server.hxx"

namespace velalink::scenario {
namespace {
int32_t g_saving = -1;  // main thread only, as the requests are
}  // namespace

SavingSession::SavingSession(int32_t client_number) : before_(g_saving) { g_saving = client_number; }
SavingSession::~SavingSession() { g_saving = before_; }

}  // namespace velalink::scenario

APPFRAME_API int APPFRAME_CALL VelaLink_SavingSession(void) { return velalink::scenario::g_saving; }

APPFRAME_API BOOL APPFRAME_CALL VelaLink_SessionLive(int client_number) {
    velalink::VelaLinkServer* server = velalink::velalink_server();
    return server && server->HasClient(client_number) ? TRUE : FALSE;
}
