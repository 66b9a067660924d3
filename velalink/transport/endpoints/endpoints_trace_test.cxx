// The line each started endpoint writes to the trace at the verbose level.
#include <winsock2.h>

#include "velalink/transport/connections/transport_state.hxx"
#include "velalink/transport/endpoints/allowed_peers.hxx"
#include "velalink/transport/endpoints/comm_server.hxx"
#include "velalink/transport/trace/test_support/trace_fixture.hxx"

namespace {

class EndpointTrace : public trace_test::TraceTest {
protected:
    void TearDown() override {
        CommServer_StopTransport();
        TraceTest::TearDown();
    }
    static velalink::EndpointConfig config(const char* protocol, const char* scope, DWORD clients, const char* port) {
        velalink::EndpointConfig c;
        c.Protocol = protocol;
        c.Scope = scope;
        c.MaxClients = clients;
        c.Port = port;
        c.MaxRecvSize = 8192;
        return c;
    }
};

TEST_F(EndpointTrace, EveryEndpointThatStartedWritesItsLineAtTheVerboseLevel) {
    settings("Level=VERBOSE\r\nOutputDebugString=1\r\n");
    velalink::trace_start();
    CommServer_StartEndpoint(config("Pipe", "local", 3, "endpoints_trace"));
    CommServer_StartEndpoint(config("IPv4", "global", 2, "0"));
    CommServer_StartEndpoint(config("IPv6", "nearby", 2, "0"));
    EXPECT_NE(trace_test::g_debugger.find("Server: Scope=local, Protocol=Pipe, Name=\\\\.\\pipe\\endpoints_trace, "
                                          "MaxClients=3"),
              std::string::npos)
        << trace_test::g_debugger;
    EXPECT_NE(trace_test::g_debugger.find("Server: Scope=global, Protocol=IPv4, Address=, Port=0, MaxClients=2"),
              std::string::npos)
        << trace_test::g_debugger;
    EXPECT_EQ(trace_test::g_debugger.find("nearby"), std::string::npos);
}

TEST_F(EndpointTrace, AnAllowedPeersListThatDoesNotReadKeepsItsEndpointFromStarting) {
    settings("Level=ERROR\r\nOutputDebugString=1\r\n");
    velalink::trace_start();
    velalink::EndpointConfig bad = config("IPv4", "global", 2, "0");
    bad.AllowedPeers = "10.0.0.5, 10.0.0.0/33, 10.0.0.300";
    CommServer_StartEndpoint(bad);
    EXPECT_EQ(0, CommServer_SlotCount());
    EXPECT_NE(trace_test::g_debugger.find("Server: Scope=global, Protocol=IPv4, Port=0 not started: the AllowedPeers "
                                          "entry \"10.0.0.0/33\" is neither an address nor a prefix"),
              std::string::npos)
        << trace_test::g_debugger;
    std::string many;
    for (size_t i = 0; i <= velalink::kMaxAllowedPeers; ++i) many += "10.0.0.1,";
    bad.AllowedPeers = many + "10.0.0.2";
    CommServer_StartEndpoint(bad);
    EXPECT_EQ(0, CommServer_SlotCount());
    EXPECT_NE(trace_test::g_debugger.find("Port=0 not started: AllowedPeers holds more than 256 entries"),
              std::string::npos)
        << trace_test::g_debugger;
    // The next endpoint starts as ever.
    velalink::EndpointConfig good = config("IPv4", "global", 2, "0");
    good.AllowedPeers = " 10.0.0.5 , fd00::/8 ";
    CommServer_StartEndpoint(good);
    EXPECT_EQ(2, CommServer_SlotCount());
}

TEST_F(EndpointTrace, AboveTheVerboseLevelEndpointsWriteNothing) {
    settings("Level=NORMAL\r\nOutputDebugString=1\r\n");
    velalink::trace_start();
    CommServer_StartEndpoint(config("Pipe", "local", 3, "endpoints_trace"));
    EXPECT_EQ(trace_test::g_debugger.find("Server:"), std::string::npos) << trace_test::g_debugger;
}

}  // namespace
