#include "tests/e2e/test_support/e2e_client.hxx"

#include <gtest/gtest.h>

#include <algorithm>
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
            // Where the host says its relay listens.
            const std::string marker = "VelaLink in-process relay pipe ";
            for (const std::string& line : host->lines())
                if (const size_t at = line.find(marker); at != std::string::npos)
                    return vlwire::connect_pipe(line.substr(at + marker.size()).c_str(), 10000, error);
            return *error = "the host printed no relay pipe", nullptr;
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

std::vector<vlwire::Message> answers_to(Session& s, const vlwire::Bytes& request) {
    constexpr uint32_t kEchoType = 0x5EC0;
    std::vector<vlwire::Message> seen;
    if (!s.write(request) || !s.write(vlwire::test_request(s.next(), kEchoType))) {
        ADD_FAILURE() << "write failed";
        return seen;
    }
    while (auto m = s.connection->read(kReplyWaitMs)) {
        if (m->id() == uint32_t(vlwire::kReplyTestEcho) && m->u32(28) == kEchoType) return seen;
        seen.push_back(*m);
    }
    ADD_FAILURE() << "no echo of the Test after the request";
    return seen;
}

void expect_answer(Session& s, const char* what, const vlwire::Bytes& request, Answer expected) {
    const uint32_t send_id = s.send_id;  // the request was built with the session's last id
    const std::vector<vlwire::Message> seen = answers_to(s, request);
    if (expected.exception == 0) {
        EXPECT_TRUE(seen.empty()) << what << ": " << (seen.empty() ? "" : vlwire::describe(seen[0]));
        return;
    }
    ASSERT_EQ(seen.size(), 1u) << what;
    EXPECT_EQ(seen[0].id(), uint32_t(vlwire::kReplyException)) << what << ": " << vlwire::describe(seen[0]);
    EXPECT_EQ(seen[0].u32(12), expected.exception) << what;
    EXPECT_EQ(seen[0].u32(16), send_id) << what;
    EXPECT_EQ(seen[0].u32(20), expected.index) << what;
}

std::vector<vlwire::Message> effects_before_echo(Session& s, const char* what, const vlwire::Bytes& request,
                                                 std::initializer_list<uint32_t> effects) {
    std::vector<vlwire::Message> seen = answers_to(s, request);
    for (const vlwire::Message& m : seen)
        EXPECT_NE(std::find(effects.begin(), effects.end(), m.id()), effects.end()) << what << ": " << vlwire::describe(m);
    return seen;
}

}  // namespace e2e
