// The request services: each family of requests fills its methods of the
// session-method table and forgets a client's state when its session ends.
// A family registers itself once (a ServiceRegistrar at namespace scope of its
// own file); the server installs the table of every registered family at start.
#pragma once

#include <cstddef>
#include <cstdint>

#include "velalink/transport/unpack/session_methods.hxx"

namespace velalink {

struct RequestService {
    const char* name;
    void (*fill)(SessionMethods& methods);           // sets the family's methods
    void (*session_ended)(int32_t client_number);    // may be null
    void (*server_stopped)();                        // may be null: the server's sessions are gone
    void (*flight_unloaded)();                       // may be null: drops what every client made for the flight
};

void request_service_register(const RequestService& service);
// Builds the method table from every registered family and installs it.
void request_services_install();
// Every family forgets the client (called as its session is destroyed).
void request_services_session_ended(int32_t client_number);
// The same a family at a time, in their order (the close poll ends a session in steps within its budget).
size_t request_services_count();
void request_services_session_ended(int32_t client_number, size_t service);
// Every family drops its program-wide state (called as the server stops).
void request_services_server_stopped();
// Every family removes what its clients created for the flight (the simulator unloads it).
void request_services_flight_unloaded();

struct ServiceRegistrar {
    explicit ServiceRegistrar(const RequestService& service) { request_service_register(service); }
};

}  // namespace velalink
