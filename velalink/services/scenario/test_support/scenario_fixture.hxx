// Scenario requests dispatched whole to real sessions of a real server
// object, with the transport's messages captured.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "velalink/services/scenario/scenario_service.hxx"
#include "velalink/transport/dispatch/test_support/dispatch_fixture.hxx"
#include "velalink/transport/server/velalink_server.hxx"

namespace scenario_test {

using dispatch_test::Message;
using dispatch_test::Sent;

inline std::map<int32_t, uint32_t> g_versions;  // protocol version by connection

inline velalink::ClientSession* find_session(uint32_t connection) {
    velalink::VelaLinkServer* server = velalink::velalink_server();
    return server ? server->FindClient(static_cast<int32_t>(connection)) : nullptr;
}
inline uint32_t version_of(const velalink::ClientSession* session) { return g_versions[session->connection_index()]; }
inline const velalink::DispatchSessions kScenarioSessions{find_session, version_of, nullptr};

class ScenarioTest : public testing::Test {
protected:
    void SetUp() override {
        dispatch_test::g = dispatch_test::Recorded{};
        g_versions.clear();
        velalink::dispatch_transport_set(&dispatch_test::kTransport);
        velalink::dispatch_sessions_set(&kScenarioSessions);
        velalink::server_globals_init();
        velalink::SessionMethods methods;
        velalink::scenario::scenario_fill(methods);
        velalink::session_methods_set(&methods);
    }
    void TearDown() override {
        velalink::server_globals_teardown();
        velalink::scenario::scenario_server_stopped();
        velalink::session_methods_set(nullptr);
        velalink::dispatch_sessions_set(nullptr);
        velalink::dispatch_transport_set(nullptr);
    }
    static void open(int32_t connection, uint32_t version = 2) {
        velalink::VelaLinkServer* server = velalink::velalink_server();
        auto* session = new velalink::ClientSession(connection, server->NextClientNumber());
        server->MapConnection(connection, session);
        server->AddClient(session->client_number(), session);
        g_versions[connection] = version;
    }
    static void close(int32_t connection) { velalink::velalink_server()->DestroyClient(connection); }
    // A request of the client's protocol version.
    static Message request(int32_t connection, uint32_t size, uint32_t id) {
        return Message(size, g_versions[connection], id, 40 + connection);
    }
    static void dispatch(int32_t connection, const Message& message) {
        velalink::dispatch_request(connection, message.bytes.data(), static_cast<uint32_t>(message.bytes.size()));
    }
    // The messages sent since the last call (quit messages left out).
    static std::vector<Sent> sent() {
        std::vector<Sent> out;
        for (const Sent& s : dispatch_test::g.sent)
            if (s.word(8) != velalink::REPLY_QUIT) out.push_back(s);
        dispatch_test::g.sent.clear();
        return out;
    }
    // Exceptions among them as "connection: code/index".
    static std::vector<std::string> exceptions(const std::vector<Sent>& messages) {
        std::vector<std::string> out;
        for (const Sent& s : messages)
            if (s.word(8) == velalink::REPLY_EXCEPTION)
                out.push_back(std::to_string(s.connection) + ": " + std::to_string(s.word(12)) + "/" +
                              std::to_string(static_cast<int>(s.word(20))));
        return out;
    }
    static std::vector<std::string> exceptions() { return exceptions(sent()); }
};

}  // namespace scenario_test
