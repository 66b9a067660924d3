// The server with real clients over a named pipe and loopback TCP: the Open
// handshake and its refusals, sessions ended by a lost connection, and the
// stop with clients connected.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "appframe/chains.h"
#include "platform/files/path_hooks.hxx"
#include "platform/threads/chains.hxx"
#include "test_support.hxx"
#include "velalink/transport/server/velalink_server.hxx"
#include "host_resources.hxx"
#include "velalink/transport/endpoints/comm_server.hxx"
#include "velalink/transport/dispatch/send.hxx"
#include "velalink/transport/server/transport_points.hxx"
#include "velalink/transport/handover/transport_window.hxx"
#include "velalink/transport/trace/trace.hxx"
#include "velalink/transport/trace/trace_outputs.hxx"
#include "velalink/transport/trace/trace_settings.hxx"
#include "velalink/services/requests/work_clock.hxx"
#include "velalink/services/services.hxx"
#include "velalink/transport/connections/transport_memory.hxx"
#include "platform/threads/main_turn.hxx"

using velalink::EndpointConfig;
using Bytes = std::string;

namespace {

constexpr char kPipeName[] = "VelaLinkServerTest\\sessions";
constexpr char kPipePath[] = "\\\\.\\pipe\\VelaLinkServerTest\\sessions";

std::string g_trace;
void WINAPI captured_trace(LPCSTR text) { g_trace += text; }

uint32_t word_at(const Bytes& b, size_t offset) {
    uint32_t v = 0;
    if (offset + 4 <= b.size()) memcpy(&v, b.data() + offset, 4);
    return v;
}

// The server's main-thread work: received messages, then the frame chain (poll, in-process pump).
void pump() {
    while (velalink::server_dispatch_one()) {
    }
    chain_execute(1, 0, nullptr);
}

bool wait_until(const std::function<bool()>& done, DWORD ms = 5000) {
    for (DWORD waited = 0; waited < ms; waited += 5) {
        pump();
        if (done()) return true;
        Sleep(5);
    }
    return done();
}

struct OpenFields {
    uint32_t version = 21, tag = 0x564C5800, major = 3, minor = 0, build_major = 0, build_minor = 0;
    uint32_t reserved = 0;
    std::string name = "Sessions test client";
    bool fill_name = false;  // all 256 bytes of the name non-zero
};

Bytes open_request(const OpenFields& f, uint32_t size = 296, uint32_t send_id = 1) {
    Bytes m(size, '\0');
    const uint32_t words[4] = {size, f.version, 0xF0000001, send_id};
    memcpy(&m[0], words, 16);
    if (size >= 296) {
        if (f.fill_name)
            memset(&m[16], 'n', 256);
        else
            memcpy(&m[16], f.name.c_str(), f.name.size() + 1);
        const uint32_t tail[6] = {f.reserved, f.tag, f.major, f.minor, f.build_major, f.build_minor};
        memcpy(&m[272], tail, sizeof tail);
    }
    return m;
}

Bytes request(uint32_t id, uint32_t size, uint32_t version = 21, uint32_t send_id = 2) {
    Bytes m(size, '\0');
    const uint32_t words[4] = {size, version, id, send_id};
    memcpy(&m[0], words, 16);
    return m;
}

// One client of the server: the bytes it writes and reads, by pipe or socket.
class Client {
public:
    virtual ~Client() = default;
    virtual bool send(const Bytes& bytes) = 0;
    // Bytes waiting now, without blocking; -1 when the server closed the connection.
    virtual int available() = 0;
    virtual Bytes read(size_t count) = 0;
    virtual void close() = 0;

    // The next whole message; empty when none arrived within the time.
    Bytes next_message(DWORD ms = 5000) {
        if (!wait_until([&] { return available() >= 4; }, ms)) return {};
        const Bytes size = read(4);
        const uint32_t n = word_at(size, 0);
        if (n < 4 || n > 65536) return size;
        if (!wait_until([&] { return available() >= static_cast<int>(n - 4); }, ms)) return size;
        return size + read(n - 4);
    }
    // True when the server closes the connection within the time.
    bool closed_by_server(DWORD ms = 5000) {
        return wait_until([&] { return available() < 0; }, ms);
    }
};

class PipeClient : public Client {
public:
    explicit PipeClient(const char* path) {
        for (int tries = 0; tries < 100 && pipe_ == INVALID_HANDLE_VALUE; ++tries) {
            pipe_ = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
            if (pipe_ == INVALID_HANDLE_VALUE) {
                pump();  // a slot whose client left is re-armed by the poll
                Sleep(10);
            }
        }
    }
    ~PipeClient() override { close(); }
    bool connected() const { return pipe_ != INVALID_HANDLE_VALUE; }
    bool send(const Bytes& bytes) override {
        DWORD written = 0;
        return WriteFile(pipe_, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
               written == bytes.size();
    }
    int available() override {
        DWORD count = 0;
        if (!PeekNamedPipe(pipe_, nullptr, 0, nullptr, &count, nullptr)) return -1;
        return static_cast<int>(count);
    }
    Bytes read(size_t count) override {
        Bytes out(count, '\0');
        DWORD got = 0;
        if (!ReadFile(pipe_, &out[0], static_cast<DWORD>(count), &got, nullptr)) got = 0;
        out.resize(got);
        return out;
    }
    void close() override {
        if (pipe_ != INVALID_HANDLE_VALUE) CloseHandle(pipe_);
        pipe_ = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE pipe_ = INVALID_HANDLE_VALUE;
};

class TcpClient : public Client {
public:
    explicit TcpClient(WORD port) {
        socket_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(port);
        if (connect(socket_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) close();
    }
    ~TcpClient() override { close(); }
    bool connected() const { return socket_ != INVALID_SOCKET; }
    bool send(const Bytes& bytes) override {
        return ::send(socket_, bytes.data(), static_cast<int>(bytes.size()), 0) == static_cast<int>(bytes.size());
    }
    int available() override {
        fd_set set;
        FD_ZERO(&set);
        FD_SET(socket_, &set);
        timeval zero{};
        if (select(0, &set, nullptr, nullptr, &zero) <= 0) return 0;
        char probe[4096];
        const int n = recv(socket_, probe, sizeof probe, MSG_PEEK);
        return n <= 0 ? -1 : n;
    }
    Bytes read(size_t count) override {
        Bytes out(count, '\0');
        size_t got = 0;
        while (got < count) {
            const int n = recv(socket_, &out[got], static_cast<int>(count - got), 0);
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
        out.resize(got);
        return out;
    }
    void close() override {
        if (socket_ != INVALID_SOCKET) closesocket(socket_);
        socket_ = INVALID_SOCKET;
    }

private:
    SOCKET socket_ = INVALID_SOCKET;
};

WORD published_ipv4_port() {
    char text[32] = {};
    DWORD size = sizeof(text) - 1;
    if (RegGetValueA(HKEY_CURRENT_USER, velalink::kPortKeys[0], "VelaLink_Port_IPv4", RRF_RT_REG_SZ, nullptr, text,
                     &size) != ERROR_SUCCESS)
        return 0;
    return static_cast<WORD>(strtoul(text, nullptr, 10));
}

EndpointConfig endpoint(const char* protocol, const char* port, DWORD clients) {
    EndpointConfig c;
    c.Protocol = protocol;
    c.Scope = "local";
    c.Port = port;
    c.MaxClients = clients;
    c.MaxRecvSize = 41088;
    return c;
}

// Callbacks on the chain that are not marked deleted.
int live_entries(CHAINID id) {
    platform::ChainList* list = platform::chain_list(id);
    int live = 0;
    for (DWORD i = 0; list && i < list->count; ++i)
        if (!(list->entries()[i].flags & platform::kChainEntryDeleted)) ++live;
    return live;
}

// The session of the connection that sent the last message, and its index.
velalink::ClientSession* last_session(int* index = nullptr) {
    const int i = velalink::current_client_index();
    if (index) *index = i;
    return velalink::velalink_server() ? velalink::velalink_server()->FindClient(i) : nullptr;
}

// Two request families of the test's own, one after the other: the first's end of one chosen client takes
// longer than a close poll's whole budget (on the clock the poll reads), of another more than half of it; the
// second records the ends it saw.
int32_t g_slow_client = -1, g_half_slow_client = -1;
std::vector<int32_t> g_ended_after_slow;
int g_fills = 0;
void slow_family_fill(velalink::SessionMethods&) { ++g_fills; }
void recording_family_fill(velalink::SessionMethods&) { g_fills += 2; }
void slow_end(int32_t client) {
    if (client != g_slow_client && client != g_half_slow_client) return;
    const LONGLONG begun = velalink::work_clock_now();
    LONGLONG budget = velalink::kClosePollBudgetUs * platform::performance_counter_frequency() / 1000000;
    if (client == g_half_slow_client) budget = budget * 3 / 5;
    while (velalink::work_clock_now() - begun <= budget) {
    }
}
void recorded_end(int32_t client) { g_ended_after_slow.push_back(client); }
const velalink::ServiceRegistrar g_slow_family({"slow test family", slow_family_fill, slow_end, nullptr, nullptr});
const velalink::ServiceRegistrar g_after_family({"recording test family", recording_family_fill, recorded_end, nullptr,
                                                 nullptr});

// Whether the slot's close is recorded (for the server's poll to end its session) within a few seconds.
bool close_recorded(int index) {
    const DWORD until = GetTickCount() + 5000;
    while (!CommServer_ConnectionClosed(index) && GetTickCount() < until) Sleep(5);
    return CommServer_ConnectionClosed(index);
}

bool ended_after_slow(int32_t client) {
    return std::find(g_ended_after_slow.begin(), g_ended_after_slow.end(), client) != g_ended_after_slow.end();
}

class ServerTest : public testing::Test {
protected:
    void SetUp() override {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
        platform::chain_system_init();
        folder_ = test_support::make_temp_dir("server");
        ASSERT_TRUE(test_support::write_file(folder_ + "VelaLink.ini",
                                             "[VelaLink]\r\nOutputDebugString=on\r\nLevel=Verbose\r\n"));
        velalink::trace_settings_path_set((folder_ + "VelaLink.ini").c_str());
        velalink::trace_debugger_output_set(captured_trace);
        g_trace.clear();
        CommServer_SetInProcAllowed(TRUE);
        velalink::server_start(endpoint("Pipe", kPipeName, 3));
    }
    void TearDown() override {
        velalink::server_stop();
        EXPECT_EQ(velalink::velalink_server(), nullptr);
        EXPECT_FALSE(velalink::server_started());
        velalink::trace_settings_path_set(nullptr);
        velalink::trace_debugger_output_set(nullptr);
        velalink::trace_level = velalink::TRACE_LEVEL_OFF;
        CommServer_SetInProcAllowed(TRUE);
        platform::chain_system_shutdown();
        WSACleanup();
    }
    // A pipe client that sent a good Open and got its reply.
    std::unique_ptr<PipeClient> opened_client(Bytes* reply = nullptr) {
        auto client = std::make_unique<PipeClient>(kPipePath);
        EXPECT_TRUE(client->connected());
        EXPECT_TRUE(client->send(open_request({})));
        const Bytes got = client->next_message();
        EXPECT_EQ(word_at(got, 8), 2u);
        if (reply) *reply = got;
        return client;
    }
    std::string folder_;
};

TEST_F(ServerTest, OpenOfTheCurrentClientGetsTheReplyWithItsGeneration) {
    Bytes reply;
    auto first = opened_client(&reply);
    int index = -1;
    velalink::ClientSession* session = last_session(&index);
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(session->client_number(), 0);
    EXPECT_EQ(session->protocol_version(), 21u);
    EXPECT_EQ(session->application_name(), "Sessions test client");
    EXPECT_EQ(session->connection_index(), index);

    ASSERT_EQ(reply.size(), 308u);
    EXPECT_EQ(word_at(reply, 0), 308u);
    EXPECT_EQ(word_at(reply, 4), 21u);
    EXPECT_EQ(Bytes(reply.data() + 12), "Kestrom\xAE Velatrix\xAE v3");
    EXPECT_EQ(reply.find_first_not_of('\0', 12 + 22), 268u);  // the rest of the name field is 0
    const uint32_t versions[8] = {3, 0, 3, 0, 3, 0, 0, 0};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(word_at(reply, 268 + 4 * i), versions[i]) << i;
    EXPECT_NE(word_at(reply, 300), 0u);
    EXPECT_EQ(word_at(reply, 300), CommServer_ConnectionGeneration(index));
    EXPECT_EQ(word_at(reply, 304), 0u);

    // The session serves the connection's next requests: Test gets its echo.
    Bytes test = request(0xF0000003, 20);
    test[16] = 1;
    ASSERT_TRUE(first->send(test));
    const Bytes echo = first->next_message();
    EXPECT_EQ(echo.size(), 48u);
    EXPECT_EQ(word_at(echo, 4), 21u);

    // Without the in-process channel the reply offers no generation; client numbers go on.
    CommServer_SetInProcAllowed(FALSE);
    Bytes second_reply;
    auto second = opened_client(&second_reply);
    ASSERT_NE(last_session(), nullptr);
    EXPECT_EQ(last_session()->client_number(), 1);
    EXPECT_EQ(word_at(second_reply, 300), 0u);
    EXPECT_EQ(velalink::velalink_server()->clients().size(), 2u);
    EXPECT_NE(g_trace.find("Open: Version=0x00000015  Name=\"Sessions test client\""), std::string::npos) << g_trace;
}

TEST_F(ServerTest, OpensOfOlderAcceptedBuildsRecordTheirProtocolAndFlag) {
    struct Case {
        uint32_t version, tag, major, minor, build_major, build_minor;
        bool compatibility;
    } cases[] = {
        {20, 0x564C5800, 2, 5, 0, 0, false},
        {5, 0x564C5800, 1, 0, 20, 0, false},
        {2, 0x4B565200, 1, 2, 0, 0, true},
    };
    for (const Case& c : cases) {
        PipeClient client(kPipePath);
        ASSERT_TRUE(client.connected());
        OpenFields f;
        f.version = c.version, f.tag = c.tag, f.major = c.major, f.minor = c.minor;
        f.build_major = c.build_major, f.build_minor = c.build_minor;
        ASSERT_TRUE(client.send(open_request(f)));
        EXPECT_EQ(word_at(client.next_message(), 8), 2u) << c.version;
        ASSERT_NE(last_session(), nullptr) << c.version;
        EXPECT_EQ(last_session()->protocol_version(), c.version);
        EXPECT_EQ(last_session()->compatibility(), c.compatibility) << c.version;
        // A request of another protocol version is refused with exception 5.
        ASSERT_TRUE(client.send(request(0xF0000002, 16, 21 + c.version)));
        const Bytes refused = client.next_message();
        EXPECT_EQ(word_at(refused, 8), 1u);
        EXPECT_EQ(word_at(refused, 12), 5u);
    }
}

TEST_F(ServerTest, RefusedOpensLeaveNoSession) {
    struct Case {
        const char* what;
        OpenFields fields;
        uint32_t size;
        uint32_t exception, index;
        bool quit;  // a session was made and destroyed: the quit message follows
    };
    OpenFields newer_build_of_older_protocol;
    newer_build_of_older_protocol.major = 2, newer_build_of_older_protocol.minor = 5;
    OpenFields unknown_tag;
    unknown_tag.tag = 0x41424300;
    OpenFields name_without_nul;
    name_without_nul.fill_name = true;
    OpenFields reserved_set;
    reserved_set.reserved = 1;
    const Case cases[] = {
        {"2.5 under protocol 21", newer_build_of_older_protocol, 296, 5, 0, true},
        {"unknown product tag", unknown_tag, 296, 5, 0, true},
        {"name fills its field", name_without_nul, 296, 2, 16, false},
        {"reserved word set", reserved_set, 296, 2, 16, false},
        {"one byte short", OpenFields{}, 295, 2, 0, false},
    };
    for (const Case& c : cases) {
        PipeClient client(kPipePath);
        ASSERT_TRUE(client.connected()) << c.what << g_trace;
        ASSERT_TRUE(client.send(open_request(c.fields, c.size, 7)));
        const Bytes exception = client.next_message();
        ASSERT_EQ(exception.size(), 24u) << c.what;
        EXPECT_EQ(word_at(exception, 8), 1u) << c.what;
        EXPECT_EQ(word_at(exception, 12), c.exception) << c.what;
        EXPECT_EQ(word_at(exception, 16), 7u) << c.what;
        EXPECT_EQ(word_at(exception, 20), c.index) << c.what;
        if (c.quit) {
            const Bytes quit = client.next_message();
            EXPECT_EQ(quit.size(), 12u) << c.what;
            EXPECT_EQ(word_at(quit, 8), 3u) << c.what;
        }
        EXPECT_EQ(client.next_message(300), Bytes()) << c.what;  // no Open reply
        EXPECT_EQ(last_session(), nullptr) << c.what;
    }
    EXPECT_TRUE(velalink::velalink_server()->clients().empty());
    EXPECT_TRUE(velalink::velalink_server()->connections().empty());
}

TEST_F(ServerTest, ALostConnectionEndsItsSessionAndTheSlotServesTheNextClient) {
    // Three slots: once all are taken, a fourth client is served only by a re-armed slot.
    auto a = opened_client();
    int index_a = -1;
    ASSERT_NE(last_session(&index_a), nullptr);
    auto b = opened_client();
    auto c = opened_client();
    EXPECT_EQ(velalink::velalink_server()->connections().size(), 3u);

    // Close only traces; the session ends with the connection.
    ASSERT_TRUE(a->send(request(0xF0000002, 16)));
    ASSERT_TRUE(wait_until([] { return g_trace.find("Close: ") != std::string::npos; }));
    EXPECT_NE(velalink::velalink_server()->FindClient(index_a), nullptr);
    a->close();
    ASSERT_TRUE(wait_until([&] { return velalink::velalink_server()->FindClient(index_a) == nullptr; }));
    EXPECT_EQ(velalink::velalink_server()->clients().size(), 2u);
    // Reason 4 (reset) or 5 (peer closed), as the system reports the pipe's end.
    EXPECT_TRUE(g_trace.find("Disconnected! (4, ") != std::string::npos ||
                g_trace.find("Disconnected! (5, ") != std::string::npos)
        << g_trace;

    auto d = opened_client();
    ASSERT_NE(last_session(), nullptr);
    EXPECT_EQ(last_session()->client_number(), 3);
    EXPECT_EQ(velalink::velalink_server()->connections().size(), 3u);
}

// A storm of closes is taken a bounded number a poll: the rest wait, flagged,
// for the next turn, and every session still ends and every slot serves again.
TEST_F(ServerTest, ClosedSlotsAreHandledABoundedNumberAPollAndNoneIsLost) {
    constexpr int kClients = velalink::kClosesPerPoll * 2 + 5;
    velalink::server_start(endpoint("IPv4", "0", kClients));
    const WORD port = published_ipv4_port();
    ASSERT_NE(port, 0);
    auto open_all = [&] {
        std::vector<std::unique_ptr<TcpClient>> clients;
        for (int i = 0; i < kClients; ++i) {
            clients.push_back(std::make_unique<TcpClient>(port));
            EXPECT_TRUE(clients.back()->send(open_request({})));
            EXPECT_EQ(word_at(clients.back()->next_message(), 8), 2u) << i;
        }
        return clients;
    };
    auto clients = open_all();
    std::vector<int> indexes;
    for (const auto& entry : velalink::velalink_server()->connections()) indexes.push_back(entry.first);
    ASSERT_EQ(indexes.size(), size_t(kClients));
    for (auto& client : clients) client->close();
    // Every close has been recorded before the server's poll runs.
    for (int index : indexes) ASSERT_TRUE(close_recorded(index)) << index;
    // No poll ends more sessions than its bound; the rest wait flagged. (A poll may take a slot of the
    // fixture's other endpoint, or one whose re-arm is still on its way, and end no session.)
    // Polled until all have ended, on the clock: a busy machine may leave many polls with nothing to end.
    size_t most = 0;
    const DWORD until = GetTickCount() + 20000;
    while ((!velalink::velalink_server()->connections().empty() || velalink::velalink_server()->ending() > 0) &&
           GetTickCount() < until) {
        const size_t before = velalink::velalink_server()->connections().size();
        velalink::poll_broken_connections(false);
        const size_t ended = before - velalink::velalink_server()->connections().size();
        EXPECT_LE(ended, size_t(velalink::kClosesPerPoll));
        most = std::max(most, ended);
        if (ended == 0) Sleep(1);
    }
    EXPECT_GE(most, 1u);
    EXPECT_TRUE(velalink::velalink_server()->connections().empty());
    EXPECT_TRUE(velalink::velalink_server()->clients().empty());
    // Every slot was re-armed: all of them serve a client again.
    auto again = open_all();
    EXPECT_EQ(velalink::velalink_server()->connections().size(), size_t(kClients));
}

// A session whose end takes longer than a poll's budget ends over several polls: what is left of it waits
// for the next, its slot takes no client before it is gone, and the slot's next client gets nothing of it.
TEST_F(ServerTest, ASessionsEndPastThePollsBudgetGoesOnAtTheNextPollBeforeItsSlotServesAgain) {
    const LONG held_before = velalink::transport_held_bytes();
    auto a = opened_client();
    int index_a = -1;
    velalink::ClientSession* session = last_session(&index_a);
    ASSERT_NE(session, nullptr);
    const int32_t number_a = session->client_number();
    auto b = opened_client();
    auto c = opened_client();  // every pipe slot taken: a fourth client needs a's slot
    g_slow_client = number_a;
    g_ended_after_slow.clear();
    a->close();
    ASSERT_TRUE(close_recorded(index_a));

    velalink::poll_broken_connections(false);
    // The poll stopped after the slow family: the session has left the maps, the families after it wait.
    EXPECT_EQ(velalink::velalink_server()->FindClient(index_a), nullptr);
    EXPECT_EQ(velalink::velalink_server()->clients().count(number_a), 0u);
    EXPECT_EQ(velalink::velalink_server()->ending(), 1u);
    EXPECT_FALSE(ended_after_slow(number_a));
    HANDLE early = CreateFileA(kPipePath, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(early, INVALID_HANDLE_VALUE) << "a slot took a client before its session had ended";
    if (early != INVALID_HANDLE_VALUE) CloseHandle(early);

    velalink::poll_broken_connections(false);
    EXPECT_TRUE(ended_after_slow(number_a));
    EXPECT_EQ(velalink::velalink_server()->ending(), 0u);
    g_slow_client = -1;

    // The re-armed slot's next client: its Open's reply first, then nothing (no quit message of the old one).
    Bytes reply;
    auto d = opened_client(&reply);
    int index_d = -1;
    ASSERT_NE(last_session(&index_d), nullptr);
    EXPECT_EQ(index_d, index_a);
    EXPECT_EQ(word_at(reply, 8), 2u);
    EXPECT_EQ(d->next_message(200), Bytes());
    EXPECT_EQ(velalink::velalink_server()->clients().size(), 3u);
    b.reset();
    c.reset();
    d.reset();
    EXPECT_TRUE(wait_until([] {
        return velalink::velalink_server()->connections().empty() && velalink::velalink_server()->ending() == 0;
    }));
    EXPECT_TRUE(velalink::velalink_server()->clients().empty());
    EXPECT_TRUE(wait_until([&] { return velalink::transport_held_bytes() == held_before; }))
        << velalink::transport_held_bytes() << " bytes held, " << held_before << " before";
}

// A step that took more than half the budget leaves no room for another as long: the poll stops after it, though
// its budget is not spent, and the rest of the end goes on at the next poll.
TEST_F(ServerTest, APollBeginsNoStepThatWouldPassItsBudgetWereItAsLongAsTheLongestItTook) {
    auto a = opened_client();
    int index_a = -1;
    velalink::ClientSession* session = last_session(&index_a);
    ASSERT_NE(session, nullptr);
    const int32_t number_a = session->client_number();
    g_half_slow_client = number_a;
    g_ended_after_slow.clear();
    a->close();
    ASSERT_TRUE(close_recorded(index_a));

    velalink::poll_broken_connections(false);
    EXPECT_EQ(velalink::velalink_server()->FindClient(index_a), nullptr);
    EXPECT_FALSE(ended_after_slow(number_a)) << "a step began where one as long as the slow one would not fit";
    EXPECT_EQ(velalink::velalink_server()->ending(), 1u);
    EXPECT_TRUE(wait_until([] {
        velalink::poll_broken_connections(false);
        return velalink::velalink_server()->ending() == 0;
    }));
    EXPECT_TRUE(ended_after_slow(number_a));
    g_half_slow_client = -1;
    Bytes reply;
    auto b = opened_client(&reply);  // the slot serves again
    EXPECT_EQ(word_at(reply, 8), 2u);
}

TEST_F(ServerTest, StopSendsEveryClientTheQuitMessageAndClosesTheEndpoints) {
    velalink::server_start(endpoint("IPv4", "0", 2));  // a second endpoint of the running server
    const WORD port = published_ipv4_port();
    ASSERT_NE(port, 0);
    auto pipe = opened_client();
    TcpClient tcp(port);
    ASSERT_TRUE(tcp.connected());
    ASSERT_TRUE(tcp.send(open_request({})));
    EXPECT_EQ(word_at(tcp.next_message(), 8), 2u);
    EXPECT_EQ(velalink::velalink_server()->clients().size(), 2u);
    // The polls on the frame, four-second and dialog-frame chains, the in-process pump, the sim events.
    EXPECT_EQ(live_entries(1), 2);
    EXPECT_EQ(live_entries(4), 1);
    EXPECT_EQ(live_entries(7), 2);
    EXPECT_EQ(live_entries(16), 1);

    velalink::server_stop();
    for (CHAINID id : {1, 4, 7, 16}) EXPECT_EQ(live_entries(id), 0) << id;
    EXPECT_EQ(velalink::velalink_server(), nullptr);
    for (Client* client : {static_cast<Client*>(pipe.get()), static_cast<Client*>(&tcp)}) {
        const Bytes quit = client->next_message();
        EXPECT_EQ(quit.size(), 12u) << (client == pipe.get() ? "pipe" : "tcp");
        EXPECT_EQ(word_at(quit, 0), 12u);
        EXPECT_EQ(word_at(quit, 4), 21u);
        EXPECT_EQ(word_at(quit, 8), 3u);
        EXPECT_TRUE(client->closed_by_server()) << (client == pipe.get() ? "pipe" : "tcp");
    }
    EXPECT_EQ(published_ipv4_port(), 0);
    EXPECT_EQ(CommServer_SlotCount(), 0);

    // A later start sets the server up again.
    velalink::server_start(endpoint("Pipe", kPipeName, 1));
    ASSERT_NE(velalink::velalink_server(), nullptr);
    auto again = opened_client();
    ASSERT_NE(last_session(), nullptr);
    EXPECT_EQ(last_session()->client_number(), 0);
}

TEST_F(ServerTest, TheLoadedAircraftEventKeepsTheQualifiedPath) {
    platform::set_application_folder(folder_.c_str());
    char name[] = "SimObjects\\Airplanes\\Test\\..\\Test\\aircraft";
    chain_execute(16, 44, name);
    EXPECT_EQ(std::string(velalink::server_loaded_aircraft_path()),
              folder_ + "SimObjects\\Airplanes\\Test\\aircraft.air");
    chain_execute(16, 45, name);  // other events leave it
    EXPECT_EQ(std::string(velalink::server_loaded_aircraft_path()),
              folder_ + "SimObjects\\Airplanes\\Test\\aircraft.air");
    platform::set_application_folder(nullptr);
}

// Connection cycles in several manners, with and without a session, must give
// back what they took: the process's handles and the wineserver's memory,
// which holds every socket and pipe of the prefix.
TEST_F(ServerTest, ConnectionCyclesLeaveNothingBehindInTheHostOrTheWineserver) {
    velalink::server_start(endpoint("IPv4", "0", 4));
    const WORD port = published_ipv4_port();
    ASSERT_NE(port, 0);
    auto cycle = [&](int manner) {
        std::unique_ptr<Client> client;
        if (manner < 3)
            client = std::make_unique<TcpClient>(port);
        else
            client = std::make_unique<PipeClient>(kPipePath);
        if (manner % 3 == 1) client->send(request(0xF0000003, 20));  // no session: dropped
        if (manner % 3 == 2) {
            client->send(open_request({}));
            EXPECT_EQ(word_at(client->next_message(), 8), 2u);
        }
        client->close();
        for (int i = 0; i < 3; ++i) {
            pump();
            chain_execute(4, 0, nullptr);  // the scanning poll re-arms what closed
        }
    };
    auto cycles = [&](int count) {
        for (int i = 0; i < count; ++i) cycle(i % 6);
        wait_until([] { return velalink::velalink_server()->connections().empty(); });
        Sleep(100);
    };
    cycles(120);  // warm: pools, the trace, the wineserver's own tables
    const long memory = host_resources::wineserver_kib();
    const long handles = host_resources::handle_count(GetCurrentProcessId());
    if (memory < 0 || handles < 0) GTEST_SKIP() << "the wineserver's memory or the handle count cannot be read here";
    cycles(600);
    // An accept that received data with it used to leave about 2 KiB each: 600 KiB here.
    EXPECT_LT(host_resources::wineserver_kib() - memory, 120) << "KiB more after 600 cycles";
    EXPECT_LE(host_resources::handle_count(GetCurrentProcessId()) - handles, 4);
}

}  // namespace
