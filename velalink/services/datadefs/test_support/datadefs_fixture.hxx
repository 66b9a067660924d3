// Dispatch to real sessions whose data-definition methods are the family's own,
// with the messages that build definitions and the stand-ins' logs.
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "standins/aircraft/control.h"
#include "standins/aircraft/object_containers_control.h"
#include "standins/globaldata/control.h"
#include "standins/graphics3d/control.h"
#include "standins/log/control.h"
#include "standins/vehiclesim/control.h"
#include "velalink/services/datadefs/data_definition.hxx"
#include "velalink/services/requests/requests_service.hxx"
#include "velalink/transport/dispatch/test_support/dispatch_fixture.hxx"
#include "velalink/transport/server/client_session.hxx"

namespace datadefs_test {

constexpr uint32_t kProtocol = 4;

// AddToDataDefinition of these fields.
inline dispatch_test::Message add_message(uint32_t define_id, const char* name, const char* units, uint32_t type,
                                          float epsilon, uint32_t datum_id, uint32_t send_id = 33) {
    dispatch_test::Message m(544, kProtocol, 0xF000000C, send_id);
    m.put(16, define_id).text(20, name).text(276, units).put(532, type).put(536, epsilon).put(540, datum_id);
    return m;
}

// The calls a module's stand-in logged, in order.
inline std::vector<std::string> module_log(const std::string& module) {
    std::vector<std::string> out;
    char text[2048];
    for (int i = 0, n = standin_log_count(); i < n; ++i) {
        if (standin_log_module_get(i, text, sizeof text) < 0 || module != text) continue;
        if (standin_log_get(i, text, sizeof text) >= 0) out.push_back(text);
    }
    return out;
}

inline std::unique_ptr<velalink::ClientSession> g_sessions[2];

inline velalink::ClientSession* find_session(uint32_t connection) {
    return connection < 2 ? g_sessions[connection].get() : nullptr;
}
inline uint32_t session_version(const velalink::ClientSession*) { return kProtocol; }
inline const velalink::DispatchSessions kSessions{find_session, session_version, nullptr};

class DefinitionsTest : public dispatch_test::DispatchTest {
protected:
    void SetUp() override {
        DispatchTest::SetUp();
        for (int i = 0; i < 2; ++i) g_sessions[i] = std::make_unique<velalink::ClientSession>(i, 100 + i);
        velalink::dispatch_sessions_set(&kSessions);
        velalink::SessionMethods methods;
        velalink::data_definitions_fill(methods);
        velalink::requests_service_fill(methods);  // SetDataOnSimObject writes through the setters
        velalink::session_methods_set(&methods);
        standin_log_clear();
        standin_aircraft_object_reset();
        standin_globaldata_values_reset();
        standin_vehiclesim_markers_reset();
        standin_graphics3d_set_ground(0.0, 1);
    }
    void TearDown() override {
        for (int i = 0; i < 2; ++i) {
            velalink::data_definitions_forget(client_number(i));
            end_session(i);
        }
        DispatchTest::TearDown();
    }
    // The session's destruction tells every request family.
    static void end_session(int i) { g_sessions[i].reset(); }
    static void dispatch(const dispatch_test::Message& message, int32_t connection = 0) {
        DispatchTest::dispatch(connection, message);
    }
    static int32_t client_number(int i = 0) { return 100 + i; }
    static velalink::ClientSession* session(int i = 0) { return g_sessions[i].get(); }
};

}  // namespace datadefs_test

namespace datadefs_test {

// A datum added to definition 90 of client 0 through the request, ready for its accessors.
class AccessorsTest : public DefinitionsTest {
protected:
    void SetUp() override {
        DefinitionsTest::SetUp();
        standin_aircraft_containers_reset();  // the user's container holds the stand-in's object
    }
    // Each datum is added with its position in the definition as its datum id.
    velalink::DataDefinitionEntry* add(const char* name, const char* units, uint32_t type) {
        dispatch(add_message(90, name, units, type, 0.0f, static_cast<uint32_t>(added_)));
        velalink::DataDefinition* d = velalink::data_definition_find(client_number(), 90);
        if (!d || d->entries.count != ++added_) return nullptr;
        return &d->entries[d->entries.count - 1];
    }
    static ISimObject* object() { return standin_aircraft_sim_object(); }
    // Reads into a buffer of the entry's size (or reserved bytes), filled with 0xCC first.
    static int get(velalink::DataDefinitionEntry* e, std::vector<uint8_t>& out, int32_t reserved = -1,
                   velalink::ClientSession* s = nullptr) {
        int32_t size = reserved >= 0 ? reserved : e->size;
        out.assign(static_cast<size_t>(size > 0 ? size : 1), 0xCC);
        return e->getter(s ? s : session(), object(), e, out.data(), &size, 0);
    }
    static int query(velalink::DataDefinitionEntry* e, int32_t* size) {
        *size = e->current_size;
        return e->getter(session(), object(), e, nullptr, size, 1);
    }
    // The datum's id followed by the value, as a tagged write carries it. (The datum id is the
    // entry's position: entries may move when the definition grows.)
    template <typename T>
    static std::vector<uint8_t> tagged(uint32_t datum_id, const T& value) {
        std::vector<uint8_t> out(4 + sizeof value);
        std::memcpy(out.data(), &datum_id, 4);
        std::memcpy(out.data() + 4, &value, sizeof value);
        return out;
    }
    template <typename T>
    static std::vector<uint8_t> tagged(const velalink::DataDefinitionEntry* e, const T& value) {
        return tagged(e->datum_id, value);
    }
    // Writes the tagged data with SetDataOnSimObject on the user's object, as a client does. 1 unless a
    // setter refused its datum: the client then gets exception 20, which is taken out of the recorded
    // messages here so that the tests see the exceptions the setters raise themselves.
    static int write(const std::vector<uint8_t>& data, velalink::ClientSession* s = nullptr) {
        dispatch_test::Message m(36 + static_cast<uint32_t>(data.size()), kProtocol, 0xF0000010, 33);
        m.put(16, 90u).put(20, 0u).put(24, 1u).put(28, 1u).put(32, static_cast<uint32_t>(data.size()));
        std::memcpy(m.bytes.data() + 36, data.data(), data.size());
        const size_t before = dispatch_test::g.sent.size();
        dispatch(m, (s ? s : session())->connection_index());
        auto& sent = dispatch_test::g.sent;
        for (size_t i = before; i < sent.size(); ++i)
            if (sent[i].word(8) == 1 && sent[i].word(12) == velalink::EXCEPTION_OUT_OF_RANGE) {
                sent.erase(sent.begin() + static_cast<std::ptrdiff_t>(i));
                return 0;
            }
        return 1;
    }
    template <typename T>
    static int set(const velalink::DataDefinitionEntry* e, const T& value, velalink::ClientSession* s = nullptr) {
        return write(tagged(e, value), s);
    }
    static double number(DWORD variable, int units, int index = 0) {
        double v = -12345.0;
        return standin_aircraft_object_number(variable, units, index, &v) ? v : -12345.0;
    }
    int added_ = 0;
};

template <typename T>
T value_of(const std::vector<uint8_t>& bytes) {
    T v{};
    std::memcpy(&v, bytes.data(), sizeof v);
    return v;
}

}  // namespace datadefs_test
