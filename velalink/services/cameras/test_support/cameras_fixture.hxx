// Dispatch of whole request records to the cameras family, with real sessions,
// against the view-window and aircraft-container stand-ins.
#pragma once

#include <gmock/gmock.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "standins/aircraft/containers_control.h"
#include "standins/support/control.hxx"
#include "standins/viewwindow/control.h"
#include "velalink/services/cameras/cameras_service.hxx"
#include "velalink/services/cameras/client_views.hxx"
#include "velalink/transport/dispatch/test_support/dispatch_fixture.hxx"
#include "velalink/transport/server/client_session.hxx"

namespace cameras_test {

using dispatch_test::g;
using dispatch_test::Message;
using dispatch_test::Sent;

inline std::map<uint32_t, std::unique_ptr<velalink::ClientSession>> g_sessions;

inline velalink::ClientSession* find_session(uint32_t connection) {
    auto found = g_sessions.find(connection);
    return found == g_sessions.end() ? nullptr : found->second.get();
}
inline uint32_t session_version(const velalink::ClientSession*) { return 2; }
inline const velalink::DispatchSessions kRealSessions{find_session, session_version, dispatch_test::fake_open};

constexpr int32_t kConnection = 3;
constexpr int32_t kClient = 30;

// A request of the protocol as clients send it, from its short id.
inline Message request(uint32_t id, uint32_t size, uint32_t send_id = 77) {
    return Message(size, 2, 0xF0000000u | id, send_id);
}

inline GUID guid_of(uint32_t n) { return GUID{n, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 8}}; }

inline float float_at(const Sent& s, size_t offset) {
    float v;
    std::memcpy(&v, s.bytes.data() + offset, 4);
    return v;
}

class CamerasTest : public dispatch_test::DispatchTest {
protected:
    void SetUp() override {
        DispatchTest::SetUp();
        velalink::dispatch_sessions_set(&kRealSessions);
        velalink::SessionMethods methods;
        velalink::cameras_fill(methods);
        velalink::session_methods_set(&methods);
        standin_viewwindow_reset();
        standin_aircraft_objects_reset();
        g_sessions[kConnection] = std::make_unique<velalink::ClientSession>(kConnection, kClient);
    }
    void TearDown() override {
        g_sessions.clear();
        velalink::client_views_leave_all();  // what ended sessions left goes before the module forgets it
        standin_viewwindow_reset();
        DispatchTest::TearDown();
    }
    static void send(const Message& message) { dispatch(kConnection, message); }
    // Ends the client's session as the server does.
    static void end_session() { g_sessions.erase(kConnection); }

    static std::vector<std::string> module_log() {
        return standin::read_texts(standin_viewwindow_log_count, standin_viewwindow_log_get);
    }
    // The log entries that begin with prefix.
    static std::vector<std::string> calls(const std::string& prefix) {
        std::vector<std::string> found;
        for (const std::string& entry : module_log())
            if (entry.compare(0, prefix.size(), prefix) == 0) found.push_back(entry);
        return found;
    }
    // The replies sent, exceptions and quit messages left out.
    static std::vector<Sent> replies() {
        std::vector<Sent> found;
        for (const Sent& s : g.sent)
            if (s.word(8) != 1 && s.word(8) != 3) found.push_back(s);
        return found;
    }
    static IViewCamera* camera(AWIND* view) { return static_cast<IViewCamera*>(view->view); }
};

}  // namespace cameras_test
