#include "velalink/services/services.hxx"

#include <vector>

#include "velalink/services/leaving/leaving_work.hxx"

namespace velalink {
namespace {

// Filled by static registrars before main: a function-local list has no order-of-initialisation problem.
std::vector<RequestService>& registered() {
    static std::vector<RequestService> services;
    return services;
}

}  // namespace

void request_service_register(const RequestService& service) {
    for (const RequestService& known : registered())
        if (known.fill == service.fill) return;
    registered().push_back(service);
}

void request_services_install() {
    SessionMethods methods;
    for (const RequestService& service : registered()) service.fill(methods);
    session_methods_set(&methods);
}

void request_services_session_ended(int32_t client_number) {
    for (const RequestService& service : registered())
        if (service.session_ended) service.session_ended(client_number);
}

size_t request_services_count() { return registered().size(); }

void request_services_session_ended(int32_t client_number, size_t service) {
    if (service < registered().size() && registered()[service].session_ended)
        registered()[service].session_ended(client_number);
}

void request_services_server_stopped() {
    for (const RequestService& service : registered())
        if (service.server_stopped) service.server_stopped();
    leaving_everything();
}

void request_services_flight_unloaded() {
    for (const RequestService& service : registered())
        if (service.flight_unloaded) service.flight_unloaded();
}

}  // namespace velalink
