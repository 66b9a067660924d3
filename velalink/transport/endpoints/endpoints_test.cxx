// Endpoints over real pipes and loopback sockets: slots, the instance limit,
// published ports, close reasons seen by the poll, re-arming and the stop.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <functional>

#include <iphlpapi.h>

#include <map>
#include <mutex>
#include <set>

#include "velalink/transport/connections/test_support/connection_fixture.hxx"
#include "appframe/velalink_transport.h"
#include "velalink/transport/endpoints/comm_server.hxx"
#include "velalink/transport/endpoints/send_threads.hxx"
#include "platform/config/configuration.hxx"
#include "platform/threads/job_scheduler.hxx"
#include "test_support.hxx"
#include "test_thread.hxx"
#include "velalink/transport/connections/transport_state.hxx"
#include "velalink/transport/handover/received_queue.hxx"
#include "velalink/transport/trace/trace.hxx"
#include "velalink/transport/trace/trace_outputs.hxx"
#include "velalink/transport/trace/trace_settings.hxx"

using namespace connection_test;
using velalink::EndpointConfig;

namespace {

struct Dispatched {
    int index;
    Bytes bytes;
};
std::mutex g_lock;
std::vector<Dispatched> g_dispatched;

void record(int index, const BYTE* data, DWORD size) {
    std::lock_guard<std::mutex> hold(g_lock);
    g_dispatched.push_back({index, Bytes(reinterpret_cast<const char*>(data), size)});
}

// Dispatches what has arrived until one message was handed on.
bool next_dispatched(Dispatched* out, DWORD ms = 5000) {
    const bool got = wait_until([&] {
        CommServer_DispatchOne();
        std::lock_guard<std::mutex> hold(g_lock);
        return !g_dispatched.empty();
    }, ms);
    if (!got) return false;
    std::lock_guard<std::mutex> hold(g_lock);
    *out = g_dispatched.front();
    g_dispatched.erase(g_dispatched.begin());
    return true;
}

// A request-sized message (header of 16 bytes at least).
Bytes request(DWORD size, int seed) { return message(size, seed); }

std::string read_port_value(const char* key, const char* name) {
    char text[32] = {};
    DWORD size = sizeof(text) - 1, type = 0;
    HKEY k;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, key, 0, KEY_READ, &k) != ERROR_SUCCESS) return "<no key>";
    const LONG r = RegQueryValueExA(k, name, nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
    RegCloseKey(k);
    if (r != ERROR_SUCCESS || type != REG_SZ) return "<no value>";
    return std::string(text, strnlen(text, size));
}

SOCKET connect_tcp(int family, WORD port) {
    SOCKET s = socket(family, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_storage address{};
    int length;
    if (family == AF_INET6) {
        auto* a = reinterpret_cast<sockaddr_in6*>(&address);
        a->sin6_family = AF_INET6;
        a->sin6_addr = in6addr_loopback;
        a->sin6_port = htons(port);
        length = sizeof(*a);
    } else {
        auto* a = reinterpret_cast<sockaddr_in*>(&address);
        a->sin_family = AF_INET;
        a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a->sin_port = htons(port);
        length = sizeof(*a);
    }
    if (connect(s, reinterpret_cast<sockaddr*>(&address), length) != 0) {
        closesocket(s);
        return INVALID_SOCKET;
    }
    return s;
}

HANDLE open_pipe(const char* path) {
    for (int tries = 0; tries < 100; ++tries) {
        HANDLE h = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (h != INVALID_HANDLE_VALUE) return h;
        Sleep(10);
    }
    return INVALID_HANDLE_VALUE;
}

bool write_pipe(HANDLE h, const Bytes& bytes) {
    DWORD written = 0;
    return WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) && written == bytes.size();
}

Bytes read_pipe(HANDLE h, size_t count) {
    Bytes out(count, '\0');
    size_t got = 0;
    while (got < count) {
        DWORD n = 0;
        if (!ReadFile(h, &out[got], static_cast<DWORD>(count - got), &n, nullptr) || n == 0) break;
        got += n;
    }
    out.resize(got);
    return out;
}

struct Closed {
    int index = -1;
    DWORD reason = 0, status = 0;
};
bool next_closed(Closed* out, DWORD ms = 5000) {
    return wait_until([&] { return CommServer_NextClosed(true, &out->index, &out->reason, &out->status); }, ms);
}

// While set, the send threads stop before queuing anything for this slot, as a busy thread would.
velalink::CommServerConnection* g_stalled_slot = nullptr;
std::vector<velalink::CommServerConnection*> g_stalled_slots;
HANDLE g_stall_release = nullptr;

class EndpointTest : public testing::Test {
protected:
    void SetUp() override {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 0), &data);
        CommServer_SetDispatcher(record);
        std::lock_guard<std::mutex> hold(g_lock);
        g_dispatched.clear();
    }
    void TearDown() override {
        if (g_stall_release) SetEvent(g_stall_release);
        const DWORD start = GetTickCount();
        CommServer_StopTransport();
        // A watchdog, not a measure: the stop waits at most kStopWaitMs on its own clock for I/O still outstanding.
        EXPECT_LT(GetTickCount() - start, velalink::kStopWaitMs + 1000);
        EXPECT_EQ(velalink::live_connection_count(), 0);
        EXPECT_EQ(velalink::pipe_instance_count(velalink::kDefaultPipePath), 0u);
        velalink::normal_queue().clear();
        CommServer_SetDispatcher(nullptr);
        for (SOCKET s : clients) closesocket(s);
        velalink::take_closed_flag();
        WSACleanup();
        velalink::send_handoff_hook = nullptr;
        velalink::send_wake_hook = nullptr;
        velalink::completion_hook = nullptr;
        if (g_stall_release) CloseHandle(g_stall_release), g_stall_release = nullptr;
        g_stalled_slot = nullptr;
        g_stalled_slots.clear();
    }
    static EndpointConfig config(const char* protocol, const char* scope, DWORD clients, const char* port,
                                 DWORD max_recv = 8192) {
        EndpointConfig c;
        c.Protocol = protocol;
        c.Scope = scope;
        c.MaxClients = clients;
        c.Port = port;
        c.MaxRecvSize = max_recv;
        return c;
    }
    // The port of the listener behind the slot made last (whose index is the one before the next).
    static WORD listening_port() { return port_of(CommServer_FindConnection(velalink::next_connection_index() - 1)); }
    static WORD port_of(velalink::CommServerConnection* slot) {
        if (!slot) return 0;
        sockaddr_in bound{};
        int length = sizeof(bound);
        if (getsockname(slot->listening_socket, reinterpret_cast<sockaddr*>(&bound), &length) != 0) return 0;
        return ntohs(bound.sin_port);
    }
    // Connects that many clients; their slots' indexes.
    std::vector<int> connect_clients(WORD port, int count) {
        std::vector<int> indexes;
        for (int k = 0; k < count; ++k) {
            const SOCKET s = connect_tcp(AF_INET, port);
            EXPECT_NE(s, INVALID_SOCKET);
            clients.push_back(s);
            send_all(s, request(16, k));  // connected once its client's first bytes arrived
            Dispatched got;
            EXPECT_TRUE(next_dispatched(&got));
            indexes.push_back(got.index);
        }
        return indexes;
    }
    // Connects that many clients to the pipe (their handles added to `pipes`); their slots' indexes.
    static std::vector<int> connect_pipes(const char* path, int count, std::vector<HANDLE>* pipes) {
        std::vector<int> indexes;
        for (int i = 0; i < count; ++i) {
            HANDLE h = open_pipe(path);
            EXPECT_NE(h, INVALID_HANDLE_VALUE);
            if (h == INVALID_HANDLE_VALUE) break;
            pipes->push_back(h);
            EXPECT_TRUE(write_pipe(h, request(16, i)));
            Dispatched got;
            if (!next_dispatched(&got)) break;
            indexes.push_back(got.index);
        }
        EXPECT_EQ(indexes.size(), size_t(count)) << "clients connected";
        return indexes;
    }
    // A walk's sends through the gathering: two for each slot, of sizes that differ by slot and frame.
    static void walk(const std::vector<int>& indexes, std::vector<Bytes>& sent, int frame) {
        const int slots = int(indexes.size());
        CommServer_GatherSends(true);
        for (int i = 0; i < 2 * slots; ++i) {
            const int k = i % slots;
            const Bytes one = request(16 + (i * 5 + k) % 30, frame * 100 + i);
            sent[size_t(k)] += one;
            CommServer_SendToConnection(indexes[size_t(k)], block_of(one), DWORD(one.size()));
        }
        CommServer_GatherSends(false);
    }
    std::vector<SOCKET> clients;
};

TEST_F(EndpointTest, TheDefaultPipeArmsAtMost255InstancesAndServesAClient) {
    CommServer_StartEndpoint(config("Pipe", "local", 300, "0"));
    EXPECT_EQ(CommServer_SlotCount(), 255);
    EXPECT_EQ(velalink::pipe_instance_count(velalink::kDefaultPipePath), 255u);

    HANDLE client = open_pipe(velalink::kDefaultPipePath);
    ASSERT_NE(client, INVALID_HANDLE_VALUE);
    const Bytes hello = request(24, 1);
    ASSERT_TRUE(write_pipe(client, hello));
    Dispatched got;
    ASSERT_TRUE(next_dispatched(&got));
    EXPECT_EQ(got.bytes, hello);
    const DWORD generation = CommServer_LookupGeneration(got.index);
    EXPECT_NE(generation, 0u);

    const Bytes reply = request(40, 2);
    EXPECT_EQ(CommServer_SendToConnection(got.index, block_of(reply), 40), 1u);
    EXPECT_EQ(read_pipe(client, 40), reply);

    CloseHandle(client);
    Closed closed;
    ASSERT_TRUE(next_closed(&closed));
    EXPECT_EQ(closed.index, got.index);
    EXPECT_EQ(closed.reason, static_cast<DWORD>(velalink::CLOSE_RESET));
    EXPECT_EQ(CommServer_LookupGeneration(got.index), 0u);
    EXPECT_EQ(velalink::pipe_instance_count(velalink::kDefaultPipePath), 254u);
    // A reply after the client left is dropped.
    EXPECT_EQ(CommServer_SendToConnection(got.index, block_of(reply), 40), 0u);

    CommServer_Rearm(got.index);
    const DWORD next = CommServer_LookupGeneration(got.index);
    EXPECT_NE(next, 0u);
    EXPECT_NE(next, generation);
    // The instance itself is made on the slot's completion thread.
    EXPECT_TRUE(wait_until([] { return velalink::pipe_instance_count(velalink::kDefaultPipePath) == 255u; }));
    // The old generation's reply goes nowhere, the new client is served.
    EXPECT_EQ(CommServer_SendToGeneration(got.index, generation, block_of(reply), 40), 0u);
    HANDLE second = open_pipe(velalink::kDefaultPipePath);
    ASSERT_NE(second, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(write_pipe(second, request(16, 3)));
    ASSERT_TRUE(next_dispatched(&got));
    EXPECT_EQ(got.bytes, request(16, 3));
    CloseHandle(second);
}

TEST_F(EndpointTest, EndpointsSharingAPipeNameShareItsInstanceLimit) {
    CommServer_StartEndpoint(config("Pipe", "global", 200, "endpoints_test_shared"));
    CommServer_StartEndpoint(config("Pipe", "global", 200, "endpoints_test_shared"));
    EXPECT_EQ(CommServer_SlotCount(), 400);
    EXPECT_EQ(velalink::pipe_instance_count("\\\\.\\pipe\\endpoints_test_shared"), 255u);
    HANDLE client = open_pipe("\\\\.\\pipe\\endpoints_test_shared");
    ASSERT_NE(client, INVALID_HANDLE_VALUE);
    CloseHandle(client);
}

TEST_F(EndpointTest, ProtocolsAndScopesThatStartNothing) {
    CommServer_StartEndpoint(config("pipe", "local", 4, "0"));  // not "Pipe": TCP listening nowhere
    CommServer_StartEndpoint(config("IPv6", "nearby", 4, "0"));
    CommServer_StartEndpoint(config("Auto", "local", 0, "0"));
    EXPECT_EQ(CommServer_SlotCount(), 0);
    EXPECT_EQ(velalink::pipe_instance_count(velalink::kDefaultPipePath), 0u);
}

// Replies find their slot by its connection index: every slot of every endpoint, and no slot for an index that
// is not one (taken by something else between two endpoints, beyond the last, below the first, a stopped one's).
TEST_F(EndpointTest, ASlotIsFoundByItsIndexAndNoOtherIndexFindsOne) {
    const int earlier = velalink::next_connection_index();  // below the first slot
    CommServer_StartEndpoint(config("IPv4", "global", 3, "0"));
    const int hole = velalink::next_connection_index();
    CommServer_StartEndpoint(config("IPv4", "global", 2, "0"));
    const int end = velalink::next_connection_index();
    for (int i = hole - 3; i < end; ++i) {
        velalink::CommServerConnection* slot = CommServer_FindConnection(i);
        if (i == hole) {
            EXPECT_EQ(slot, nullptr);
            continue;
        }
        ASSERT_NE(slot, nullptr) << i;
        EXPECT_EQ(slot->connection_index, i);
    }
    for (int i : {earlier, end, end + 1000, -1, INT_MIN, INT_MAX}) {
        EXPECT_EQ(CommServer_FindConnection(i), nullptr) << i;
        EXPECT_EQ(CommServer_SendToConnection(i, block_of(request(16, i & 0xFF)), 16), 0u) << i;
    }
    CommServer_StopTransport();
    CommServer_StartEndpoint(config("IPv4", "global", 1, "0"));
    const int next = velalink::next_connection_index();
    for (int i = hole - 3; i < end; ++i) EXPECT_EQ(CommServer_FindConnection(i), nullptr) << "stopped: " << i;
    ASSERT_NE(CommServer_FindConnection(next - 1), nullptr);
    EXPECT_EQ(CommServer_FindConnection(next - 1)->connection_index, next - 1);
}

TEST_F(EndpointTest, LocalTcpPublishesItsAutomaticPortUntilTheStop) {
    for (const char* protocol : {"Auto", "IPv4"}) {
        SCOPED_TRACE(protocol);
        const bool v6 = strcmp(protocol, "Auto") == 0 && CommServer_LoopbackAvailable(true);
        const char* name = v6 ? "VelaLink_Port_IPv6" : "VelaLink_Port_IPv4";
        CommServer_StartEndpoint(config(protocol, "local", 2, "0"));
        ASSERT_EQ(CommServer_SlotCount(), 2);
        const std::string text = read_port_value(velalink::kPortKeys[0], name);
        for (int k = 1; k < 5; ++k) EXPECT_EQ(read_port_value(velalink::kPortKeys[k], name), text);
        const WORD port = static_cast<WORD>(atoi(text.c_str()));
        ASSERT_NE(port, 0) << text;

        SOCKET client = connect_tcp(v6 ? AF_INET6 : AF_INET, port);
        ASSERT_NE(client, INVALID_SOCKET);
        const Bytes first = request(20, 4), second = request(3000, 5);
        send_all(client, first + second);  // the accept delivers the first bytes
        Dispatched got;
        ASSERT_TRUE(next_dispatched(&got));
        EXPECT_EQ(got.bytes, first);
        ASSERT_TRUE(next_dispatched(&got));
        EXPECT_EQ(got.bytes, second);
        Bytes replies;
        for (int i = 0; i < 20; ++i) {
            const Bytes r = request(16 + i, i);
            replies += r;
            CommServer_SendToConnection(got.index, block_of(r), static_cast<DWORD>(r.size()));
        }
        EXPECT_EQ(recv_exactly(client, replies.size()), replies);
        closesocket(client);

        CommServer_StopTransport();
        for (int k = 0; k < 3; ++k) EXPECT_EQ(read_port_value(velalink::kPortKeys[k], name), "0");
    }
}

TEST_F(EndpointTest, TheCloseReasonsOfTcpClientsReachThePollAndTheSlotsServeAgain) {
    CommServer_StartEndpoint(config("IPv4", "global", 4, "0", 100));  // port 0: the system's choice
    ASSERT_EQ(CommServer_SlotCount(), 4);
    const WORD port = listening_port();
    ASSERT_NE(port, 0);
    SOCKET leaves = connect_tcp(AF_INET, port);  // closes before sending anything
    SOCKET garbage = connect_tcp(AF_INET, port);
    SOCKET silent = connect_tcp(AF_INET, port);  // connected, never sends
    SOCKET stays = connect_tcp(AF_INET, port);   // still connected at the stop
    ASSERT_NE(leaves, INVALID_SOCKET);
    ASSERT_NE(garbage, INVALID_SOCKET);
    ASSERT_NE(silent, INVALID_SOCKET);
    ASSERT_NE(stays, INVALID_SOCKET);
    closesocket(leaves);
    send_all(garbage, size_word(101) + Bytes(200, 'x'));
    send_all(stays, request(16, 1));
    Dispatched got;
    ASSERT_TRUE(next_dispatched(&got));

    std::map<DWORD, DWORD> reasons;  // reason -> status
    std::vector<int> closed_slots;
    ASSERT_TRUE(wait_until([&] {
        Closed closed;
        if (CommServer_NextClosed(true, &closed.index, &closed.reason, &closed.status)) {
            reasons[closed.reason] = closed.status;
            closed_slots.push_back(closed.index);
        }
        return reasons.size() == 3;
    }, 8000));
    EXPECT_EQ(reasons[velalink::CLOSE_PEER_CLOSED], velalink::kStatusGracefulDisconnect);
    EXPECT_EQ(reasons[velalink::CLOSE_TOO_LARGE], velalink::kStatusAbort);
    EXPECT_EQ(reasons[velalink::CLOSE_INACTIVE], velalink::kStatusInactive);
    EXPECT_FALSE(CommServer_NextClosed(true, nullptr, nullptr, nullptr));
    closesocket(garbage);
    closesocket(silent);

    for (int index : closed_slots) CommServer_Rearm(index);
    // The cancelled accept of the inactive slot's old tenure completes late: it closes nothing.
    Sleep(300);
    EXPECT_FALSE(CommServer_NextClosed(true, nullptr, nullptr, nullptr));
    for (int i = 0; i < 3; ++i) {
        SOCKET again = connect_tcp(AF_INET, port);
        ASSERT_NE(again, INVALID_SOCKET);
        send_all(again, request(16, 10 + i));
        ASSERT_TRUE(next_dispatched(&got));
        EXPECT_EQ(got.bytes, request(16, 10 + i));
        clients.push_back(again);
    }
    clients.push_back(stays);
}

// This machine's first IPv4 address beyond the loopback and the link-local range, or 0.0.0.0.
in_addr own_address() {
    ULONG size = 16384;
    std::vector<BYTE> buffer(size);
    auto* first = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data());
    in_addr none{};
    if (GetAdaptersAddresses(AF_INET, GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST, nullptr, first, &size) !=
        NO_ERROR)
        return none;
    for (auto* adapter = first; adapter; adapter = adapter->Next)
        for (auto* unicast = adapter->FirstUnicastAddress; unicast; unicast = unicast->Next) {
            const in_addr a = reinterpret_cast<const sockaddr_in*>(unicast->Address.lpSockaddr)->sin_addr;
            const BYTE top = static_cast<BYTE>(ntohl(a.s_addr) >> 24);
            if (top != 127 && top != 0 && (ntohl(a.s_addr) >> 16) != 0xA9FE) return a;
        }
    return none;
}

// A connection from and to that address; true when the server closed it (end or reset) within the watchdog.
bool closed_by_server(SOCKET s) {
    const DWORD watchdog = 10000;
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&watchdog), sizeof(watchdog));
    char byte;
    const int got = recv(s, &byte, 1, 0);
    return got == 0 || (got < 0 && WSAGetLastError() != WSAETIMEDOUT);
}

SOCKET connect_from(in_addr address, WORD port) {
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr = address;
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) return closesocket(s), INVALID_SOCKET;
    a.sin_port = htons(port);
    if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) return closesocket(s), INVALID_SOCKET;
    return s;
}

// A client of this machine that connects to its network address comes from that address, not the loopback.
TEST_F(EndpointTest, APeerNotAllowedIsClosedUnreadAndItsSlotTakesTheNextPeerAtOnce) {
    const in_addr own = own_address();
    if (own.s_addr == 0) GTEST_SKIP() << "this machine has no IPv4 address beyond the loopback";
    CommServer_StartEndpoint(config("IPv4", "global", 1, "0"));  // no AllowedPeers: loopback peers only
    velalink::CommServerConnection* slot = CommServer_FindConnection(velalink::next_connection_index() - 1);
    const WORD port = port_of(slot);
    ASSERT_NE(port, 0);
    // One slot, never re-armed by a poll here: each refusal leaves it waiting for the next peer by itself.
    for (int i = 0; i < 3; ++i) {
        SOCKET refused = connect_from(own, port);
        ASSERT_NE(refused, INVALID_SOCKET);
        send_all(refused, request(16, 20 + i));
        EXPECT_TRUE(closed_by_server(refused)) << i;
        closesocket(refused);
    }
    Sleep(100);
    EXPECT_FALSE(CommServer_NextClosed(true, nullptr, nullptr, nullptr));  // no session began: nothing to end
    {
        std::lock_guard<std::mutex> hold(g_lock);
        EXPECT_TRUE(g_dispatched.empty());
    }
    ASSERT_NE(slot->peer_guard, nullptr);
    EXPECT_EQ(slot->peer_guard->refused, 3);

    SOCKET loopback = connect_tcp(AF_INET, port);
    ASSERT_NE(loopback, INVALID_SOCKET);
    send_all(loopback, request(16, 30));
    Dispatched got;
    ASSERT_TRUE(next_dispatched(&got));
    EXPECT_EQ(got.bytes, request(16, 30));
    clients.push_back(loopback);

    // Listed, the same peer is served.
    char listed[64];
    snprintf(listed, sizeof listed, "192.0.2.250, %s/32", inet_ntoa(own));
    EndpointConfig c = config("IPv4", "global", 1, "0");
    c.AllowedPeers = listed;
    CommServer_StartEndpoint(c);
    SOCKET allowed = connect_from(own, listening_port());
    ASSERT_NE(allowed, INVALID_SOCKET);
    send_all(allowed, request(16, 31));
    ASSERT_TRUE(next_dispatched(&got));
    EXPECT_EQ(got.bytes, request(16, 31));
    clients.push_back(allowed);
}

// Loopback listeners check nothing: only loopback peers reach them.
TEST_F(EndpointTest, LocalAndLoopbackListenersHaveNoPeerCheck) {
    CommServer_StartEndpoint(config("IPv4", "local", 1, "0"));
    velalink::CommServerConnection* slot = CommServer_FindConnection(velalink::next_connection_index() - 1);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->peer_guard, nullptr);
    EndpointConfig c = config("IPv4", "global", 1, "0");
    c.Address = "127.0.0.1";
    CommServer_StartEndpoint(c);
    slot = CommServer_FindConnection(velalink::next_connection_index() - 1);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->peer_guard, nullptr);
    CommServer_StartEndpoint(config("IPv4", "global", 1, "0"));
    slot = CommServer_FindConnection(velalink::next_connection_index() - 1);
    ASSERT_NE(slot, nullptr);
    EXPECT_NE(slot->peer_guard, nullptr);
}

TEST_F(EndpointTest, APortIsItsDecimalValueNeverAServiceName) {
    CommServer_StartEndpoint(config("IPv4", "global", 1, "http"));
    ASSERT_EQ(CommServer_SlotCount(), 1);
    const WORD port = listening_port();
    EXPECT_NE(port, 80);  // "http" has the decimal value 0: a port of the system's choice
    EXPECT_NE(port, 0);
}

TEST_F(EndpointTest, EveryEndpointStartReadsTheInProcessSwitchFromTheSettings) {
    const std::string settings = test_support::make_temp_dir("endpoints") + "settings.cfg";
    platform::settings_file_path_set(settings.c_str());
    struct Case {
        const char* file;
        bool disabled_before;
        bool disabled_after;
    };
    const Case cases[] = {
        {"[VelaLink]\r\nInprocDisable=1\r\n", false, true},
        {"[VelaLink]\r\nInprocDisable=0\r\n", true, false},
        {"[VelaLink]\r\n", true, true},  // absent: the switch stays as it was
        {"[VelaLink]\r\n", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_TRUE(test_support::write_file(settings, c.file));
        platform::settings_cache_clear();
        velalink::set_inproc_channel_disabled(c.disabled_before);
        CommServer_StartEndpoint(config("Pipe", "local", 1, "endpoints_test_switch"));
        EXPECT_EQ(velalink::inproc_channel_disabled(), c.disabled_after);
        CommServer_StopTransport();
    }
    velalink::set_inproc_channel_disabled(false);
    platform::settings_cache_clear();
    platform::settings_file_path_set(nullptr);
}

// Clients that retry CreateFile in a loop connect between the instance's
// creation and its ConnectNamedPipe (ERROR_PIPE_CONNECTED), or come and go
// before it (ERROR_NO_DATA). After such churn every slot must still serve.
TEST_F(EndpointTest, PipeSlotsSurviveConnectAndCloseChurn) {
    const char* path = "\\\\.\\pipe\\endpoints_test_churn";
    CommServer_StartEndpoint(config("Pipe", "global", 2, "endpoints_test_churn"));
    ASSERT_EQ(CommServer_SlotCount(), 2);
    volatile bool stop = false;
    volatile LONG connects = 0;
    auto churn = [&](int manner) {
        while (!stop) {
            HANDLE h = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
            if (h == INVALID_HANDLE_VALUE) continue;
            InterlockedIncrement(&connects);
            if (manner == 1) write_pipe(h, request(16, 1));
            if (manner == 2) write_pipe(h, request(20, 2).substr(0, 7));  // half a message
            CloseHandle(h);
        }
    };
    test_support::Thread a([&] { churn(0); }), b([&] { churn(1); }), c([&] { churn(2); });
    // The server's poll: every closed slot is re-armed, scanning as the four-second poll does.
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < 2000) {
        Closed closed;
        while (CommServer_NextClosed(true, &closed.index, &closed.reason, &closed.status)) CommServer_Rearm(closed.index);
        while (CommServer_DispatchOne()) {
        }
        Sleep(1);
    }
    stop = true;
    a.join(), b.join(), c.join();
    EXPECT_GT(connects, 20);
    // Both slots serve a client at once.
    HANDLE clients_now[2];
    for (int i = 0; i < 2; ++i) {
        clients_now[i] = INVALID_HANDLE_VALUE;
        wait_until([&] {
            // A closed slot is re-armed once what its client sent before the close has gone.
            while (CommServer_DispatchOne()) {
            }
            Closed closed;
            while (CommServer_NextClosed(true, &closed.index, &closed.reason, &closed.status))
                CommServer_Rearm(closed.index);
            clients_now[i] = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
            return clients_now[i] != INVALID_HANDLE_VALUE;
        }, 6000);
        ASSERT_NE(clients_now[i], INVALID_HANDLE_VALUE) << "slot " << i << " was lost";
    }
    while (CommServer_DispatchOne()) {
    }
    {
        std::lock_guard<std::mutex> hold(g_lock);
        g_dispatched.clear();
    }
    std::set<int> served;
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(write_pipe(clients_now[i], request(24, 40 + i)));
        Dispatched got;
        ASSERT_TRUE(next_dispatched(&got)) << "client " << i << " is not heard";
        EXPECT_EQ(got.bytes, request(24, 40 + i));
        served.insert(got.index);
    }
    EXPECT_EQ(served.size(), 2u);
    for (HANDLE h : clients_now) CloseHandle(h);
}

TEST_F(EndpointTest, AcceptedSocketsKeepNagleOffWhenTheEndpointAsks) {
    for (DWORD disable : {1u, 0u}) {
        SCOPED_TRACE(disable);
        EndpointConfig c = config("IPv4", "global", 1, "0");
        c.DisableNagle = disable;
        CommServer_StartEndpoint(c);
        const WORD port = listening_port();
        SOCKET client = connect_tcp(AF_INET, port);
        ASSERT_NE(client, INVALID_SOCKET);
        send_all(client, request(16, 1));
        Dispatched got;
        ASSERT_TRUE(next_dispatched(&got));
        velalink::CommServerConnection* slot = CommServer_FindConnection(got.index);
        ASSERT_NE(slot, nullptr);
        // Read back from the live accepted socket.
        BOOL on = FALSE;
        int length = sizeof(on);
        ASSERT_EQ(getsockopt(reinterpret_cast<SOCKET>(slot->handle), IPPROTO_TCP, TCP_NODELAY,
                             reinterpret_cast<char*>(&on), &length), 0);
        EXPECT_EQ(on != FALSE, disable != 0);
        closesocket(client);
        CommServer_StopTransport();
    }
}

// A client that stops reading may hold at most the send-queue limit: past it
// its connection closes (no memory for a message) and says so in the trace;
// a reading client beside it gets every message in order.
std::string g_trace;
void WINAPI captured_trace(LPCSTR text) { g_trace += text; }

TEST_F(EndpointTest, AClientThatDoesNotReadIsClosedAtTheSendQueueLimitAndOthersGetEverything) {
    const std::string ini = test_support::make_temp_dir("send_limit") + "VelaLink.ini";
    ASSERT_TRUE(test_support::write_file(ini, "[VelaLink]\r\nLevel=ERROR\r\nOutputDebugString=1\r\n"));
    velalink::trace_settings_path_set(ini.c_str());
    velalink::trace_debugger_output_set(captured_trace);
    velalink::trace_start();
    g_trace.clear();
    CommServer_StartEndpoint(config("IPv4", "global", 2, "0"));
    const WORD port = listening_port();
    SOCKET deaf = connect_tcp(AF_INET, port), reader = connect_tcp(AF_INET, port);
    ASSERT_NE(deaf, INVALID_SOCKET);
    ASSERT_NE(reader, INVALID_SOCKET);
    clients = {deaf, reader};
    send_all(deaf, request(16, 1));
    Dispatched got;
    ASSERT_TRUE(next_dispatched(&got));
    const int deaf_index = got.index;
    send_all(reader, request(16, 2));
    ASSERT_TRUE(next_dispatched(&got));
    const int reader_index = got.index;

    volatile LONGLONG read_total = 0;
    volatile bool in_order = true;
    constexpr DWORD kSize = 4096;
    test_support::Thread reading([&] {
        Bytes buffer;
        DWORD expected_seed = 0;
        char chunk[65536];
        for (;;) {
            const int n = recv(reader, chunk, sizeof chunk, 0);
            if (n <= 0) break;
            buffer.append(chunk, n);
            size_t at = 0;
            while (buffer.size() - at >= kSize) {
                if (buffer.compare(at, kSize, request(kSize, static_cast<int>(expected_seed))) != 0) in_order = false;
                ++expected_seed;
                at += kSize;
            }
            buffer.erase(0, at);
            read_total = read_total + n;
        }
    });
    // What waits on the send threads for a client counts toward its limit too: they lag here.
    g_stalled_slot = CommServer_FindConnection(deaf_index);
    g_stall_release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    velalink::send_handoff_hook = [](velalink::CommServerConnection* slot) {
        if (slot == g_stalled_slot) WaitForSingleObject(g_stall_release, 10000);
    };
    const DWORD count = 2 * velalink::kSendQueueLimit / kSize;  // past the limit and what the sockets buffer
    const DWORD for_reader = velalink::kSendQueueLimit / kSize / 2;  // within the limit however slow it reads
    DWORD refused_at = 0;
    for (DWORD i = 0; i < count; ++i) {
        const Bytes m = request(kSize, static_cast<int>(i));
        if (CommServer_SendToConnection(deaf_index, block_of(m), kSize) == 0 && refused_at == 0) refused_at = i + 1;
        if (i < for_reader) {
            ASSERT_EQ(CommServer_SendToConnection(reader_index, block_of(m), kSize), 1u) << i;
        }
    }
    SetEvent(g_stall_release);
    EXPECT_GT(refused_at, velalink::kSendQueueLimit / kSize) << "refused before the limit";
    ASSERT_NE(refused_at, 0u) << "the deaf client's queue has no bound";
    Closed closed;
    ASSERT_TRUE(next_closed(&closed));
    EXPECT_EQ(closed.index, deaf_index);
    EXPECT_EQ(closed.reason, static_cast<DWORD>(velalink::CLOSE_NO_MEMORY));
    EXPECT_EQ(closed.status, velalink::kStatusOutOfMemory);
    EXPECT_TRUE(wait_until([&] { return read_total == static_cast<LONGLONG>(for_reader) * kSize; }, 20000))
        << read_total;
    EXPECT_TRUE(in_order);
    EXPECT_NE(g_trace.find("Send queue over its limit (16777216 bytes): the client does not read; closed."),
              std::string::npos)
        << g_trace;
    velalink::trace_close();
    velalink::trace_settings_path_set(nullptr);
    velalink::trace_debugger_output_set(nullptr);
    closesocket(reader);
    clients = {deaf};
    reading.join();
}

// A client handed a few bytes does not wait behind other clients' large writes: with every send thread
// held up by a large client (as by a write that copies megabytes under Wine), its reply still goes.

TEST_F(EndpointTest, ALightClientsReplyGoesWhileTheSendThreadsWriteForLargeClients) {
    constexpr int kLarge = 6;  // more than there are send threads
    CommServer_StartEndpoint(config("IPv4", "global", kLarge + 1, "0"));
    const WORD port = listening_port();
    std::vector<int> indexes;
    for (int i = 0; i <= kLarge; ++i) {
        const SOCKET s = connect_tcp(AF_INET, port);
        ASSERT_NE(s, INVALID_SOCKET);
        clients.push_back(s);
        send_all(s, request(16, i));
        Dispatched got;
        ASSERT_TRUE(next_dispatched(&got));
        indexes.push_back(got.index);
    }
    for (int i = 0; i < kLarge; ++i) g_stalled_slots.push_back(CommServer_FindConnection(indexes[size_t(i)]));
    g_stall_release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    velalink::send_handoff_hook = [](velalink::CommServerConnection* slot) {
        for (auto* stalled : g_stalled_slots)
            if (slot == stalled) WaitForSingleObject(g_stall_release, 30000);
    };
    constexpr DWORD kLargeSize = 256 * 1024;
    for (int i = 0; i < kLarge; ++i)
        ASSERT_EQ(CommServer_SendToConnection(indexes[size_t(i)], block_of(request(kLargeSize, i)), kLargeSize), 1u);
    const Bytes small = request(100, 77);
    ASSERT_EQ(CommServer_SendToConnection(indexes[kLarge], block_of(small), 100), 1u);
    const SOCKET light = clients[size_t(kLarge)];
    const DWORD timeout_ms = 10000;  // a watchdog: the large clients stay held up for three times as long
    setsockopt(light, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout_ms), sizeof timeout_ms);
    EXPECT_EQ(recv_exactly(light, small.size()), small) << "the light client's reply waited for the large ones";
    SetEvent(g_stall_release);
    for (int i = 0; i < kLarge; ++i)
        EXPECT_EQ(recv_exactly(clients[size_t(i)], kLargeSize), request(kLargeSize, i)) << i;
}

// And a large client is not left waiting while light clients keep every send thread busy (more clients than
// writes a frame allows, every one of them handed a little each frame): each write held up a little, as a
// busy wineserver does, and each light client handed its next reply as soon as a thread took its last.
TEST_F(EndpointTest, ALargeClientsReplyGoesWhileLightClientsKeepTheSendThreadsBusy) {
    constexpr int kLight = 24;  // several times the send threads: light slots are always waiting
    CommServer_StartEndpoint(config("IPv4", "global", kLight + 1, "0"));
    const std::vector<int> indexes = connect_clients(listening_port(), kLight + 1);
    ASSERT_FALSE(HasFailure());
    velalink::send_handoff_hook = [](velalink::CommServerConnection*) { Sleep(3); };
    std::vector<Bytes> sent(kLight);
    auto post_light = [&](int k, int i) {
        const Bytes one = request(100, i);
        sent[size_t(k)] += one;
        ASSERT_EQ(CommServer_SendToConnection(indexes[size_t(k)], block_of(one), 100), 1u);
    };
    for (int k = 0; k < kLight; ++k) post_light(k, k);
    constexpr DWORD kLargeSize = 20 * 1024;  // more than a light hand-over
    const Bytes large = request(kLargeSize, 99);
    ASSERT_EQ(CommServer_SendToConnection(indexes[kLight], block_of(large), kLargeSize), 1u);
    const SOCKET large_client = clients[size_t(kLight)];
    // A watchdog: with the large slot taken whenever no light one waits, it waits the whole time.
    const DWORD began = GetTickCount();
    u_long arrived = 0;
    int posted = kLight;
    while (GetTickCount() - began < 10000) {
        for (int k = 0; k < kLight; ++k)
            if (!velalink::send_threads_holding(CommServer_FindConnection(indexes[size_t(k)])))
                post_light(k, ++posted);
        ASSERT_EQ(ioctlsocket(large_client, FIONREAD, &arrived), 0);
        if (arrived >= kLargeSize) break;
        Sleep(0);
    }
    EXPECT_GE(arrived, kLargeSize) << "the large client waited while " << posted << " light replies went";
    velalink::send_handoff_hook = nullptr;
    EXPECT_EQ(recv_exactly(large_client, kLargeSize), large);
    for (int k = 0; k < kLight; ++k) EXPECT_EQ(recv_exactly(clients[size_t(k)], sent[size_t(k)].size()), sent[size_t(k)]) << k;
}

// What the slots may hold is shared: the per-slot limit is half the bound over
// the slots in use (within its floor and ceiling), and a message that would take
// all they hold past the bound closes the slot holding the most first. Deaf
// clients that filled their queues while few were connected keep what they hold
// when more come (their periodic answers would wait): they are the ones to go.
// Pipe clients: the system's buffers take next to nothing of what they leave unread,
// so that the slots hold exactly what was sent and the bound's edge is met exactly.
TEST_F(EndpointTest, TheSendLimitIsSharedByTheSlotsInUseAndTheLargestHolderGoesFirstAtTheBound) {
    using velalink::send_slot_limit;
    EXPECT_EQ(send_slot_limit(), velalink::kSendQueueLimit) << "with no slot in use";
    CommServer_StartEndpoint(config("Pipe", "local", 80, "appframe memory bound"));
    constexpr DWORD kSize = 64 * 1024;
    std::vector<int> indexes;
    std::vector<HANDLE> pipes;
    // Connects n more deaf clients and fills each to the limit in force once all are in.
    auto add_and_fill = [&](int n) {
        const std::vector<int> added = connect_pipes("\\\\.\\pipe\\appframe memory bound", n, &pipes);
        ASSERT_EQ(added.size(), size_t(n));
        for (int index : added) {
            for (DWORD sent = 0; sent + kSize <= send_slot_limit(); sent += kSize)
                if (CommServer_SendToConnection(index, block_of(request(kSize, 1)), kSize) == 0) break;
            indexes.push_back(index);
        }
        std::printf("  %ld slots in use, each may hold %lu bytes; %ld held in all\n",
                    static_cast<long>(velalink::transport_slots_in_use()),
                    static_cast<unsigned long>(send_slot_limit()), static_cast<long>(velalink::transport_held_bytes()));
    };
    add_and_fill(8);
    EXPECT_EQ(velalink::transport_slots_in_use(), 8);
    EXPECT_EQ(send_slot_limit(), velalink::kSendQueueLimit) << "half the bound over 8 slots";
    ASSERT_TRUE(wait_until([] { return velalink::send_threads_pending() == 0; }));
    EXPECT_GT(velalink::transport_held_bytes(), LONG(100) * 1024 * 1024) << "what 8 deaf clients hold";
    Closed closed;
    EXPECT_FALSE(CommServer_NextClosed(true, &closed.index, &closed.reason, &closed.status)) << "none closed yet";
    // Each round halves the limit, and the rounds before keep what they hold: the fourth passes the bound.
    add_and_fill(8);
    add_and_fill(16);
    EXPECT_FALSE(CommServer_NextClosed(true, &closed.index, &closed.reason, &closed.status)) << "at the bound's edge";
    // At the edge a receive buffer cannot grow either: a message larger than it has is refused as too large.
    ASSERT_EQ(velalink::transport_held_bytes(), LONG(velalink::kTransportMemoryBound));
    ASSERT_TRUE(write_pipe(pipes[20], request(velalink::kReceiveBufferStart + 1000, 7)));
    ASSERT_TRUE(next_closed(&closed));
    EXPECT_EQ(closed.index, indexes[20]);
    EXPECT_EQ(closed.reason, static_cast<DWORD>(velalink::CLOSE_TOO_LARGE));
    add_and_fill(32);
    EXPECT_LE(velalink::transport_held_bytes(), LONG(velalink::kTransportMemoryBound) + LONG(kSize));
    // The bound took the early clients, the largest holders, and only them.
    std::vector<int> gone;
    while (CommServer_NextClosed(true, &closed.index, &closed.reason, &closed.status)) {
        EXPECT_EQ(closed.reason, static_cast<DWORD>(velalink::CLOSE_NO_MEMORY));
        gone.push_back(closed.index);
    }
    ASSERT_FALSE(gone.empty()) << "nothing was closed at the bound";
    for (int index : gone)
        EXPECT_NE(std::find(indexes.begin(), indexes.begin() + 8, index), indexes.begin() + 8)
            << "slot " << index << " was closed though it held less than the early ones";
    // What the closed slots held went back: their queues at the close, their writes as they ended.
    CommServer_StopTransport();
    EXPECT_TRUE(wait_until([] { return velalink::transport_held_bytes() == 0; })) << velalink::transport_held_bytes();
    EXPECT_EQ(velalink::transport_slots_in_use(), 0);
    for (HANDLE h : pipes) CloseHandle(h);
}

// A slot over its share is closed once its writes have not moved for kSendStallMs, and only then: a client
// that reads, however far behind, keeps its slot while its writes end, though it began to hold bytes long ago.
TEST_F(EndpointTest, ASlotOverItsShareIsClosedOnlyOnceItsWritesStopMoving) {
    CommServer_StartEndpoint(config("Pipe", "local", 2, "appframe stall"));
    constexpr DWORD kSize = 64 * 1024;
    std::vector<HANDLE> pipes;
    const std::vector<int> indexes = connect_pipes("\\\\.\\pipe\\appframe stall", 2, &pipes);
    ASSERT_EQ(indexes.size(), 2u);
    const int deaf = indexes[0], reader = indexes[1];
    const LONG share = LONG(velalink::send_slot_share());
    auto held = [](int index) { return CommServer_FindConnection(index)->held_bytes; };
    auto fill = [&](int index) {
        while (held(index) <= share + LONG(kSize)) {
            ASSERT_EQ(CommServer_SendToConnection(index, block_of(request(kSize, 1)), kSize), 1u);
            ASSERT_TRUE(wait_until([] { return velalink::send_threads_pending() == 0; }));
        }
    };
    const DWORD began = GetTickCount();  // the deaf slot's writes last moved after this
    fill(deaf);
    fill(reader);
    ASSERT_TRUE(CommServer_OverShare(deaf));
    int reader_over = 0, looks = 0;
    Bytes chunk;
    while (!CommServer_ConnectionClosed(deaf) && GetTickCount() - began < velalink::kSendStallMs + 20000) {
        // The reader takes a message's bytes and is sent another: it stays over its share, its writes moving.
        chunk = read_pipe(pipes[1], kSize);
        ASSERT_EQ(chunk.size(), kSize);
        if (held(reader) <= share + LONG(kSize)) {
            ASSERT_EQ(CommServer_SendToConnection(reader, block_of(request(kSize, 1)), kSize), 1u);
        }
        Sleep(20);
        if (CommServer_OverShare(reader)) ++reader_over;
        ++looks;
        CommServer_OverShare(deaf);
        ASSERT_FALSE(CommServer_ConnectionClosed(reader)) << "closed while its writes moved";
    }
    const DWORD closed_after = GetTickCount() - began;
    EXPECT_TRUE(CommServer_ConnectionClosed(deaf)) << "a client that reads nothing kept its slot over its share";
    EXPECT_GE(closed_after + 500, velalink::kSendStallMs) << "closed before its writes had stalled that long";
    EXPECT_GT(reader_over * 2, looks) << "the reader was over its share too seldom to show anything";
    for (HANDLE h : pipes) CloseHandle(h);
}

// A client that sends faster than its requests are handled waits for the main
// thread: its reads pause while about kReceiveWaitLimit bytes of it wait, and
// go on as they are taken, so that what it sends waits in its own buffers, not
// in the server's memory. Nothing is lost or reordered.
TEST_F(EndpointTest, AClientsReadsPauseWhileItsRequestsWaitAndGoOnAsTheyAreTaken) {
    CommServer_StartEndpoint(config("IPv4", "global", 1, "0"));
    SOCKET client = connect_tcp(AF_INET, listening_port());
    ASSERT_NE(client, INVALID_SOCKET);
    clients.push_back(client);
    constexpr DWORD kSize = 1000;
    constexpr int kCount = 3000;
    Bytes all;
    for (int i = 0; i < kCount; ++i) all += request(kSize, i);
    test_support::Thread writer([&] { send_all(client, all); });
    // The queue stops growing once the reads pause.
    DWORD queued = 0;
    for (int still = 0; still < 10;) {
        Sleep(50);
        const DWORD now = velalink::normal_queue().count();
        still = now == queued ? still + 1 : 0;
        queued = now;
    }
    EXPECT_GT(queued, 0u);
    // At most one read past the mark.
    EXPECT_LE(queued * kSize, static_cast<DWORD>(velalink::kReceiveWaitLimit) + velalink::kReceiveBufferStart) << queued;
    Bytes got;
    ASSERT_TRUE(wait_until([&] {
        while (CommServer_DispatchOne()) {
        }
        std::lock_guard<std::mutex> hold(g_lock);
        for (const Dispatched& d : g_dispatched) got += d.bytes;
        g_dispatched.clear();
        return got.size() >= all.size();
    }, 20000)) << got.size();
    EXPECT_TRUE(got == all) << "lost or reordered";
    writer.join();
}

// Each request is answered with its own bytes, as the dispatcher's services answer.
void echo_dispatch(int index, const BYTE* data, DWORD size) {
    record(index, data, size);
    CommServer_SendToConnection(index, block_of(Bytes(reinterpret_cast<const char*>(data), size)), size);
}

// The threads that made a write call, under their lock.
std::mutex g_writers_lock;
std::vector<DWORD> g_writers;

// The replies to a batch of requests drained together leave in one write, for a
// socket and for a pipe; a reply sent outside a drain leaves at once. Neither
// is written by the main thread: its frames never wait for a write call.
TEST_F(EndpointTest, TheRepliesOfADrainedBatchLeaveInOneWriteOffTheMainThread) {
    CommServer_StartEndpoint(config("IPv4", "global", 1, "0"));
    const WORD port = listening_port();  // of the slot made last
    const int tcp_index = velalink::next_connection_index() - 2;  // that call took an index of its own
    CommServer_StartEndpoint(config("Pipe", "global", 1, "endpoints_test_batch"));
    int pipe_index = -1;  // the next slot that exists
    for (int i = tcp_index + 1; i < tcp_index + 8 && pipe_index < 0; ++i)
        if (CommServer_FindConnection(i)) pipe_index = i;
    ASSERT_NE(CommServer_FindConnection(tcp_index), nullptr);
    ASSERT_NE(CommServer_FindConnection(pipe_index), nullptr);
    SOCKET tcp = connect_tcp(AF_INET, port);
    ASSERT_NE(tcp, INVALID_SOCKET);
    clients.push_back(tcp);
    HANDLE pipe = open_pipe("\\\\.\\pipe\\endpoints_test_batch");
    ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
    CommServer_SetDispatcher(echo_dispatch);
    velalink::write_call_hook = [](velalink::CommConnection*) {
        std::lock_guard<std::mutex> hold(g_writers_lock);
        g_writers.push_back(GetCurrentThreadId());
    };
    Bytes batch;
    for (int i = 0; i < 30; ++i) batch += request(16 + i, i);
    send_all(tcp, batch);
    ASSERT_TRUE(write_pipe(pipe, batch));
    ASSERT_TRUE(wait_until([] { return velalink::normal_queue().count() == 60; }));
    std::map<int, DWORD> writes_before;
    for (int index : {tcp_index, pipe_index}) writes_before[index] = CommServer_FindConnection(index)->writes_posted;
    CommServer_TakeWriteStats(nullptr, nullptr, nullptr);
    CommServer_DrainQueue(velalink::normal_queue());
    EXPECT_EQ(recv_exactly(tcp, batch.size()), batch);
    EXPECT_EQ(read_pipe(pipe, batch.size()), batch);
    for (const auto& [index, before] : writes_before)
        EXPECT_EQ(CommServer_FindConnection(index)->writes_posted - before, 1u) << "slot " << index;
    // The host's frame stats count them: two write calls of 30 messages each.
    DWORD calls = 0, messages = 0, wait_us = 0;
    CommServer_TakeWriteStats(&calls, &messages, &wait_us);
    EXPECT_EQ(calls, 2u);
    EXPECT_EQ(messages, 60u);
    // Outside a drain nothing waits.
    const Bytes one = request(20, 99);
    CommServer_SendToConnection(tcp_index, block_of(one), 20);
    CommServer_SendToConnection(pipe_index, block_of(one), 20);
    EXPECT_EQ(recv_exactly(tcp, 20), one);
    EXPECT_EQ(read_pipe(pipe, 20), one);
    CommServer_TakeWriteStats(&calls, &messages, nullptr);
    EXPECT_EQ(calls, 2u);
    EXPECT_EQ(messages, 2u);
    CommServer_TakeWriteStats(&calls, &messages, &wait_us);
    EXPECT_EQ(calls + messages + wait_us, 0u) << "each call starts them again";
    CloseHandle(pipe);
    velalink::write_call_hook = nullptr;
    std::lock_guard<std::mutex> hold(g_writers_lock);
    EXPECT_EQ(g_writers.size(), 4u);
    for (DWORD writer : g_writers) EXPECT_NE(writer, GetCurrentThreadId()) << "a write call on the main thread";
    g_writers.clear();
}

// Messages leave in the order they were sent, whether a drain held them on the
// slot or they went to the send threads at once, also while the threads still
// hold earlier ones; a slot whose client went gets none of them, and the stop
// waits until every handed-off message is queued.
TEST_F(EndpointTest, HeldAndHandedOffSendsKeepTheirOrder) {
    CommServer_StartEndpoint(config("IPv4", "global", 1, "0"));
    const WORD port = listening_port();
    const int index = velalink::next_connection_index() - 2;
    SOCKET tcp = connect_tcp(AF_INET, port);
    ASSERT_NE(tcp, INVALID_SOCKET);
    clients.push_back(tcp);
    send_all(tcp, request(16, 1));  // the slot is connected once its client's first bytes arrived
    Dispatched first;
    ASSERT_TRUE(next_dispatched(&first));
    Bytes sent;
    auto send = [&](int i) {
        const Bytes one = request(16 + i % 40, i);
        sent += one;
        CommServer_SendToConnection(index, block_of(one), DWORD(one.size()));
    };
    CommServer_HoldSends(true);
    for (int i = 0; i < 40; ++i) send(i);
    CommServer_HoldSends(false);
    for (int i = 40; i < 240; ++i) send(i);
    CommServer_HoldSends(true);
    for (int i = 240; i < 280; ++i) send(i);  // while handed-off ones may still wait
    CommServer_HoldSends(false);
    EXPECT_EQ(recv_exactly(tcp, sent.size()), sent);
    EXPECT_TRUE(wait_until([] { return velalink::send_threads_pending() == 0; }));

    // A client that went: what was handed off for it is dropped, not written to the next one.
    closesocket(tcp);
    clients.clear();
    Closed closed;
    ASSERT_TRUE(next_closed(&closed));
    for (int i = 0; i < 20; ++i) send(i);
    EXPECT_TRUE(wait_until([] { return velalink::send_threads_pending() == 0; }));
}

// A walk's gathering hands every slot's messages over in one batch at its end, each slot's in the order
// sent, after what the threads or a drain still hold for it, and around a drain or a flush within it.
TEST_F(EndpointTest, GatheredSendsKeepEachSlotsOrder) {
    CommServer_StartEndpoint(config("IPv4", "global", 3, "0"));
    const WORD port = listening_port();
    std::vector<SOCKET> tcp;
    std::vector<int> indexes;
    for (int k = 0; k < 3; ++k) {
        tcp.push_back(connect_tcp(AF_INET, port));
        ASSERT_NE(tcp.back(), INVALID_SOCKET);
        clients.push_back(tcp.back());
        send_all(tcp.back(), request(16, 1));  // connected once its client's first bytes arrived
        Dispatched first;
        ASSERT_TRUE(next_dispatched(&first));
        indexes.push_back(first.index);
    }
    std::vector<Bytes> sent(3);
    auto send = [&](int k, int i) {
        const Bytes one = request(16 + (i * 7 + k) % 40, i);
        sent[size_t(k)] += one;
        CommServer_SendToConnection(indexes[size_t(k)], block_of(one), DWORD(one.size()));
    };
    for (int i = 0; i < 100; ++i) send(i % 3, i);  // straight to the threads, which may still hold them
    CommServer_GatherSends(true);
    for (int i = 100; i < 400; ++i) send(i % 3, i);
    CommServer_HoldSends(true);  // a drain within the walk
    for (int i = 400; i < 430; ++i) send(i % 3, i);
    CommServer_HoldSends(false);
    for (int i = 430; i < 460; ++i) send(i % 3, i);
    CommServer_FlushSends();  // the synchronous-block wait, before it dispatches
    for (int i = 460; i < 600; ++i) send((i / 7) % 3, i);
    CommServer_GatherSends(false);
    for (int i = 600; i < 650; ++i) send(i % 3, i);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(recv_exactly(tcp[size_t(k)], sent[size_t(k)].size()), sent[size_t(k)]);
    EXPECT_TRUE(wait_until([] { return velalink::send_threads_pending() == 0; }));
}

// The slots of a frame's batch, all light and handed over while the send threads wait, are spread over the
// threads: with the thread that took the first of them held up (as by a slow write under Wine), the others
// are still written. And batch after batch, made ready from a place that moves, each slot's messages keep
// their order.
std::atomic<velalink::CommServerConnection*> g_first_written{nullptr};

TEST_F(EndpointTest, AFramesBatchIsSpreadOverTheSendThreadsAndEachSlotKeepsItsOrder) {
    constexpr int kSlots = 6;
    CommServer_StartEndpoint(config("IPv4", "global", kSlots, "0"));
    const WORD port = listening_port();
    const std::vector<int> indexes = connect_clients(port, kSlots);
    ASSERT_FALSE(HasFailure());
    for (SOCKET client : clients) {
        const DWORD timeout_ms = 10000;  // a watchdog: the held thread waits three times as long
        setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout_ms), sizeof timeout_ms);
    }
    g_first_written = nullptr;
    g_stall_release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    velalink::send_handoff_hook = [](velalink::CommServerConnection* slot) {
        velalink::CommServerConnection* none = nullptr;
        if (g_first_written.compare_exchange_strong(none, slot) || none == slot)
            WaitForSingleObject(g_stall_release, 30000);
    };
    std::vector<Bytes> sent(kSlots);
    auto send = [&](int k, int i) {
        const Bytes one = request(16 + (i * 7 + k) % 40, i);
        sent[size_t(k)] += one;
        CommServer_SendToConnection(indexes[size_t(k)], block_of(one), DWORD(one.size()));
    };
    CommServer_GatherSends(true);
    for (int k = 0; k < kSlots; ++k) send(k, k);
    CommServer_GatherSends(false);
    ASSERT_TRUE(wait_until([] { return g_first_written.load() != nullptr; }));
    int held = -1;
    for (int k = 0; k < kSlots; ++k) {
        if (CommServer_FindConnection(indexes[size_t(k)]) == g_first_written.load()) {
            held = k;
            continue;
        }
        EXPECT_EQ(recv_exactly(clients[size_t(k)], sent[size_t(k)].size()), sent[size_t(k)])
            << "slot " << k << " waited for the thread held in another slot's write";
        sent[size_t(k)].clear();
    }
    ASSERT_GE(held, 0);
    SetEvent(g_stall_release);
    velalink::send_handoff_hook = nullptr;
    // Batches of interleaved messages of every slot, one slot with none in some, several in others.
    for (int batch = 0; batch < 2 * kSlots + 1; ++batch) {
        CommServer_GatherSends(true);
        for (int i = 0; i < 40; ++i) {
            const int k = (i * 5 + batch) % kSlots;
            if (batch % 2 == 0 && k == batch % kSlots) continue;
            send(k, batch * 100 + i);
        }
        CommServer_GatherSends(false);
    }
    for (int k = 0; k < kSlots; ++k)
        EXPECT_EQ(recv_exactly(clients[size_t(k)], sent[size_t(k)].size()), sent[size_t(k)]) << "slot " << k;
    EXPECT_TRUE(wait_until([] { return velalink::send_threads_pending() == 0; }));
}

// A frame's batch for idle send threads costs the main thread one wake-up, made once it has left the
// threads' lock: each is a system call, and a thread woken while the lock is held waits on it at once, to be
// woken again as the main thread leaves it. The woken threads wake one another for the rest of the batch.
std::atomic<int> g_main_wakes{0}, g_wakes_in_lock{0};
DWORD g_main_thread = 0;

DWORD WINAPI ask_pending(void*) {
    velalink::send_threads_pending();  // takes the threads' lock
    return 0;
}

TEST_F(EndpointTest, AFramesBatchCostsTheMainThreadOneWakeUpOutOfTheSendThreadsLock) {
    constexpr int kSlots = 12;
    CommServer_StartEndpoint(config("IPv4", "global", kSlots, "0"));
    const WORD port = listening_port();
    const std::vector<int> indexes = connect_clients(port, kSlots);
    ASSERT_FALSE(HasFailure());
    std::vector<Bytes> sent(kSlots);
    auto send = [&](int k, int i) {
        const Bytes one = request(16 + (i * 7 + k) % 40, i);
        sent[size_t(k)] += one;
        CommServer_SendToConnection(indexes[size_t(k)], block_of(one), DWORD(one.size()));
    };
    send(0, 0);  // the threads start
    g_main_thread = GetCurrentThreadId();
    g_main_wakes = g_wakes_in_lock = 0;
    velalink::send_wake_hook = [] {
        if (GetCurrentThreadId() != g_main_thread) return;
        ++g_main_wakes;
        // Another thread takes the lock at once unless this one holds it (a watchdog, not a measure).
        HANDLE asker = CreateThread(nullptr, 0, ask_pending, nullptr, 0, nullptr);
        if (WaitForSingleObject(asker, 5000) == WAIT_TIMEOUT) ++g_wakes_in_lock;
        CloseHandle(asker);
    };
    for (int frame = 1; frame <= 4; ++frame) {
        ASSERT_TRUE(wait_until([] { return velalink::send_threads_pending() == 0; }));
        Sleep(50);  // the threads go back to wait (the count below holds whether they did or not)
        const int before = g_main_wakes;
        CommServer_GatherSends(true);
        for (int i = 0; i < 3 * kSlots; ++i) send(i % kSlots, frame * 100 + i);
        CommServer_GatherSends(false);
        EXPECT_LE(g_main_wakes - before, 1) << "frame " << frame;
    }
    EXPECT_GE(g_main_wakes.load(), 1);  // idle threads were woken for some frame
    EXPECT_EQ(g_wakes_in_lock.load(), 0);
    for (int k = 0; k < kSlots; ++k)
        EXPECT_EQ(recv_exactly(clients[size_t(k)], sent[size_t(k)].size()), sent[size_t(k)]) << "slot " << k;
    velalink::send_wake_hook = nullptr;
    EXPECT_TRUE(wait_until([] { return velalink::send_threads_pending() == 0; }));
}

// Once the host says when its main thread goes idle, the wake-up a walk's hand-over owes idle send threads is
// made then, not inside the frame: waking a thread that sleeps costs the waker tens of microseconds. One the
// main thread never pays is made by the threads' own bound: nothing waits for it for ever.
TEST_F(EndpointTest, AWalksWakeUpWaitsUntilTheMainThreadGoesIdle) {
    constexpr int kSlots = 8;
    CommServer_StartEndpoint(config("IPv4", "global", kSlots, "0"));
    const std::vector<int> indexes = connect_clients(listening_port(), kSlots);
    ASSERT_FALSE(HasFailure());
    std::vector<Bytes> sent(kSlots);
    auto walk = [&](int frame) { EndpointTest::walk(indexes, sent, frame); };
    walk(0);  // the threads start
    ASSERT_TRUE(wait_until([] { return velalink::send_threads_pending() == 0; }));
    VelaLink_MainThreadWaits();  // the host tells
    g_main_thread = GetCurrentThreadId();
    g_main_wakes = 0;
    velalink::send_wake_hook = [] {
        if (GetCurrentThreadId() == g_main_thread) ++g_main_wakes;
    };
    int woken_idle = 0;
    for (int frame = 1; frame <= 3; ++frame) {
        Sleep(100);  // the threads go back to wait
        const int before = g_main_wakes;
        walk(frame);
        EXPECT_EQ(g_main_wakes - before, 0) << "frame " << frame << ": the walk's end woke a thread";
        VelaLink_MainThreadWaits();
        EXPECT_LE(g_main_wakes - before, 1) << "frame " << frame;
        woken_idle += g_main_wakes - before;
        EXPECT_TRUE(wait_until([] { return velalink::send_threads_pending() == 0; })) << "frame " << frame;
    }
    EXPECT_GE(woken_idle, 1);  // idle threads were woken as the main thread went idle for some frame
    // A walk whose main thread never goes idle after it: its bytes leave all the same.
    Sleep(100);
    walk(4);
    EXPECT_TRUE(wait_until([] { return velalink::send_threads_pending() == 0; }));
    velalink::send_wake_hook = nullptr;
    for (int k = 0; k < kSlots; ++k)
        EXPECT_EQ(recv_exactly(clients[size_t(k)], sent[size_t(k)].size()), sent[size_t(k)]) << "slot " << k;
}

// Send threads that found nothing to do for a while sleep until they are woken: an idle host's threads make no
// turns at all (they woke every 50 ms each). A walk's wake-up that finds none of them waiting with the bound is
// made at once: owed to a thread that sleeps for good, the walk's bytes would wait for the main thread's next
// idle call, which may never come.
TEST_F(EndpointTest, AnIdleHostsSendThreadsSleepUntilThereIsWork) {
    constexpr int kSlots = 4;
    CommServer_StartEndpoint(config("IPv4", "global", kSlots, "0"));
    const std::vector<int> indexes = connect_clients(listening_port(), kSlots);
    ASSERT_FALSE(HasFailure());
    std::vector<Bytes> sent(kSlots);
    walk(indexes, sent, 0);  // the threads start and work
    ASSERT_TRUE(wait_until([] { return velalink::send_threads_pending() == 0; }));
    VelaLink_MainThreadWaits();  // the host tells: a walk's wake-up may be owed from here on
    // Within a generous watchdog a whole second passes in which no send thread's wait ended.
    long quiet_turns = -1;
    for (DWORD start = GetTickCount(); GetTickCount() - start < 20000;) {
        const long before = velalink::send_threads_turns();
        Sleep(1000);
        if (velalink::send_threads_turns() == before) {
            quiet_turns = 0;
            break;
        }
        quiet_turns = velalink::send_threads_turns() - before;
    }
    EXPECT_EQ(quiet_turns, 0) << "turns in the last second of the watchdog";
    for (int frame = 1; frame <= 2; ++frame) {
        walk(indexes, sent, frame);  // no idle call follows
        EXPECT_TRUE(wait_until([] { return velalink::send_threads_pending() == 0; }, 20000)) << "frame " << frame;
        Sleep(1500);  // past the threads' bounded waits
    }
    for (int k = 0; k < kSlots; ++k)
        EXPECT_EQ(recv_exactly(clients[size_t(k)], sent[size_t(k)].size()), sent[size_t(k)]) << "slot " << k;
}

// The send threads keep off the processor the main thread is held to while the process has others: woken by
// the main thread when the others were busy, a thread was put on the main thread's processor and took it from
// the frame at once, and each thread it woke took it in turn.
// The calling thread's own processors (the system reads them only by setting them: read, and put back).
DWORD_PTR own_affinity_mask() {
    DWORD_PTR process = 0, system = 0;
    GetProcessAffinityMask(GetCurrentProcess(), &process, &system);
    const DWORD_PTR own = SetThreadAffinityMask(GetCurrentThread(), process);
    SetThreadAffinityMask(GetCurrentThread(), own);
    return own;
}

std::atomic<int> g_send_thread_masks_seen{0};
std::atomic<DWORD_PTR> g_send_thread_masks{0};  // every mask a send thread had, or'ed

TEST_F(EndpointTest, SendThreadsKeepOffTheMainThreadsProcessor) {
    DWORD_PTR process = 0, system = 0;
    ASSERT_TRUE(GetProcessAffinityMask(GetCurrentProcess(), &process, &system));
    if ((process & (process - 1)) == 0) GTEST_SKIP() << "the process has one processor: the threads share it";
    const DWORD_PTR mine = SetThreadAffinityMask(GetCurrentThread(), process);  // the job system pins this thread
    ASSERT_EQ(platform::job_schedulers_create(), DWORD(APPFRAME_OK));
    platform::job_schedulers_start();
    const DWORD_PTR main = platform::foreground_processor_mask();
    constexpr int kSlots = 6;
    CommServer_StartEndpoint(config("IPv4", "global", kSlots, "0"));
    const std::vector<int> indexes = connect_clients(listening_port(), kSlots);
    g_send_thread_masks_seen = 0, g_send_thread_masks = 0;
    velalink::send_handoff_hook = [](velalink::CommServerConnection*) {
        const DWORD_PTR own = own_affinity_mask();
        g_send_thread_masks |= own;
        ++g_send_thread_masks_seen;
    };
    std::vector<Bytes> sent(kSlots);
    for (int frame = 0; frame < 3 && !HasFailure(); ++frame) {
        CommServer_GatherSends(true);
        for (int k = 0; k < kSlots; ++k) {
            const Bytes one = request(24 + k, frame);
            sent[size_t(k)] += one;
            CommServer_SendToConnection(indexes[size_t(k)], block_of(one), DWORD(one.size()));
        }
        CommServer_GatherSends(false);
        EXPECT_TRUE(wait_until([] { return velalink::send_threads_pending() == 0; }));
    }
    velalink::send_handoff_hook = nullptr;
    platform::job_schedulers_free();
    SetThreadAffinityMask(GetCurrentThread(), mine);
    ASSERT_NE(main, DWORD_PTR(0));
    EXPECT_EQ(g_send_thread_masks_seen.load(), 3 * kSlots);
    EXPECT_EQ(g_send_thread_masks.load() & main, DWORD_PTR(0)) << std::hex << g_send_thread_masks.load();
    EXPECT_EQ(g_send_thread_masks.load(), process & ~main) << std::hex << g_send_thread_masks.load();
    for (int k = 0; k < kSlots; ++k)
        EXPECT_EQ(recv_exactly(clients[size_t(k)], sent[size_t(k)].size()), sent[size_t(k)]) << "slot " << k;
}

// The transport's completion threads keep off it too, once it is known: woken while the main thread slept
// between frames, a thread was put on its idle processor, and the frame waited for the processor.
std::atomic<int> g_completion_masks_seen{0};
std::atomic<DWORD_PTR> g_completion_masks{0};  // every mask a completion thread had, or'ed

TEST_F(EndpointTest, CompletionThreadsKeepOffTheMainThreadsProcessorOnceItIsKnown) {
    DWORD_PTR process = 0, system = 0;
    ASSERT_TRUE(GetProcessAffinityMask(GetCurrentProcess(), &process, &system));
    if ((process & (process - 1)) == 0) GTEST_SKIP() << "the process has one processor: the threads share it";
    const DWORD_PTR mine = SetThreadAffinityMask(GetCurrentThread(), process);  // the job system pins this thread
    velalink::completion_hook = [] {
        const DWORD_PTR own = own_affinity_mask();
        g_completion_masks |= own;
        ++g_completion_masks_seen;
    };
    constexpr int kSlots = 4;
    CommServer_StartEndpoint(config("IPv4", "global", kSlots, "0"));
    // Made before the job system: the main thread's processor is not known yet, and they keep them all.
    g_completion_masks_seen = 0, g_completion_masks = 0;
    connect_clients(listening_port(), kSlots);
    const int before = g_completion_masks_seen.exchange(0);
    const DWORD_PTR before_masks = g_completion_masks.exchange(0);
    ASSERT_EQ(platform::job_schedulers_create(), DWORD(APPFRAME_OK));
    platform::job_schedulers_start();
    const DWORD_PTR main = platform::foreground_processor_mask();
    // Reads of every connection, so that each lane's thread takes a packet.
    for (int round = 0; round < 3; ++round)
        for (int k = 0; k < kSlots; ++k) {
            send_all(clients[size_t(k)], request(20 + k, round));
            Dispatched got;
            EXPECT_TRUE(next_dispatched(&got));
        }
    velalink::completion_hook = nullptr;
    platform::job_schedulers_free();
    SetThreadAffinityMask(GetCurrentThread(), mine);
    EXPECT_GT(before, 0);
    EXPECT_EQ(before_masks, process) << std::hex << before_masks;
    ASSERT_NE(main, DWORD_PTR(0));
    EXPECT_GE(g_completion_masks_seen.load(), 3 * kSlots);
    EXPECT_EQ(g_completion_masks.load() & main, DWORD_PTR(0)) << std::hex << g_completion_masks.load();
    EXPECT_EQ(g_completion_masks.load(), process & ~main) << std::hex << g_completion_masks.load();
}

// A walk's answers as the periodic engine sends them: a block of the send heap per answer.
void* send_block_of(const Bytes& bytes) {
    void* block = velalink::alloc_send_block(static_cast<DWORD>(bytes.size()));
    memcpy(block, bytes.data(), bytes.size());
    return block;
}

// While set, every send thread stops before queuing anything, so that what the main thread sent stays held.
std::atomic<bool> g_stall_all{false};
std::atomic<int> g_stalls_entered{0};  // threads that stopped so

struct SendStep {
    int slot;
    DWORD size;
};
struct SendOutcome {
    std::vector<DWORD> sent;
    std::vector<bool> over_share;  // the slot's, after each message
    std::vector<bool> closed;      // each slot's, at the end
    LONG held = 0;                 // what the open slots hold, all handed over and none written
    bool operator==(const SendOutcome&) const = default;
};

class GatheredSendTest : public EndpointTest {
protected:
    void SetUp() override {
        EndpointTest::SetUp();
        g_stall_release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        velalink::send_handoff_hook = [](velalink::CommServerConnection*) {
            if (!g_stall_all) return;
            ++g_stalls_entered;
            WaitForSingleObject(g_stall_release, 30000);
        };
    }
    void TearDown() override {
        g_stall_all = false;
        EndpointTest::TearDown();
    }
    // The script sent to the slots, inside a walk's gathering or one message at a time, with the send threads
    // held until it is handed over; then each open slot's client reads what was taken for it, in order.
    SendOutcome run(bool gathered, const std::vector<int>& slots, const std::vector<SendStep>& script) {
        SendOutcome o;
        std::vector<Bytes> taken(slots.size());
        g_stall_all = true;
        ResetEvent(g_stall_release);
        const LONG before = LONG(CommServer_HeldBytes());
        if (gathered) CommServer_GatherSends(true);
        for (size_t i = 0; i < script.size(); ++i) {
            const SendStep& step = script[i];
            const Bytes m = request(step.size, int(i));
            const int index = slots[size_t(step.slot)];
            o.sent.push_back(CommServer_SendBlockToConnection(index, send_block_of(m), step.size));
            if (o.sent.back()) taken[size_t(step.slot)] += m;
            o.over_share.push_back(CommServer_OverShare(index));
            if (gathered) {
                // Never less than what was taken: the bound is met early by a reservation step at most.
                const LONG now = LONG(CommServer_HeldBytes()) - before;
                LONG sum = 0;
                for (const Bytes& b : taken) sum += LONG(b.size());
                EXPECT_GE(now, sum) << i;
                EXPECT_LE(now, sum + LONG(velalink::kGatherReserveStep)) << i;
            }
        }
        if (gathered) CommServer_GatherSends(false);
        // What the open slots hold (a closed slot's messages go whenever a thread comes to them).
        for (int index : slots) {
            o.closed.push_back(CommServer_ConnectionClosed(index));
            if (!o.closed.back()) o.held += CommServer_FindConnection(index)->held_bytes;
        }
        EXPECT_GE(LONG(CommServer_HeldBytes()) - before, o.held);
        g_stall_all = false;
        SetEvent(g_stall_release);
        for (size_t k = 0; k < slots.size(); ++k) {
            if (o.closed[k]) continue;
            const SOCKET s = clients[size_t(std::find(indexes_.begin(), indexes_.end(), slots[k]) - indexes_.begin())];
            EXPECT_EQ(recv_exactly(s, taken[k].size()), taken[k]) << "slot " << k;
        }
        EXPECT_TRUE(wait_until([] { return velalink::send_threads_pending() == 0; }, 20000));
        EXPECT_TRUE(wait_until([&] { return LONG(CommServer_HeldBytes()) == before; }, 20000))
            << CommServer_HeldBytes() << " held, " << before << " before";
        return o;
    }
    // A message of that size for the k-th client, in a send block or a block of the memory manager; taken, its
    // bytes follow what sent[k] holds.
    void send_to(std::vector<Bytes>& sent, int k, bool block, DWORD size, int tag) {
        const Bytes m = request(size, tag);
        const int index = indexes_[size_t(k)];
        const DWORD taken = block ? CommServer_SendBlockToConnection(index, send_block_of(m), DWORD(m.size()))
                                  : CommServer_SendToConnection(index, block_of(m), DWORD(m.size()));
        ASSERT_EQ(taken, 1u);
        sent[size_t(k)] += m;
    }
    std::vector<int> indexes_;  // of every client connected, in the order of `clients`
};

// Gathered, a walk's messages meet each slot's limit and share as the same messages sent one at a time do:
// the same refused, the same over their share after each, the same closed, the same counted once handed over
// (and never less while gathered), each slot's bytes in order, and nothing held once written.
TEST_F(GatheredSendTest, AWalksSendsMeetTheSlotsLimitAndShareAsSendsOneAtATime) {
    CommServer_StartEndpoint(config("IPv4", "global", 6, "0"));
    indexes_ = connect_clients(listening_port(), 6);
    const DWORD limit = velalink::send_slot_limit(), big = limit / 4, small = 1000;
    const std::vector<SendStep> script = {
        {0, big}, {1, small}, {0, big}, {0, big},  // the third past the slot's share
        {2, small}, {0, big}, {0, big},            // the fifth past its limit: refused, the slot closed
        {1, big}, {1, small}, {0, small},          // none for a closed slot
        {2, big}, {2, big}, {2, big}, {2, small},
    };
    const SendOutcome plain = run(false, {indexes_[0], indexes_[1], indexes_[2]}, script);
    const SendOutcome gathered = run(true, {indexes_[3], indexes_[4], indexes_[5]}, script);
    EXPECT_EQ(plain.sent, gathered.sent);
    EXPECT_EQ(plain.over_share, gathered.over_share);
    EXPECT_EQ(plain.closed, gathered.closed);
    EXPECT_EQ(plain.held, gathered.held);
    // The plain sends meet the rules themselves.
    EXPECT_EQ(plain.sent[6], 0u);
    EXPECT_TRUE(plain.over_share[3]);
    EXPECT_FALSE(plain.over_share[2]);
    EXPECT_EQ(plain.closed, (std::vector<bool>{true, false, false}));
    EXPECT_EQ(plain.held, LONG(big + 2 * small + 3 * big + 2 * small));
}

// Near the transport's bound a gathered message makes room as one sent alone does: the slot holding the most
// unread bytes goes, though what the walk took for it is not yet handed over.
TEST_F(GatheredSendTest, NearTheBoundAGatheredSendClosesTheSlotHoldingTheMost) {
    CommServer_StartEndpoint(config("IPv4", "global", 6, "0"));
    indexes_ = connect_clients(listening_port(), 6);
    constexpr DWORD kPiece = 50 * 1024, kRoom = 1024 * 1024;
    std::vector<SendStep> script;
    for (int i = 0; i < 12; ++i) script.push_back({0, kPiece});  // 600 KiB, the most
    for (int i = 0; i < 6; ++i) script.push_back({1, kPiece});   // 300 KiB
    script.push_back({2, 200 * 1024});                            // past the room
    std::vector<SendOutcome> outcomes;
    for (bool gathered : {false, true}) {
        SCOPED_TRACE(gathered ? "gathered" : "one at a time");
        // As if receive buffers held the rest: the bound leaves that much room.
        const LONG fill = LONG(velalink::kTransportMemoryBound) - LONG(CommServer_HeldBytes()) - LONG(kRoom);
        velalink::transport_held_add(fill);
        const size_t first = gathered ? 3 : 0;
        outcomes.push_back(run(gathered, {indexes_[first], indexes_[first + 1], indexes_[first + 2]}, script));
        velalink::transport_held_add(-fill);
        EXPECT_EQ(outcomes.back().closed, (std::vector<bool>{true, false, false}));
        EXPECT_EQ(outcomes.back().sent.back(), 1u);
    }
    EXPECT_EQ(outcomes[0], outcomes[1]);
}

// A client that goes in the middle of a walk's gathering: what was taken for it is dropped (its slot's next
// client gets none of it), the others get everything in order, and the transport holds nothing once written.
TEST_F(GatheredSendTest, AClientThatGoesInTheMiddleOfAGatheredBatchLosesNoOtherClientsBytes) {
    CommServer_StartEndpoint(config("IPv4", "global", 3, "0"));
    const WORD port = listening_port();
    indexes_ = connect_clients(port, 3);
    const LONG before = LONG(CommServer_HeldBytes());
    std::vector<Bytes> sent(3);
    auto send = [&](int k, int i) {
        const Bytes m = request(16 + (i * 13 + k) % 900, i);
        if (CommServer_SendBlockToConnection(indexes_[size_t(k)], send_block_of(m), DWORD(m.size())) == 1)
            sent[size_t(k)] += m;
    };
    CommServer_GatherSends(true);
    for (int i = 0; i < 90; ++i) send(i % 3, i);
    closesocket(clients[1]);
    clients[1] = INVALID_SOCKET;
    Closed closed;
    ASSERT_TRUE(next_closed(&closed));
    EXPECT_EQ(closed.index, indexes_[1]);
    for (int i = 90; i < 180; ++i) send(i % 3, i);
    // The slot serves a new client before the walk hands its batch over.
    CommServer_Rearm(indexes_[1]);
    const SOCKET next = connect_tcp(AF_INET, port);
    ASSERT_NE(next, INVALID_SOCKET);
    clients.push_back(next);
    send_all(next, request(16, 7));
    Dispatched got;
    ASSERT_TRUE(next_dispatched(&got));
    EXPECT_EQ(got.index, indexes_[1]);
    CommServer_GatherSends(false);
    const Bytes first = request(40, 99);
    ASSERT_EQ(CommServer_SendBlockToConnection(indexes_[1], send_block_of(first), 40), 1u);
    EXPECT_EQ(recv_exactly(next, first.size()), first) << "the last client's messages reached the next one";
    for (int k : {0, 2}) EXPECT_EQ(recv_exactly(clients[size_t(k)], sent[size_t(k)].size()), sent[size_t(k)]);
    EXPECT_TRUE(wait_until([] { return velalink::send_threads_pending() == 0; }));
    EXPECT_TRUE(wait_until([&] { return LONG(CommServer_HeldBytes()) == before; }))
        << CommServer_HeldBytes() << " held, " << before << " before";
}

// A walk's messages reach the threads as they lie in its batch. While the threads still hold a slot's earlier
// ones (a batch they have not come to, a post), the next batches and posts follow them, each slot's in order;
// batches the threads are done with serve later walks, and nothing is held once everything is written.
TEST_F(GatheredSendTest, BatchesHandedOverWhileTheThreadsHoldEarlierOnesKeepEachSlotsOrder) {
    constexpr int kSlots = 8;
    CommServer_StartEndpoint(config("IPv4", "global", kSlots, "0"));
    indexes_ = connect_clients(listening_port(), kSlots);
    for (SOCKET c : clients) {
        const DWORD timeout_ms = 20000;  // a watchdog: a message lost fails the test, not hangs it
        setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout_ms), sizeof timeout_ms);
    }
    const LONG before = LONG(CommServer_HeldBytes());
    std::vector<Bytes> sent(kSlots);
    int seed = 0;
    auto send = [&](int k, bool block) {
        send_to(sent, k, block, 16 + DWORD(seed * 11 + k) % 300, seed);
        ++seed;
    };
    auto walk = [&](int messages, int skip) {
        CommServer_GatherSends(true);
        for (int i = 0; i < messages; ++i)
            if ((i * 3 + seed) % kSlots != skip) send((i * 3 + seed) % kSlots, true);
        CommServer_GatherSends(false);
    };
    g_stall_all = true;  // every thread stops at the first slot it takes: the others keep their runs
    walk(3 * kSlots, -1);
    for (int k = 0; k < kSlots; k += 3) send(k, false);  // posts behind a run
    walk(2 * kSlots, 1);
    walk(kSlots, -1);
    for (int k = 0; k < kSlots; ++k) send(k, false);
    g_stall_all = false;
    SetEvent(g_stall_release);
    for (int round = 0; round < 20; ++round) walk(kSlots + round, round % kSlots);
    // The last batch comes while the threads are in the slots' writes, and nothing after it: a thread that
    // ends its write finds the batch's run and writes it too.
    EXPECT_TRUE(wait_until([] { return velalink::send_threads_pending() == 0; }));
    ResetEvent(g_stall_release);
    g_stalls_entered = 0;
    g_stall_all = true;
    walk(kSlots, -1);
    ASSERT_TRUE(wait_until([] { return g_stalls_entered > 0; }));
    walk(2 * kSlots, -1);
    g_stall_all = false;
    SetEvent(g_stall_release);
    for (int k = 0; k < kSlots; ++k)
        EXPECT_EQ(recv_exactly(clients[size_t(k)], sent[size_t(k)].size()), sent[size_t(k)]) << "slot " << k;
    EXPECT_TRUE(wait_until([] { return velalink::send_threads_pending() == 0; }));
    EXPECT_TRUE(wait_until([&] { return LONG(CommServer_HeldBytes()) == before; }))
        << CommServer_HeldBytes() << " held, " << before << " before";
}

// Holds the send threads' lock from a thread of its own, as a send thread the machine held back inside it
// does, until released (or a watchdog's time: a main thread that waits for it fails the test, not hangs it).
class SendLockHolder {
public:
    SendLockHolder() {
        thread_ = test_support::Thread([this] {
            velalink::send_threads_lock_for_test(true);
            SetEvent(taken_);
            WaitForSingleObject(release_, 30000);
            velalink::send_threads_lock_for_test(false);
        });
        WaitForSingleObject(taken_, 30000);
    }
    ~SendLockHolder() {
        SetEvent(release_);
        thread_.join();
        CloseHandle(taken_);
        CloseHandle(release_);
    }
    SendLockHolder(const SendLockHolder&) = delete;
    SendLockHolder& operator=(const SendLockHolder&) = delete;

private:
    HANDLE taken_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE release_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    test_support::Thread thread_;
};

// A walk's hand-over that finds the send threads' lock taken does not wait for it: its messages stay staged
// and go with the next walk's, before a post or a drain's held send, or at the main thread's idle step; each
// slot's bytes arrive whole and in the order sent.
TEST_F(GatheredSendTest, AHandOverThatFindsTheLockTakenLeavesItsMessagesForTheNextInEachSlotsOrder) {
    constexpr int kSlots = 4;
    CommServer_StartEndpoint(config("IPv4", "global", kSlots, "0"));
    indexes_ = connect_clients(listening_port(), kSlots);
    ASSERT_FALSE(HasFailure());
    for (SOCKET c : clients) {
        const DWORD timeout_ms = 20000;  // a watchdog: a message left staged fails the test, not hangs it
        setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout_ms), sizeof timeout_ms);
    }
    std::vector<Bytes> sent(kSlots);
    int seed = 0;
    auto send = [&](int k, bool block) {
        send_to(sent, k, block, 16 + DWORD(seed * 13 + k) % 200, seed);
        ++seed;
    };
    auto walk = [&](int messages) {
        CommServer_GatherSends(true);
        for (int i = 0; i < messages; ++i) send((i * 3 + seed) % kSlots, true);
        CommServer_GatherSends(false);
    };
    const long deferrals = velalink::send_threads_deferrals();
    struct Next {
        const char* what;
        std::function<void()> then;
    };
    const Next nexts[] = {
        {"the next walk", [&] { walk(2 * kSlots); }},
        {"a post", [&] { for (int k = 0; k < kSlots; ++k) send(k, false); }},
        {"a drain's held sends",
         [&] {
             CommServer_HoldSends(true);
             for (int k = 0; k < kSlots; ++k) send(k, false);
             CommServer_HoldSends(false);
         }},
        {"the idle step", [] { velalink::send_threads_main_idle(); }},
    };
    for (const Next& next : nexts) {
        {
            SendLockHolder held;
            walk(3 * kSlots);  // returns with the lock still taken
        }
        EXPECT_EQ(velalink::send_threads_deferrals(), deferrals + 1 + long(&next - nexts)) << next.what;
        next.then();
    }
    for (int k = 0; k < kSlots; ++k)
        EXPECT_EQ(recv_exactly(clients[size_t(k)], sent[size_t(k)].size()), sent[size_t(k)]) << "slot " << k;
    EXPECT_TRUE(wait_until([] { return velalink::send_threads_pending() == 0; }));
}

TEST(AddressMatches, ZonesAndLinkLocalRanges) {
    auto v6 = [](const char* text, DWORD scope) {
        sockaddr_in6 a{};
        a.sin6_family = AF_INET6;
        inet_pton(AF_INET6, text, &a.sin6_addr);
        a.sin6_scope_id = scope;
        return a;
    };
    auto v4 = [](const char* text) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        inet_pton(AF_INET, text, &a.sin_addr);
        return a;
    };
    struct Case {
        sockaddr_storage address;
        bool link_local;
        DWORD zone;
        bool matches;
    };
    auto make = [](const auto& a, bool link_local, DWORD zone, bool matches) {
        Case c{};
        memcpy(&c.address, &a, sizeof(a));
        c.link_local = link_local, c.zone = zone, c.matches = matches;
        return c;
    };
    const Case cases[] = {
        make(v6("fe80::1", 7), true, 7, true),   make(v6("fe80::1", 3), true, 7, false),
        make(v6("febf::1", 7), true, 7, true),   make(v6("fec0::1", 7), true, 7, false),
        make(v6("2001:db8::1", 7), true, 7, false), make(v6("2001:db8::1", 0), false, 0, true),
        make(v6("::1", 0), false, 7, false),     make(v4("169.254.3.4"), true, 0, true),
        make(v4("169.255.3.4"), true, 0, false), make(v4("127.0.0.1"), false, 7, true),
    };
    for (const Case& c : cases)
        EXPECT_EQ(CommServer_AddressMatches(reinterpret_cast<const sockaddr*>(&c.address), c.link_local, c.zone),
                  c.matches)
            << (&c - cases);
}

}  // namespace
