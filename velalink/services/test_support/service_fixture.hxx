// Dispatch whole requests to real sessions and the methods a family fills,
// with the messages sent captured (dispatch_fixture.hxx).
#pragma once

#include <map>
#include <memory>

#include "velalink/transport/dispatch/test_support/dispatch_fixture.hxx"
#include "velalink/transport/server/client_session.hxx"

namespace service_test {

using dispatch_test::g;
using dispatch_test::Message;
using dispatch_test::Sent;

constexpr uint32_t kVersion = 4;

// Sessions by connection index; client number = connection index + 100.
inline std::map<uint32_t, std::unique_ptr<velalink::ClientSession>> g_sessions;
inline velalink::ClientSession* find_session(uint32_t connection) {
    const auto it = g_sessions.find(connection);
    return it == g_sessions.end() ? nullptr : it->second.get();
}
inline uint32_t session_version(const velalink::ClientSession*) { return kVersion; }
inline const velalink::DispatchSessions kRealSessions{find_session, session_version, dispatch_test::fake_open};

// The trace line holding text, "" when there is none.
inline std::string trace_line(const std::string& text) {
    const size_t at = g.trace.find(text);
    if (at == std::string::npos) return {};
    const size_t begin = g.trace.rfind('\n', at);
    const size_t end = g.trace.find('\n', at);
    return g.trace.substr(begin == std::string::npos ? 0 : begin + 1, end == std::string::npos ? end : end - begin - 1);
}

class ServiceTest : public dispatch_test::DispatchTest {
protected:
    // fill: the family's method-filling function.
    void SetUpFamily(void (*fill)(velalink::SessionMethods&)) {
        DispatchTest::SetUp();
        velalink::dispatch_sessions_set(&kRealSessions);
        velalink::SessionMethods methods;
        fill(methods);
        velalink::session_methods_set(&methods);
    }
    void TearDown() override {
        g_sessions.clear();
        DispatchTest::TearDown();
    }
    static velalink::ClientSession* open_session(int32_t connection) {
        auto& slot = g_sessions[connection];
        slot = std::make_unique<velalink::ClientSession>(connection, connection + 100);
        return slot.get();
    }
    // Ends the session: its family state goes with it.
    static void close_session(int32_t connection) { g_sessions.erase(connection); }
    static Message request(uint32_t size, uint32_t id, uint32_t send_id = 7) {
        return Message(size, kVersion, id, send_id);
    }
    // Messages sent other than exceptions and quit messages.
    static std::vector<Sent> replies() {
        std::vector<Sent> out;
        for (const Sent& s : g.sent)
            if (s.word(8) != 1 && s.word(8) != 3) out.push_back(s);
        return out;
    }
};

}  // namespace service_test
