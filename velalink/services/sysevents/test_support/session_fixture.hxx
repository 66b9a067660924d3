// Dispatch to real client sessions (one per connection, protocol 2), with
// the sent messages captured and the synchronous blocks the services arm recorded.
#pragma once

#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "platform/threads/chains.hxx"
#include "velalink/services/sysevents/system_event_hooks.hxx"
#include "velalink/transport/dispatch/test_support/dispatch_fixture.hxx"
#include "velalink/transport/server/client_session.hxx"

namespace sysevents_test {

struct Sessions {
    std::map<uint32_t, std::unique_ptr<velalink::ClientSession>> by_connection;
    std::vector<int32_t> blocked;  // client numbers, one per armed block
    std::map<std::pair<int32_t, uint32_t>, bool> other_bindings;  // (client, event id) bound elsewhere
    std::vector<int32_t> serialized;  // client numbers whose created objects were registered
};
inline Sessions s;

inline velalink::ClientSession* find_session(uint32_t connection) {
    auto it = s.by_connection.find(connection);
    return it == s.by_connection.end() ? nullptr : it->second.get();
}
inline uint32_t protocol_2(const velalink::ClientSession*) { return 2; }
inline const velalink::DispatchSessions kRealSessions{find_session, protocol_2, dispatch_test::fake_open};

inline void record_block(velalink::ClientSession* session) { s.blocked.push_back(session->client_number()); }
inline bool bound_elsewhere(velalink::ClientSession* session, uint32_t id) {
    return s.other_bindings.count({session->client_number(), id}) != 0;
}
inline void record_serialization(velalink::ClientSession* session) { s.serialized.push_back(session->client_number()); }
inline const velalink::SystemEventHooks kHooks{record_block, bound_elsewhere, record_serialization};

// The chains, started once for the test program (the sim-running tracker stays on them).
inline void chains_ready() {
    static const bool started = (platform::chain_system_init(), true);
    (void)started;
}

class SessionTest : public dispatch_test::DispatchTest {
protected:
    void SetUp() override {
        DispatchTest::SetUp();
        chains_ready();
        s = Sessions{};
        velalink::dispatch_sessions_set(&kRealSessions);
        velalink::system_event_hooks_set(&kHooks);
    }
    void TearDown() override {
        s.by_connection.clear();  // each session's end reaches the registered families
        velalink::system_event_hooks_set(nullptr);
        DispatchTest::TearDown();
    }
    void install(void (*fill)(velalink::SessionMethods&)) {
        velalink::SessionMethods methods;
        fill(methods);
        velalink::session_methods_set(&methods);
    }
    static void open(uint32_t connection, int32_t client_number) {
        s.by_connection[connection] = std::make_unique<velalink::ClientSession>(connection, client_number);
    }
    static void close(uint32_t connection) { s.by_connection.erase(connection); }
    // The messages sent, other than exceptions, quits and the given ones already taken.
    static std::vector<dispatch_test::Sent> take_sent() {
        std::vector<dispatch_test::Sent> out;
        for (auto& m : dispatch_test::g.sent)
            if (m.word(8) != 1 && m.word(8) != 3) out.push_back(m);
        dispatch_test::g.sent.clear();
        return out;
    }
};

}  // namespace sysevents_test
