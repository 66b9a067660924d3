// Client-data requests as whole records, and a fixture of real sessions of two protocols dispatching them.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/threads/chains.hxx"
#include "velalink/services/clientdata/client_data.hxx"
#include "velalink/services/leaving/leaving_work.hxx"
#include "velalink/services/requests/request_schedulers.hxx"
#include "velalink/services/requests/requests_service.hxx"
#include "velalink/services/test_support/service_fixture.hxx"
#include "velalink/transport/server/client_versions.hxx"

namespace client_data_test {

using namespace velalink;
using service_test::g;
using service_test::Message;
using service_test::Sent;
using dispatch_test::value_at;
using dispatch_test::pack;

constexpr uint32_t kCurrent = 21;  // the current protocol
constexpr uint32_t kOld = 2;       // the oldest protocol, with its own variants
constexpr int32_t kA = 1, kB = 2, kC = 3;  // connections; client numbers are 100 more

inline uint32_t version_of(const ClientSession* session) { return session->protocol_version(); }
inline const DispatchSessions kVersionedSessions{service_test::find_session, version_of, dispatch_test::fake_open};


// Whole request records as a client of that protocol sends them.
inline Message map_name(uint32_t client_data_id, const std::string& name, uint32_t version = kCurrent) {
    Message m(276, version, 0xF0000037, 1);
    m.text(16, name).put(272, client_data_id);
    return m;
}
inline Message create(uint32_t client_data_id, uint32_t size, uint32_t flags = 0, uint32_t version = kCurrent) {
    Message m(28, version, 0xF0000038, 2);
    m.put(16, client_data_id).put(20, size).put(24, flags);
    return m;
}
inline Message add(uint32_t define_id, uint32_t offset, int32_t size_or_code, float epsilon = 0,
            uint32_t datum_id = kNoDatumId) {
    Message m(36, kCurrent, 0xF0000039, 3);
    m.put(16, define_id).put(20, offset).put(24, size_or_code).put(28, epsilon).put(32, datum_id);
    return m;
}
inline Message add_old(uint32_t define_id, uint32_t offset, uint32_t size, uint32_t reserved = 0xFFFFFFFF) {
    Message m(32, kOld, 0xF0000039, 3);
    m.put(16, define_id).put(20, offset).put(24, size).put(28, reserved);
    return m;
}
inline Message clear(uint32_t define_id) {
    Message m(20, kCurrent, 0xF000003A, 4);
    m.put(16, define_id);
    return m;
}
inline Message request_data(uint32_t client_data_id, uint32_t request_id, uint32_t define_id, uint32_t period,
                uint32_t flags = 0, uint32_t limit = 0) {
    Message m(48, kCurrent, 0xF000003B, 5);
    m.put(16, client_data_id).put(20, request_id).put(24, define_id).put(28, period).put(32, flags);
    m.put(36, 0u).put(40, 0u).put(44, limit);
    return m;
}
inline Message request_old(uint32_t client_data_id, uint32_t request_id, uint32_t define_id, uint32_t reserved1 = 0xFFFFFFFF,
                    uint32_t reserved2 = 0) {
    Message m(36, kOld, 0xF000003B, 5);
    m.put(16, client_data_id).put(20, request_id).put(24, define_id).put(28, reserved1).put(32, reserved2);
    return m;
}
// unit_size 0xFFFFFFFF: the bytes carried.
inline Message set(uint32_t client_data_id, uint32_t define_id, uint32_t flags, const std::vector<uint8_t>& bytes,
            uint32_t unit_size = 0xFFFFFFFF, uint32_t version = kCurrent) {
    Message m(36 + uint32_t(bytes.size() < 1 ? 1 : bytes.size()), version, 0xF000003C, 6);
    m.put(16, client_data_id).put(20, define_id).put(24, flags).put(28, 0u);
    m.put(32, unit_size == 0xFFFFFFFF ? uint32_t(bytes.size()) : unit_size);
    if (!bytes.empty()) std::memcpy(m.bytes.data() + 36, bytes.data(), bytes.size());
    return m;
}

inline void fill_families(SessionMethods& methods) {
    requests_service_fill(methods);
    client_data_fill(methods);
}

class ClientDataTest : public service_test::ServiceTest {
protected:
    void SetUp() override {
        platform::chain_system_init();
        SetUpFamily(fill_families);
        dispatch_sessions_set(&kVersionedSessions);
        saved_total_ = client_data_total;
        open(kA);
        open(kB);
    }
    void TearDown() override {
        ServiceTest::TearDown();  // the sessions end: their client data goes
        leaving_everything();     // while the chains stand: the next test starts with nothing leaving
        client_data_server_stopped();
        client_data_total = saved_total_;
        platform::chain_system_shutdown();
    }
    // The frames after sessions ended, until what their requests and definitions held has gone (pieces).
    static void ended_sessions_leave() {
        for (int frame = 0; frame < 10000 && leaving_count(LeavingKind::Requests) + leaving_count(LeavingKind::ClientData);
             ++frame)
            chain_execute(kChainFrame, 0, nullptr);
    }
    static ClientSession* open(int32_t connection, uint32_t version = kCurrent) {
        ClientSession* session = open_session(connection);
        const bool old = version == kOld;
        EXPECT_TRUE(session->CheckClientVersion(version, "client data test", old ? kTagKVR : kTagVLX, old ? 1 : 3,
                                                old ? 2 : 0, 0, 0));
        return session;
    }
    // Dispatches and gives the exceptions the connection got from it, as "code/index".
    static std::vector<std::string> exceptions_of(int32_t connection, const Message& m) {
        const size_t before = g.sent.size();
        dispatch(connection, m);
        std::vector<std::string> out;
        for (size_t i = before; i < g.sent.size(); ++i)
            if (g.sent[i].connection == connection && g.sent[i].word(8) == REPLY_EXCEPTION)
                out.push_back(std::to_string(g.sent[i].word(12)) + "/" +
                              std::to_string(static_cast<int>(g.sent[i].word(20))));
        return out;
    }
    static void ok(int32_t connection, const Message& m) { EXPECT_EQ(std::vector<std::string>{}, exceptions_of(connection, m)); }
    static std::vector<Sent> data_to(int32_t connection) {
        std::vector<Sent> out;
        for (const Sent& s : g.sent)
            if (s.connection == connection && s.word(8) == REPLY_CLIENT_DATA) out.push_back(s);
        return out;
    }
    // Binds id 1 of the connection to the area and (size > 0) creates it.
    static void area(int32_t connection, const std::string& name, uint32_t size = 0, uint32_t flags = 0) {
        ok(connection, map_name(1, name));
        if (size) ok(connection, create(1, size, flags));
    }
    // Sessions of `count` connections from `first`, bound to the area, each with definition 1 of one piece of
    // `size` bytes at `offset` and `requests` on-set requests of it, each with the flags flags_of(its id).
    template <typename Flags>
    static void listeners(int32_t first, int32_t count, const std::string& name, uint32_t offset, uint32_t size,
                          uint32_t requests, Flags flags_of) {
        for (int32_t c = first; c < first + count; ++c) {
            open(c);
            area(c, name);
            ok(c, add(1, offset, int32_t(size)));
            for (uint32_t id = 1; id <= requests; ++id) ok(c, request_data(1, id, 1, PERIOD_SIM_FRAME, flags_of(id)));
        }
    }
    using Ex = std::vector<std::string>;
    uint32_t saved_total_ = 0;
};

}  // namespace client_data_test
