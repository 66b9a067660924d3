#include <winsock2.h>  // before windows.h, as the transport's headers want
#include "velalink/services/text/text_service.hxx"


#include <cstring>

#include "appframe/velalink.h"
#include "velalink/services/services.hxx"
#include "velalink/services/text/text_display.hxx"
#include "velalink/services/text/text_outputs.hxx"
#include "velalink/services/text/text_settings.hxx"
#include "velalink/transport/dispatch/send.hxx"
#include "velalink/transport/server/client_session.hxx"

namespace velalink::text {

namespace {

const ServiceRegistrar g_registrar({"text", text_fill, text_session_ended, text_server_stopped});

// The session of a client number among the clients the controllers hold (the
// session is still alive while it ends).
ClientSession* held_session(int32_t client_number) {
    for (TextDisplayController* c : {&menu_controller(), &text_controller(), &message_window_controller()}) {
        ClientSession* current = c->current_client();
        if (current && current != simulator_client() && current->client_number() == client_number) return current;
        for (const TextQueueEntry& entry : c->queue())
            if (entry.client != simulator_client() && entry.client->client_number() == client_number)
                return entry.client;
    }
    return nullptr;
}

}  // namespace

void text_fill(SessionMethods& methods) {
    methods.Text = Text;
    text_settings_read();
}

void text_session_ended(int32_t client_number) {
    ClientSession* session = held_session(client_number);
    if (!session) return;
    menu_controller().RemoveClient(session);
    text_controller().RemoveClient(session);
    message_window_controller().RemoveClient(session);
}

void text_server_stopped() {
    for (TextDisplayController* c : {&text_controller(), &menu_controller(), &message_window_controller()}) {
        c->RemoveClient(nullptr);
        // Its timers went with the server's window: a display left would never end.
        if (c->current_client()) c->Advance();
    }
    message_window_release();
}

void Text(ClientSession* session, uint32_t type, float seconds, uint32_t event_id, uint32_t length,
          unpack::DataArg data) {
    // A length beyond the bytes received is refused as a length of 0 is.
    if (length == 0 || length > data.length) {
        report_exception(EXCEPTION_INVALID_DATA_SIZE, 4);
        return;
    }
    TextDisplayController* controller = nullptr;
    if (type <= 7 || (type >= 0x100 && type <= 0x107))
        controller = &text_controller();
    else if (type == 0x200)
        controller = &menu_controller();
    else if (type == 0x300)
        controller = &message_window_controller();
    if (!controller) {
        report_exception(EXCEPTION_INVALID_ENUM, 1);
        return;
    }
    controller->Show(session, text_display_code(type), event_id, seconds, 0, length, data.data);
}

}  // namespace velalink::text

using namespace velalink::text;

APPFRAME_API DWORD APPFRAME_CALL VelaLink_ShowMessageIntercept(const char* text, DWORD type, DWORD duration,
                                                               DWORD flag) {
    if (!text_intercept_active() || !text) return 0;
    text_controller().Show(simulator_client(), type, type, static_cast<float>(duration) / 18.0f, flag ? 1 : 0,
                           static_cast<uint32_t>(std::strlen(text) + 1), reinterpret_cast<const uint8_t*>(text));
    return 1;
}
