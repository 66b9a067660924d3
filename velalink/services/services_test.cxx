#include <gtest/gtest.h>

#include <vector>

#include "velalink/services/services.hxx"
#include "velalink/transport/unpack/record.hxx"

namespace {

using namespace velalink;

std::vector<int32_t> g_ended;
int g_stops = 0;
void stopped() { ++g_stops; }
void map_event(ClientSession*, uint32_t, unpack::StringArg) {}
void transmit_event(ClientSession*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}
void fill_map(SessionMethods& m) { m.MapClientEventToSimEvent = map_event; }
void fill_transmit(SessionMethods& m) { m.TransmitClientEvent = transmit_event; }
void ended(int32_t client) { g_ended.push_back(client); }

TEST(RequestServices, EveryFamilyFillsTheOneTableAndHearsOfEndedSessionsAndTheStop) {
    request_service_register({"map", fill_map, ended});
    request_service_register({"transmit", fill_transmit, nullptr, stopped});
    request_service_register({"map again", fill_map, ended});  // one registration per family
    request_services_install();
    EXPECT_EQ(&map_event, session_methods().MapClientEventToSimEvent);
    EXPECT_EQ(&transmit_event, session_methods().TransmitClientEvent);
    EXPECT_EQ(nullptr, session_methods().RequestDataOnSimObject);
    request_services_session_ended(7);
    EXPECT_EQ(std::vector<int32_t>{7}, g_ended);
    request_services_server_stopped();
    EXPECT_EQ(1, g_stops);
    session_methods_set(nullptr);
}

}  // namespace
