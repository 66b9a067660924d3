// The simulator's flight-unload event (chain 16, code 55) as the running server
// hears it: the server's globals are made for the test's lifetime, and fire()
// executes the event chain.
#pragma once

#include <winsock2.h>  // the server's header needs it before windows.h

#include "appframe/chains.h"
#include "platform/threads/chains.hxx"
#include "velalink/transport/server/velalink_server.hxx"

namespace service_test {

class FlightUnloadEvent {
public:
    FlightUnloadEvent() {
        platform::chain_system_init();
        velalink::server_globals_init();
    }
    ~FlightUnloadEvent() {
        velalink::server_globals_teardown();
        platform::chain_system_shutdown();
    }
    FlightUnloadEvent(const FlightUnloadEvent&) = delete;
    FlightUnloadEvent& operator=(const FlightUnloadEvent&) = delete;
    void fire() { chain_execute(16, 55, nullptr); }
};

}  // namespace service_test
