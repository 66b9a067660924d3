#include "tests/e2e/test_support/e2e_client.hxx"

#include <gtest/gtest.h>

#include <cstdio>

#include "test_support.hxx"

namespace e2e {

namespace {

std::unique_ptr<vlwire::HostProcess> g_host;

}  // namespace

const char* channel_name(Channel channel) {
    switch (channel) {
        case Channel::kIPv4: return "IPv4";
        case Channel::kIPv6: return "IPv6";
        case Channel::kPipe: return "Pipe";
        case Channel::kInProcess: return "InProcess";
    }
    return "?";
}

vlwire::HostProcess* shared_host() {
    if (g_host && g_host->running()) return g_host.get();
    g_host = std::make_unique<vlwire::HostProcess>();
    const std::string bin = test_support::bin_dir();
    // The host's output goes to the test's own, so that a failing run shows what the host said.
    if (!g_host->start(bin + "host.exe", "-LOAD:\"" + bin + "velalink_inproc_relay.dll\"", stdout, "    host| ") ||
        !g_host->wait_ready(180000)) {
        std::printf("e2e: the host did not come up: %s\n", g_host->error().c_str());
        g_host.reset();
        return nullptr;
    }
    return g_host.get();
}

DWORD stop_shared_host() {
    if (!g_host) return STILL_ACTIVE;
    const DWORD code = g_host->stop(60000);
    g_host.reset();
    return code;
}

std::unique_ptr<vlwire::Connection> connect(Channel channel, std::string* error) {
    vlwire::HostProcess* host = shared_host();
    if (!host) return *error = "no host", nullptr;
    switch (channel) {
        case Channel::kIPv4: return vlwire::connect_tcp(AF_INET, host->port_v4(), error);
        case Channel::kIPv6: return vlwire::connect_tcp(AF_INET6, host->port_v6(), error);
        case Channel::kPipe: return vlwire::connect_pipe(vlwire::kDefaultPipe, 5000, error);
        case Channel::kInProcess: {
            char relay[96];
            std::snprintf(relay, sizeof relay, "\\\\.\\pipe\\velalink-inproc-relay-%lu", host->process_id());
            return vlwire::connect_pipe(relay, 10000, error);
        }
    }
    return nullptr;
}

std::optional<vlwire::Message> Session::wait_for(uint32_t reply_id, DWORD timeout_ms) {
    const DWORD start = GetTickCount();
    for (DWORD spent = 0; spent < timeout_ms; spent = GetTickCount() - start) {
        auto m = connection->read(timeout_ms - spent);
        if (!m) return std::nullopt;
        if (m->id() == reply_id) return m;
    }
    return std::nullopt;
}

std::optional<Session> open_session(Channel channel, vlwire::Message* open_reply, std::string* error) {
    Session s;
    s.connection = connect(channel, error);
    if (!s.connection) return std::nullopt;
    if (!s.write(vlwire::open_request(s.next(), "end-to-end test"))) return *error = "Open not written", std::nullopt;
    auto reply = s.connection->read(kReplyWaitMs);
    if (!reply) return *error = "no answer to Open", std::nullopt;
    *open_reply = *reply;
    return s;
}

Session open_session_or_fail(Channel channel) {
    vlwire::Message reply;
    std::string error;
    auto s = open_session(channel, &reply, &error);
    if (!s) ADD_FAILURE() << channel_name(channel) << ": " << error;
    return s ? std::move(*s) : Session{};
}

}  // namespace e2e
