// The scenario family of request services: flights and recordings, missions,
// and the add-ons menu entries.
#include <winsock2.h>  // before windows.h, as the transport's headers want

#include "velalink/services/scenario/addon_menu.hxx"
#include "velalink/services/scenario/flights.hxx"
#include "velalink/services/scenario/missions.hxx"
#include "velalink/services/scenario/scenario_service.hxx"
#include "velalink/services/services.hxx"

namespace velalink::scenario {

namespace {
const ServiceRegistrar g_registrar({"scenario", scenario_fill, scenario_session_ended, scenario_server_stopped});
}  // namespace

void scenario_fill(SessionMethods& methods) {
    flights_fill(methods);
    missions_fill(methods);
    addon_menu_fill(methods);
}

void scenario_session_ended(int32_t client_number) { addon_menu_session_ended(client_number); }

void scenario_server_stopped() { addon_menu_clear(); }

}  // namespace velalink::scenario
