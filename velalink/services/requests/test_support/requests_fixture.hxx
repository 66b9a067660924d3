// Real sessions served by the request family, dispatched whole through the
// dispatcher, with a recording transport (dispatch_fixture.hxx) and the trace
// captured from its debugger output.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/threads/chains.hxx"
#include "standins/log/control.h"
#include "standins/support/control.hxx"
#include "velalink/services/requests/request_registry.hxx"
#include "velalink/services/requests/requests_service.hxx"
#include "velalink/transport/dispatch/test_support/dispatch_fixture.hxx"
#include "velalink/transport/server/client_session.hxx"
#include "velalink/transport/server/client_versions.hxx"

namespace requests_test {

using dispatch_test::g;
using dispatch_test::Message;
using dispatch_test::Sent;

inline std::map<int32_t, velalink::ClientSession*> g_sessions;  // by connection index

inline velalink::ClientSession* find_session(uint32_t connection) {
    auto found = g_sessions.find(static_cast<int32_t>(connection));
    return found == g_sessions.end() ? nullptr : found->second;
}
inline uint32_t session_version(const velalink::ClientSession* session) { return session->protocol_version(); }
inline void no_open(int32_t, velalink::ClientSession*, const uint8_t*, uint32_t) {}
inline const velalink::DispatchSessions kSessions{find_session, session_version, no_open};

// The transport's queue of received messages (test_support/received_messages.cxx).
void received_dispatcher_install(bool install);
void received_queue_push(int32_t connection, const std::vector<uint8_t>& bytes);
size_t received_queue_count();
void received_queue_clear();
bool received_dispatch_one();

// The current protocol's version word.
constexpr uint32_t kVersion = 21;

class RequestsTest : public testing::Test {
protected:
    void SetUp() override {
        platform::chain_system_init();
        velalink::trace_close();
        folder_ = test_support::make_temp_dir("requests");
        ASSERT_TRUE(test_support::write_file(folder_ + "VelaLink.ini", "[VelaLink]\r\nOutputDebugString=on\r\n"));
        velalink::trace_settings_path_set((folder_ + "VelaLink.ini").c_str());
        velalink::trace_debugger_output_set(dispatch_test::captured_debugger);
        velalink::trace_start();
        velalink::trace_level = velalink::TRACE_LEVEL_OFF;
        g = dispatch_test::Recorded{};
        velalink::dispatch_transport_set(&dispatch_test::kTransport);
        velalink::dispatch_sessions_set(&kSessions);
        received_dispatcher_install(true);
        velalink::SessionMethods methods;
        fill(methods);
        velalink::session_methods_set(&methods);
        standin_log_clear();
    }
    void TearDown() override {
        for (auto& entry : g_sessions) delete entry.second;
        g_sessions.clear();
        received_queue_clear();
        received_dispatcher_install(false);
        velalink::dispatch_transport_set(nullptr);
        velalink::dispatch_sessions_set(nullptr);
        velalink::session_methods_set(nullptr);
        velalink::trace_close();
        velalink::trace_settings_path_set(nullptr);
        velalink::trace_debugger_output_set(nullptr);
        velalink::trace_level = velalink::TRACE_LEVEL_OFF;
        platform::chain_system_shutdown();
    }
    // The families the tests serve.
    virtual void fill(velalink::SessionMethods& methods) { velalink::requests_service_fill(methods); }

    // An open session of the current protocol on that connection.
    velalink::ClientSession* open(int32_t connection, int32_t client_number) {
        auto* session = new velalink::ClientSession(connection, client_number);
        EXPECT_TRUE(session->CheckClientVersion(kVersion, "requests test", velalink::kTagVLX, 3, 0, 0, 0));
        g_sessions[connection] = session;
        return session;
    }
    void close(int32_t connection) {
        delete g_sessions[connection];
        g_sessions.erase(connection);
    }
    static Message request(uint32_t size, uint32_t id, uint32_t send_id) { return Message(size, kVersion, id, send_id); }
    static void dispatch(int32_t connection, const Message& message) {
        g.message = message.bytes.data();
        velalink::dispatch_request(connection, message.bytes.data(), static_cast<uint32_t>(message.bytes.size()));
    }
    // Puts a message into the transport's queue, as a connection's read would.
    static void queue(int32_t connection, const Message& message) {
        received_queue_push(connection, message.bytes);
    }
    // What was sent to a connection with that reply id.
    static std::vector<Sent> sent(int32_t connection, uint32_t reply_id) {
        std::vector<Sent> out;
        for (const Sent& s : g.sent)
            if (s.connection == connection && s.word(8) == reply_id) out.push_back(s);
        return out;
    }
    // The exceptions sent to a connection, as "code/index".
    static std::vector<std::string> exceptions(int32_t connection) {
        std::vector<std::string> out;
        for (const Sent& s : sent(connection, 1))
            out.push_back(std::to_string(s.word(12)) + "/" + std::to_string(static_cast<int>(s.word(20))));
        return out;
    }
    static std::vector<std::string> log_of(const char* module) {
        std::vector<std::string> out;
        const std::vector<std::string> calls = standin::read_texts(standin_log_count, standin_log_get);
        const std::vector<std::string> modules = standin::read_texts(standin_log_count, standin_log_module_get);
        for (size_t i = 0; i < calls.size() && i < modules.size(); ++i)
            if (modules[i] == module) out.push_back(calls[i]);
        return out;
    }
    std::string folder_;
};

}  // namespace requests_test
