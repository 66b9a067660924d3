// Dispatch against a recording transport, recording sessions and recording
// session methods, with the trace captured from its debugger output.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "appframe/memory.h"
#include "test_support.hxx"
#include "velalink/transport/dispatch/dispatcher.hxx"
#include "velalink/transport/dispatch/send.hxx"
#include "velalink/transport/trace/trace.hxx"
#include "velalink/transport/trace/trace_outputs.hxx"
#include "velalink/transport/trace/trace_settings.hxx"
#include "velalink/transport/unpack/session_methods.hxx"

namespace dispatch_test {

struct Sent {
    int32_t connection;
    std::vector<uint8_t> bytes;
    uint32_t word(size_t offset) const {
        uint32_t v = 0;
        if (offset + 4 <= bytes.size()) std::memcpy(&v, bytes.data() + offset, 4);
        return v;
    }
};

// A field of a sent message, read as T.
template <typename T>
T value_at(const Sent& s, size_t offset) {
    T v{};
    std::memcpy(&v, s.bytes.data() + offset, sizeof v);
    return v;
}

// Values laid one after the other, as a client packs a request's data.
template <typename... T>
std::vector<uint8_t> pack(T... values) {
    std::vector<uint8_t> out;
    auto add = [&](auto v) {
        const size_t at = out.size();
        out.resize(at + sizeof v);
        std::memcpy(out.data() + at, &v, sizeof v);
    };
    (add(values), ...);
    return out;
}

// A session as the dispatcher sees it.
struct FakeSession {
    uint32_t protocol_version;
};

struct Recorded {
    std::vector<Sent> sent;
    std::map<uint32_t, FakeSession> sessions;  // by connection index
    std::vector<std::string> calls;            // session methods and Open, as text
    std::string trace;                         // the debugger output
    int64_t receive_time = 0;
    const uint8_t* message = nullptr;  // the message being dispatched, for data offsets
};
inline Recorded g;

inline void captured_send(int32_t connection, void* message, uint32_t size) {
    const auto* bytes = static_cast<const uint8_t*>(message);
    g.sent.push_back({connection, std::vector<uint8_t>(bytes, bytes + size)});
    memory_free(&message);  // the transport owns it
}
inline int64_t captured_receive_time() { return g.receive_time; }
inline const velalink::DispatchTransport kTransport{captured_send, captured_receive_time};

inline velalink::ClientSession* session_of(FakeSession& fake) {
    return reinterpret_cast<velalink::ClientSession*>(&fake);
}
inline velalink::ClientSession* find_fake(uint32_t connection) {
    const auto it = g.sessions.find(connection);
    return it == g.sessions.end() ? nullptr : session_of(it->second);
}
inline uint32_t fake_version(const velalink::ClientSession* session) {
    return reinterpret_cast<const FakeSession*>(session)->protocol_version;
}
inline void fake_open(int32_t connection, velalink::ClientSession* session, const uint8_t*, uint32_t) {
    g.calls.push_back("Open(" + std::to_string(connection) + (session ? ", session)" : ", none)"));
}
inline const velalink::DispatchSessions kSessions{find_fake, fake_version, fake_open};

// Arguments as the recorder writes them.
inline std::string arg_text(uint32_t v) { return std::to_string(v); }
inline std::string arg_text(int32_t v) { return "i" + std::to_string(v); }
inline std::string arg_text(float v) {
    char b[32];
    std::snprintf(b, sizeof b, "f%g", static_cast<double>(v));
    return b;
}
inline std::string arg_text(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "d%g", v);
    return b;
}
inline std::string arg_text(velalink::unpack::StringArg s) {
    return "\"" + std::string(s.text) + "\"/" + std::to_string(s.length);
}
inline std::string arg_text(velalink::unpack::DataArg d) {
    return "data@" + std::to_string(d.data - g.message) + "/" + std::to_string(d.length);
}
inline std::string arg_text(const uint8_t* record) { return "record@" + std::to_string(record - g.message); }
inline std::string arg_text(const GUID& guid) {
    char b[16];
    std::snprintf(b, sizeof b, "guid%08lX", static_cast<unsigned long>(guid.Data1));
    return b;
}
inline std::string arg_text(velalink::unpack::Vector3 v) {
    char b[64];
    std::snprintf(b, sizeof b, "{%g,%g,%g}", v.x, v.y, v.z);
    return b;
}

// Records "Name(arguments)" for the session method of that name; the session must be one of the fakes.
template <velalink::unpack::Name N, typename... A>
void recorder(velalink::ClientSession* session, A... args) {
    std::string text = N.text;
    text += "(";
    bool first = true;
    ((text += (first ? "" : ", ") + arg_text(args), first = false), ...);
    text += ")";
    bool known = false;
    for (auto& [connection, fake] : g.sessions) known = known || session_of(fake) == session;
    if (!known) text += " with an unknown session";
    g.calls.push_back(text);
}

inline velalink::SessionMethods recording_methods() {
    velalink::SessionMethods m;
#define VL_REQUEST(id, request, rule, ...) m.request = &recorder<#request>;
#define VL_VARIANT(id, request, trace_name, rule, ...) m.request = &recorder<#request>;
#define VL_SPECIAL(id, request, rule, ...)
#include "velalink/transport/unpack/request_list.inc"
#undef VL_REQUEST
#undef VL_VARIANT
#undef VL_SPECIAL
    return m;
}

inline void WINAPI captured_debugger(LPCSTR text) { g.trace += text; }

// A message: the header and zero-filled fields, then words put in place.
struct Message {
    std::vector<uint8_t> bytes;
    Message(uint32_t size, uint32_t version, uint32_t id, uint32_t send_id) : bytes(size < 16 ? 16 : size, 0) {
        put(0, size);
        put(4, version);
        put(8, id);
        put(12, send_id);
    }
    template <typename T>
    Message& put(size_t offset, T value) {
        std::memcpy(bytes.data() + offset, &value, sizeof value);
        return *this;
    }
    Message& text(size_t offset, const std::string& s) {
        std::memcpy(bytes.data() + offset, s.c_str(), s.size() + 1);
        return *this;
    }
    Message& fill(size_t offset, size_t count, uint8_t value) {
        std::memset(bytes.data() + offset, value, count);
        return *this;
    }
};

class DispatchTest : public testing::Test {
protected:
    void SetUp() override {
        velalink::trace_close();
        folder_ = test_support::make_temp_dir("dispatch");
        ASSERT_TRUE(test_support::write_file(folder_ + "VelaLink.ini", "[VelaLink]\r\nOutputDebugString=on\r\n"));
        velalink::trace_settings_path_set((folder_ + "VelaLink.ini").c_str());
        velalink::trace_debugger_output_set(captured_debugger);
        velalink::trace_start();
        velalink::trace_level = velalink::TRACE_LEVEL_OFF;
        g = Recorded{};
        velalink::dispatch_transport_set(&kTransport);
        velalink::dispatch_sessions_set(&kSessions);
        const velalink::SessionMethods methods = recording_methods();
        velalink::session_methods_set(&methods);
    }
    void TearDown() override {
        velalink::dispatch_transport_set(nullptr);
        velalink::dispatch_sessions_set(nullptr);
        velalink::session_methods_set(nullptr);
        velalink::trace_close();
        velalink::trace_settings_path_set(nullptr);
        velalink::trace_debugger_output_set(nullptr);
        velalink::trace_level = velalink::TRACE_LEVEL_OFF;
    }
    static void dispatch(int32_t connection, const Message& message) {
        g.message = message.bytes.data();
        velalink::dispatch_request(connection, message.bytes.data(), static_cast<uint32_t>(message.bytes.size()));
    }
    // The exceptions sent, as "code/send id/index".
    static std::vector<std::string> exceptions() {
        std::vector<std::string> out;
        for (const Sent& s : g.sent)
            if (s.word(8) == 1)
                out.push_back(std::to_string(s.word(12)) + "/" + std::to_string(s.word(16)) + "/" +
                              std::to_string(static_cast<int>(s.word(20))));
        return out;
    }
    std::string folder_;
};

}  // namespace dispatch_test
