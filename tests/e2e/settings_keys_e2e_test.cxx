// The host's settings folder read from outside, under a host of its own whose
// folder holds them: the [VelaLink] keys of its settings file (a short minimum
// time for scrolling texts lets a queued text take the place of one that would
// show for a minute, and a failed replacement takes a text off; with
// SaveCreatedAi on, flights load and save as before for a client whose objects
// go with them, and its requests at the simulation frames go on after a load),
// and link-local endpoints of "VelaLink.xml", which listen on the machine's
// link-local addresses alone.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "test_support.hxx"
#include "tests/e2e/test_support/e2e_client.hxx"

namespace e2e {
namespace {

using namespace vlwire;

constexpr uint32_t kRequestAICreateSimulatedObject = 0xF000002A;
constexpr uint32_t kRequestFlightLoad = 0xF000003D;
constexpr uint32_t kRequestFlightSave = 0xF000003E;
constexpr uint32_t kRequestText = 0xF0000040;
constexpr uint32_t kReplyEventFileName = 6;
constexpr uint32_t kReplyAssignedId = 12;
constexpr uint32_t kDisplayed = 0x10000, kQueued = 0x10001, kRemoved = 0x10002, kReplaced = 0x10003, kTimedOut = 0x10004;
constexpr DWORD kDefaultScrollMinimumMs = 10000;  // what the server waits without the key

Bytes text(Session& s, float seconds, uint32_t event_id, const std::string& line) {
    return RequestBuilder(kRequestText, s.next()).u32(0).f32(seconds).u32(event_id)
        .u32(uint32_t(line.size() + 1)).raw(line.c_str(), line.size() + 1).finish();
}

// The data of the next reply 4 of that event id, and when it came.
uint32_t text_event(Session& s, uint32_t event_id, DWORD* at = nullptr) {
    while (auto m = s.wait_for(kReplyEvent, 30000)) {
        if (m->u32(16) != event_id) continue;
        if (at) *at = GetTickCount();
        return m->u32(20);
    }
    ADD_FAILURE() << "no event " << event_id;
    return 0;
}

// The file the next reply 6 with that event id names.
std::string file_event(Session& s, uint32_t event_id) {
    while (auto m = s.wait_for(kReplyEventFileName, 30000))
        if (m->u32(16) == event_id) return m->text(24, 260);
    ADD_FAILURE() << "no file event " << event_id;
    return {};
}

// This machine's unicast addresses of the family, as the system lists them, with the port set.
std::vector<sockaddr_storage> machine_addresses(int family, unsigned port) {
    std::vector<sockaddr_storage> out;
    ULONG size = 65536;
    std::vector<BYTE> buffer(size);
    auto* adapters = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data());
    if (GetAdaptersAddresses(family, GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST, nullptr, adapters, &size) != 0)
        return out;
    for (auto* adapter = adapters; adapter; adapter = adapter->Next)
        for (auto* unicast = adapter->FirstUnicastAddress; unicast; unicast = unicast->Next) {
            sockaddr_storage a{};
            std::memcpy(&a, unicast->Address.lpSockaddr, size_t(unicast->Address.iSockaddrLength));
            if (family == AF_INET)
                reinterpret_cast<sockaddr_in*>(&a)->sin_port = htons(u_short(port));
            else
                reinterpret_cast<sockaddr_in6*>(&a)->sin6_port = htons(u_short(port));
            out.push_back(a);
        }
    return out;
}

bool link_local(const sockaddr_storage& a) {
    if (a.ss_family == AF_INET)
        return (ntohl(reinterpret_cast<const sockaddr_in&>(a).sin_addr.s_addr) & 0xFFFF0000u) == 0xA9FE0000u;
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(a).sin6_addr;
    return v6.s6_addr[0] == 0xFE && (v6.s6_addr[1] & 0xC0) == 0x80;
}

std::string address_text(const sockaddr_storage& a) {
    char text[INET6_ADDRSTRLEN + 16] = {};
    DWORD length = sizeof text;
    WSAAddressToStringA(reinterpret_cast<sockaddr*>(const_cast<sockaddr_storage*>(&a)),
                        a.ss_family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6), nullptr, text, &length);
    return text;
}

// Whether a client at that address is served: connected, its Open answered with reply 2.
bool served_at(const sockaddr_storage& a) {
    SOCKET s = socket(a.ss_family, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) return false;
    DWORD wait_ms = 10000;
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&wait_ms), sizeof wait_ms);
    bool served = false;
    if (connect(s, reinterpret_cast<const sockaddr*>(&a), a.ss_family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6)) == 0) {
        const Bytes open = open_request(1, "link-local");
        uint8_t header[12] = {};
        int got = 0;
        if (send(s, reinterpret_cast<const char*>(open.data()), int(open.size()), 0) == int(open.size()))
            for (int n; got < 12 && (n = recv(s, reinterpret_cast<char*>(header) + got, 12 - got, 0)) > 0;) got += n;
        served = got == 12 && header[8] == kReplyOpen;
    }
    closesocket(s);
    return served;
}

// A port no one listens on now, as the system gives one to a socket bound to port 0: a port made of the process id
// was the same in every prefix (Wine's process ids start alike), and another run's host could hold it.
unsigned free_port() {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    unsigned port = 0;
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    int size = sizeof a;
    if (s != INVALID_SOCKET && bind(s, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &size) == 0)
        port = ntohs(a.sin_port);
    if (s != INVALID_SOCKET) closesocket(s);
    WSACleanup();
    return port;
}

const unsigned kLinkLocalPort = free_port();
const unsigned kFixedPort = free_port();
const std::string kListedPipe = "settings-keys-" + std::to_string(GetCurrentProcessId());

std::string endpoint_list() {
    char text[1536];
    std::snprintf(text, sizeof text,
                  "<?xml version=\"1.0\"?>\n<Document>"
                  "<Endpoint><Protocol>IPv4</Protocol><Scope>local</Scope><Port>0</Port></Endpoint>"
                  "<Endpoint><Protocol>IPv6</Protocol><Scope>link-local</Scope><Port>%u</Port></Endpoint>"
                  "<Endpoint><Protocol>IPv4</Protocol><Scope>link-local</Scope><Port>%u</Port></Endpoint>"
                  "<Endpoint><Protocol>IPv4</Protocol><Scope>global</Scope><Address>127.0.0.1</Address>"
                  "<Port>%u</Port></Endpoint>"
                  "<Endpoint><Protocol>Pipe</Protocol><Scope>local</Scope><Port>%s</Port></Endpoint>"
                  "</Document>\n", kLinkLocalPort, kLinkLocalPort, kFixedPort, kListedPipe.c_str());
    return text;
}

class SettingsKeys : public testing::Test {
protected:
    void SetUp() override {
        stop_shared_host();  // one host in the prefix at a time
        host_.add_settings_file("host.cfg",
                                "[VelaLink]\r\nSaveCreatedAi=1\r\nTextMinScrollTimeSeconds=0.25\r\n");
        host_.add_settings_file("VelaLink.xml", endpoint_list());
        ASSERT_TRUE(host_.start(test_support::bin_dir() + "host.exe", "", stdout, "    settings| ")) << host_.error();
        ASSERT_TRUE(host_.wait_ready(180000));
    }
    void TearDown() override { EXPECT_EQ(host_.stop(), 0u); }

    Session open(const char* name) {
        Session s;
        std::string error;
        s.connection = connect_tcp(AF_INET, host_.port_v4(), &error);
        EXPECT_TRUE(s.connection) << error;
        if (!s.connection) return s;
        EXPECT_TRUE(s.write(open_request(s.next(), name)));
        EXPECT_TRUE(s.wait_for(kReplyOpen)) << "no Open reply";
        return s;
    }

    HostProcess host_;
};

TEST_F(SettingsKeys, TheTextMinimumTimeAndSaveCreatedAiAreTakenFromTheSettingsFile) {
    Session s = open("settings keys");
    ASSERT_TRUE(s.connection);

    // A minute's text gives way to the queued one once the key's quarter of a second has passed; the second,
    // with nothing behind it, shows for its own second and times out.
    ASSERT_TRUE(s.write(text(s, 60.0f, 601, "a minute's notice")));
    EXPECT_EQ(text_event(s, 601), kDisplayed);
    ASSERT_TRUE(s.write(text(s, 1.0f, 602, "the one behind it")));
    DWORD queued_at = 0, replaced_at = 0;
    EXPECT_EQ(text_event(s, 602, &queued_at), kQueued);
    EXPECT_EQ(text_event(s, 601, &replaced_at), kReplaced);
    EXPECT_LT(replaced_at - queued_at, kDefaultScrollMinimumMs) << "the minimum time of the key was not used";
    EXPECT_EQ(text_event(s, 602), kDisplayed);
    EXPECT_EQ(text_event(s, 602), kTimedOut);
    // A text on display replaced by one that starts with its NUL is taken off.
    ASSERT_TRUE(s.write(text(s, 60.0f, 603, "taken off")));
    EXPECT_EQ(text_event(s, 603), kDisplayed);
    ASSERT_TRUE(s.write(RequestBuilder(kRequestText, s.next()).u32(0).f32(60.0f).u32(603).u32(2).raw("\0x", 2).finish()));
    EXPECT_EQ(text_event(s, 603), kRemoved);

    // SaveCreatedAi: the client's object is handed over with the flight; loads and saves are announced as ever.
    ASSERT_TRUE(s.write(subscribe_to_system_event(s.next(), 71, "FlightSaved")));
    ASSERT_TRUE(s.write(subscribe_to_system_event(s.next(), 72, "FlightLoaded")));
    RequestBuilder create(kRequestAICreateSimulatedObject, s.next());
    create.text("Vela Trainer", 256).f64(52.40).f64(-1.60).f64(3000).f64(0).f64(0).f64(90).u32(0).u32(0).u32(73);
    ASSERT_TRUE(s.write(create.finish()));
    auto assigned = s.wait_for(kReplyAssignedId);
    ASSERT_TRUE(assigned) << "no object";
    EXPECT_NE(assigned->u32(16), 0u);
    ASSERT_TRUE(s.write(RequestBuilder(kRequestFlightSave, s.next()).text("keys flight", 260).text("keys", 260)
                            .text("saved", 2048).u32(0).finish()));
    const std::string saved = file_event(s, 71);
    EXPECT_NE(saved.find("\\keys flight.fxml"), std::string::npos) << saved;
    // A load is no unload: a request at every simulation frame made before it answers after it too.
    ASSERT_TRUE(s.write(add_to_data_definition(s.next(), 74, "PLANE ALTITUDE", "feet", kFloat64)));
    ASSERT_TRUE(s.write(request_data_on_sim_object(s.next(), 75, 74, kUserObject, kSimFrame)));
    ASSERT_TRUE(s.wait_for(kReplyObjectData)) << "no data at the simulation frames";
    ASSERT_TRUE(s.write(RequestBuilder(kRequestFlightLoad, s.next()).text("keys flight", 260).finish()));
    EXPECT_EQ(file_event(s, 72), saved);
    std::optional<Message> after;
    while ((after = s.wait_for(kReplyObjectData, 30000)) && after->u32(12) != 75) {
    }
    EXPECT_TRUE(after) << "the simulation-frame request ended with the load";
    EXPECT_TRUE(host_.running());
}

// The link-local endpoints listen on the machine's link-local addresses of their family and on no other.
// The endpoints of the list with a port or a pipe of their own are in the host's lines, where a client finds them,
// and serve there.
TEST_F(SettingsKeys, TheHostPrintsTheListsFixedPortAndPipeAndTheyServe) {
    const std::string port_line = "host: VelaLink server TCP 127.0.0.1:" + std::to_string(kFixedPort);
    const std::string pipe_line = "host: VelaLink server pipe \\\\.\\pipe\\" + kListedPipe;
    bool port_printed = false, pipe_printed = false;
    for (const std::string& line : host_.lines()) {
        port_printed = port_printed || line.find(port_line) != std::string::npos;
        pipe_printed = pipe_printed || line.find(pipe_line) != std::string::npos;
    }
    EXPECT_TRUE(port_printed) << port_line;
    EXPECT_TRUE(pipe_printed) << pipe_line;
    const std::vector<std::string> pipes = host_.pipes();
    EXPECT_NE(std::find(pipes.begin(), pipes.end(), "\\\\.\\pipe\\" + kListedPipe), pipes.end());
    std::string error;
    for (int pipe = 0; pipe < 2; ++pipe) {
        Session s;
        s.connection = pipe ? connect_pipe("\\\\.\\pipe\\" + kListedPipe, 5000, &error)
                            : connect_tcp(AF_INET, kFixedPort, &error);
        ASSERT_TRUE(s.connection) << error;
        ASSERT_TRUE(s.write(open_request(s.next(), "listed endpoint")));
        EXPECT_TRUE(s.wait_for(kReplyOpen)) << "no Open reply";
    }
}

TEST_F(SettingsKeys, LinkLocalEndpointsServeTheMachinesLinkLocalAddressesAlone) {
    size_t link_local_served = 0, tried = 0;
    for (int family : {AF_INET6, AF_INET})
        for (const sockaddr_storage& a : machine_addresses(family, kLinkLocalPort)) {
            const bool local = link_local(a);
            if (!local && tried >= 4) continue;
            ++tried;
            const bool served = served_at(a);
            EXPECT_EQ(served, local) << address_text(a);
            link_local_served += served && local;
        }
    if (link_local_served == 0)
        std::printf("settings keys: this machine has no link-local address; only the refusals were tried\n");
    // The automatic endpoint serves beside them.
    Session s = open("after the link-local tries");
    EXPECT_TRUE(s.connection);
}

}  // namespace
}  // namespace e2e
