// Kept apart: the hand-over's headers and the wire format's name the Test request each in its own type.
#include "velalink/services/requests/engine_dispatch.hxx"

#include <winsock2.h>
#include <windows.h>

#include "appframe/application.h"
#include "velalink/transport/endpoints/comm_server.hxx"
#include "velalink/transport/handover/received_queue.hxx"
#include "velalink/transport/handover/transport_window.hxx"

namespace velalink {

void engine_dispatch_pending() {
    CommServer_FlushSends();  // a blocked client answers what a walk holds for it
    CommServer_CallInProcDispatchers();
    while (CommServer_DispatchOne()) {
    }
}

bool engine_connection_closed(int32_t connection_index) { return CommServer_ConnectionClosed(connection_index); }

bool engine_exit_asked() {
    if (application_is_exiting()) return true;
    // The main window's close (or the quit message) waits in the queue while the wait holds the thread.
    HWND main_window = nullptr;
    application_data_get(&main_window, nullptr);
    MSG message;
    if (main_window && PeekMessageA(&message, main_window, WM_CLOSE, WM_CLOSE, PM_NOREMOVE | PM_NOYIELD)) return true;
    return PeekMessageA(&message, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE | PM_NOYIELD) != 0;
}

}  // namespace velalink
