// Endpoints: pipe and TCP listeners with their pre-created client slots, the
// published automatic ports and the transport stop.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "appframe/configuration.h"
#include "appframe/velalink_transport.h"
#include "platform/code/hot_path.hxx"
#include "platform/threads/critical_section.hxx"
#include "velalink/transport/connections/transport_state.hxx"
#include "velalink/transport/connections/write_stats.hxx"
#include "velalink/transport/endpoints/allowed_peers.hxx"
#include "velalink/transport/endpoints/comm_server.hxx"
#include "velalink/transport/endpoints/send_threads.hxx"
#include "velalink/transport/trace/trace.hxx"

#ifndef IPV6_PROTECTION_LEVEL
#define IPV6_PROTECTION_LEVEL 23
#endif

namespace velalink {

const char kDefaultPipePath[] = "\\\\.\\pipe\\Kestrom Velatrix v3\\VelaLink";
const char* const kPortKeys[5] = {
    "SOFTWARE\\Kestrom\\Velatrix v3",
    "SOFTWARE\\Kestrom\\Velatrix v2",
    "SOFTWARE\\Kestrom\\Velatrix",
    // The two older product families read their ports from here.
    "SOFTWARE\\Kestrom\\Velatrix Classic",
    "SOFTWARE\\Kestrom\\Velatrix Classic Professional",
};

namespace {

using ConnectionList = std::vector<CommServerConnection*>;

std::vector<ConnectionList>* g_endpoints = nullptr;
// Every slot by its connection index, less the first slot's (indexes are given out in order, and an endpoint's
// slots take theirs together): looked up for every reply, a load and no hash.
std::vector<CommServerConnection*> g_slots;
int g_slot_base = -1;
SOCKET g_listening[kMaxListeningSockets];
int g_listening_count = 0;
std::vector<char*> g_pipe_names;
bool g_winsock_started = false;
bool g_ipv4_published = false;
bool g_ipv6_published = false;
// Main thread: while a drain dispatches a batch of requests, replies wait so
// that each connection's leave in one write at the batch's end.
int g_hold_depth = 0;
std::vector<int> g_held;
// Where the close poll's next walk begins: the slot after the one it found last.
size_t g_next_list = 0, g_next_slot = 0;
// The peer checks of the TCP endpoints that listen beyond the loopback, for their count of refusals at the stop.
std::vector<std::shared_ptr<PeerGuard>> g_guards;

platform::CriticalSection& instance_lock() {
    static platform::CriticalSection lock;
    return lock;
}
std::map<std::string, DWORD>& instance_counts() {
    static std::map<std::string, DWORD> counts;
    return counts;
}

// Slots stay listed until the stop.
void add_slot(ConnectionList& list, CommServerConnection* slot) {
    list.push_back(slot);
    if (g_slot_base < 0) g_slot_base = slot->connection_index;
    const size_t at = static_cast<size_t>(slot->connection_index - g_slot_base);
    if (at >= g_slots.size()) g_slots.resize(at + 1, nullptr);
    g_slots[at] = slot;
}

bool is_link_local(const sockaddr* address) {
    if (address->sa_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
        return (ntohl(v4->sin_addr.s_addr) & 0xFFFF0000u) == 0xA9FE0000u;  // 169.254.0.0/16
    }
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(address);
    return v6->sin6_addr.s6_addr[0] == 0xFE && (v6->sin6_addr.s6_addr[1] & 0xC0) == 0x80;  // fe80::/10
}

struct Candidate {
    sockaddr_storage address;
    int length;
};

// This machine's unicast addresses of the family (name resolution of the
// machine's own link-local name does not work everywhere).
std::vector<Candidate> machine_addresses(int family, WORD port) {
    std::vector<Candidate> out;
    ULONG size = 16384;
    std::vector<BYTE> buffer(size);
    ULONG result = GetAdaptersAddresses(family, GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST, nullptr,
                                        reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
    if (result == ERROR_BUFFER_OVERFLOW) {
        buffer.resize(size);
        result = GetAdaptersAddresses(family, GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST, nullptr,
                                      reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
    }
    if (result != NO_ERROR) return out;
    for (auto* adapter = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()); adapter; adapter = adapter->Next) {
        for (auto* unicast = adapter->FirstUnicastAddress; unicast; unicast = unicast->Next) {
            const SOCKET_ADDRESS& a = unicast->Address;
            if (!a.lpSockaddr || a.lpSockaddr->sa_family != family) continue;
            Candidate c{};
            c.length = a.iSockaddrLength;
            memcpy(&c.address, a.lpSockaddr, static_cast<size_t>(c.length));
            if (family == AF_INET)
                reinterpret_cast<sockaddr_in*>(&c.address)->sin_port = htons(port);
            else
                reinterpret_cast<sockaddr_in6*>(&c.address)->sin6_port = htons(port);
            out.push_back(c);
        }
    }
    return out;
}

void start_pipe_endpoint(const EndpointConfig& config) {
    const DWORD instances = config.MaxClients < kMaxPipeInstances ? config.MaxClients : kMaxPipeInstances;
    char* path = nullptr;
    if (config.Port != "0") {
        size_t size = config.Port.size() + 13;
        if (size > 256) size = 256;
        path = new char[size];
        snprintf(path, size, "\\\\%s\\pipe\\%s", ".", config.Port.c_str());
        g_pipe_names.push_back(path);
    }
    g_endpoints->emplace_back();
    ConnectionList& list = g_endpoints->back();
    DWORD armed = 0;
    for (DWORD i = 0; i < instances; ++i) {
        set_transport_accepting(true);
        auto* slot = new CommServerConnection(CONNECTION_PIPE, path);
        if (_stricmp(config.Scope.c_str(), "global") == 0) slot->no_security = true;
        slot->Init(false, INVALID_HANDLE_VALUE, 0, config.MaxRecvSize, config.DisableNagle != 0);
        slot->Rearm();
        if (slot->current_state() != CONNECTION_IDLE) ++armed;
        add_slot(list, slot);
    }
    if (armed > 0 && trace_level <= TRACE_LEVEL_VERBOSE)
        trace_print(0, TRACE_NO_INDEX, "Server: Scope=%s, Protocol=%s, Name=%s, MaxClients=%u", config.Scope.c_str(),
                    config.Protocol.c_str(), path ? path : kDefaultPipePath, static_cast<unsigned>(armed));
}

void start_tcp_endpoint(const EndpointConfig& config) {
    std::string bad;
    AllowedPeers peers;
    if (!config.AllowedPeers.empty() && !peers.Parse(config.AllowedPeers, &bad)) {
        if (trace_level <= TRACE_LEVEL_ERROR) {
            if (peers.too_many())
                trace_print(0, TRACE_NO_INDEX, "Server: Scope=%s, Protocol=%s, Port=%s not started: AllowedPeers "
                            "holds more than %u entries", config.Scope.c_str(), config.Protocol.c_str(),
                            config.Port.c_str(), static_cast<unsigned>(kMaxAllowedPeers));
            else
                trace_print(0, TRACE_NO_INDEX, "Server: Scope=%s, Protocol=%s, Port=%s not started: the AllowedPeers "
                            "entry \"%s\" is neither an address nor a prefix (AllowedPeers: addresses and CIDR "
                            "prefixes, IPv4 or IPv6, separated by commas)", config.Scope.c_str(),
                            config.Protocol.c_str(), config.Port.c_str(), bad.c_str());
        }
        return;
    }
    if (!g_winsock_started) {
        WSADATA data;
        if (WSAStartup(MAKEWORD(2, 0), &data) == 0) {
            g_winsock_started = true;
            g_listening_count = 0;
        }
    }
    const bool any_family = config.Protocol == "Auto";
    int family = 0;
    const char* loopback = nullptr;
    if ((any_family || config.Protocol == "IPv6") && CommServer_LoopbackAvailable(true)) {
        family = AF_INET6;
        loopback = "::1";
    } else if ((any_family || config.Protocol == "IPv4") && CommServer_LoopbackAvailable(false)) {
        family = AF_INET;
        loopback = "127.0.0.1";
    }
    if (family == 0 || config.MaxClients == 0) return;

    const char* host = nullptr;
    const char* machine = "..localmachine";
    DWORD zone = 0;
    const std::string& address = config.Address;
    if (!address.empty()) {
        const DWORD number = address[0] == '%' ? strtoul(address.c_str() + 1, nullptr, 10) : 0;
        if (number != 0) {
            zone = number;
        } else {
            host = address.c_str();
            loopback = machine = host;
        }
    }
    const std::string& scope = config.Scope;
    bool link_local = false;
    DWORD level = 0;
    bool automatic = false;
    if (scope == "local") {
        host = loopback;
        automatic = true;
        zone = 0;
        if (family == AF_INET6) level = 30;  // restricted
    } else if (scope == "link-local") {
        host = machine;
        link_local = true;
        if (family == AF_INET6)
            level = 30;
        else
            zone = 0;
    } else if (family == AF_INET6 && scope == "global") {
        level = 0xFFFFFFFF;  // the system's default
        zone = 0;
    } else if (family == AF_INET6 && scope == "unrestricted") {
        level = 10;
        zone = 0;
    } else if (family == AF_INET6) {
        return;
    } else {
        zone = 0;
    }
    // The port is the decimal value of Port: a service name must not choose one.
    EndpointConfig used = config;
    used.Port = std::to_string(automatic ? 0ul : strtoul(config.Port.c_str(), nullptr, 10));
    WORD port = 0;
    if (CommServer_Listen(family, used, host, link_local, zone, level, &port) != 0) return;
    if (automatic)
        CommServer_PublishPort(port, family == AF_INET6 ? "VelaLink_Port_IPv6" : "VelaLink_Port_IPv4",
                               family == AF_INET6 ? &g_ipv6_published : &g_ipv4_published);
    if (trace_level <= TRACE_LEVEL_VERBOSE)
        trace_print(0, TRACE_NO_INDEX, "Server: Scope=%s, Protocol=%s, Address=%s, Port=%u, MaxClients=%u",
                    scope.c_str(), config.Protocol.c_str(), host ? host : "", static_cast<unsigned>(
                        automatic ? port : strtoul(config.Port.c_str(), nullptr, 10)),
                    static_cast<unsigned>(config.MaxClients));
}

// One listening socket on that address with its slots; true when it listens.
// guard: the endpoint's check of its peers, taken by the slots unless the listener is on a loopback address.
bool listen_on(const sockaddr* address, int length, const EndpointConfig& config, DWORD level, WORD* port,
               const std::shared_ptr<PeerGuard>& guard) {
    SOCKET s = WSASocketW(address->sa_family, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_OVERLAPPED);
    if (s == INVALID_SOCKET) return false;
    // Programs the simulator starts inherit handles: none of them may keep the port open.
    SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
    g_listening[g_listening_count++] = s;
    if (address->sa_family == AF_INET6 && level != 0)
        setsockopt(s, IPPROTO_IPV6, IPV6_PROTECTION_LEVEL, reinterpret_cast<const char*>(&level), sizeof(level));
    BOOL on = TRUE;
    setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on), sizeof(on));
    if (bind(s, address, length) != 0) return false;
    sockaddr_storage bound{};
    int bound_length = sizeof(bound);
    if (port && getsockname(s, reinterpret_cast<sockaddr*>(&bound), &bound_length) == 0)
        *port = ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port);  // same offset for IPv6
    if (listen(s, 0x7FFFFFFF) != 0) return false;
    if (!bind_completion(reinterpret_cast<HANDLE>(s))) return false;
    g_endpoints->emplace_back();
    ConnectionList& list = g_endpoints->back();
    // Only loopback peers reach a loopback listener.
    const bool checked = !peer_is_loopback(address);
    if (checked && (g_guards.empty() || g_guards.back() != guard)) g_guards.push_back(guard);
    for (DWORD i = 0; i < config.MaxClients; ++i) {
        set_transport_accepting(true);
        auto* slot = new CommServerConnection(CONNECTION_SOCKET, nullptr);
        slot->Init(false, reinterpret_cast<HANDLE>(s), address->sa_family, config.MaxRecvSize,
                   config.DisableNagle != 0);
        if (checked) slot->peer_guard = guard;
        slot->Rearm();
        add_slot(list, slot);
    }
    return true;
}

// Room under the transport's bound for a message of that size: while it would
// pass, the slot holding the most unread bytes is closed (the target too, when
// it is that slot: then false). What the closed slots still have in flight
// goes as their writes end; it is counted as gone already. With nobody holding
// unread bytes (the bound taken by grown receive buffers) the target goes: its
// reply cannot be kept, and a client must not wait for it for ever.
bool make_room(CommServerConnection* target, DWORD size) {
    LONG going = 0;
    if (static_cast<long long>(transport_held_bytes()) + size <= kTransportMemoryBound) return true;
    // What a walk's gathering reserved and has not used is no one's; what it took counts as its slots'.
    transport_gather_release();
    send_threads_settle();
    while (static_cast<long long>(transport_held_bytes()) - going + size > kTransportMemoryBound) {
        CommServerConnection* largest = nullptr;
        LONG most = 0;
        for (ConnectionList& list : *g_endpoints)
            for (CommServerConnection* slot : list)
                if (slot->held_bytes > most && slot->current_state() == CONNECTION_CONNECTED)
                    largest = slot, most = slot->held_bytes;
        if (!largest) largest = target;
        largest->CloseOverSendLimit(largest->current_generation());
        CommServer_TraceOverLimit(largest->connection_index);
        going += largest->held_bytes;
        if (largest == target) return false;
    }
    return true;
}

void ensure_lists() {
    if (!g_endpoints) g_endpoints = new std::vector<ConnectionList>();
}

}  // namespace

DWORD pipe_instance_count(const char* path) {
    platform::CriticalSectionLock hold(instance_lock());
    auto found = instance_counts().find(path);
    return found == instance_counts().end() ? 0 : found->second;
}

bool pipe_instance_acquire(const char* path) {
    platform::CriticalSectionLock hold(instance_lock());
    DWORD& count = instance_counts()[path];
    if (count >= kMaxPipeInstances) return false;
    ++count;
    return true;
}

void pipe_instance_release(const char* path) {
    platform::CriticalSectionLock hold(instance_lock());
    auto found = instance_counts().find(path);
    if (found != instance_counts().end() && found->second > 0 && --found->second == 0) instance_counts().erase(found);
}

}  // namespace velalink

using namespace velalink;

void CommServer_StartEndpoint(const EndpointConfig& config) {
    ensure_lists();
    send_threads_start();  // with the first endpoint, so that what the transport holds is there from the start
    DWORD disabled = inproc_channel_disabled() ? 1 : 0;
    configuration_int_get("VelaLink", "InprocDisable", &disabled);
    set_inproc_channel_disabled(disabled != 0);
    if (config.Protocol == "Pipe")
        start_pipe_endpoint(config);
    else
        start_tcp_endpoint(config);
}

DWORD CommServer_Listen(int family, const EndpointConfig& config, const char* host, bool link_local, DWORD zone,
                        DWORD level, WORD* port) {
    if (g_listening_count >= kMaxListeningSockets) return 1;
    ensure_lists();
    std::vector<Candidate> candidates;
    addrinfo* results = nullptr;
    if (link_local && host && strcmp(host, "..localmachine") == 0) {
        candidates = machine_addresses(family, static_cast<WORD>(strtoul(config.Port.c_str(), nullptr, 10)));
    } else {
        addrinfo hints{};
        hints.ai_flags = AI_PASSIVE;
        hints.ai_family = family;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_protocol = IPPROTO_TCP;
        if (getaddrinfo(host, config.Port.c_str(), &hints, &results) != 0 || !results) return 1;
        for (addrinfo* r = results; r; r = r->ai_next) {
            Candidate c{};
            c.length = static_cast<int>(r->ai_addrlen);
            if (c.length > static_cast<int>(sizeof(c.address))) continue;
            memcpy(&c.address, r->ai_addr, r->ai_addrlen);
            candidates.push_back(c);
        }
        freeaddrinfo(results);
    }
    auto guard = std::make_shared<PeerGuard>();
    if (!config.AllowedPeers.empty() && !guard->allowed.Parse(config.AllowedPeers, nullptr)) return 1;
    guard->endpoint = "Scope=" + config.Scope + ", Protocol=" + config.Protocol + ", Port=" + config.Port;
    DWORD result = 1;
    for (const Candidate& c : candidates) {
        if (g_listening_count >= kMaxListeningSockets) break;
        const sockaddr* address = reinterpret_cast<const sockaddr*>(&c.address);
        if (!CommServer_AddressMatches(address, link_local, zone)) continue;
        if (listen_on(address, c.length, config, level, port, guard)) result = 0;
    }
    return candidates.empty() ? 1 : result;
}

bool CommServer_AddressMatches(const sockaddr* address, bool link_local, DWORD zone) {
    const bool zone_matches = zone == 0 || address->sa_family != AF_INET6 ||
                              reinterpret_cast<const sockaddr_in6*>(address)->sin6_scope_id == zone;
    if (!zone_matches) return false;
    return !link_local || is_link_local(address);
}

bool CommServer_LoopbackAvailable(bool ipv6) {
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 0), &data) != 0) return false;
    addrinfo hints{};
    hints.ai_family = ipv6 ? AF_INET6 : AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* results = nullptr;
    const bool available = getaddrinfo(ipv6 ? "::1" : "127.0.0.1", nullptr, &hints, &results) == 0 && results;
    if (results) freeaddrinfo(results);
    WSACleanup();
    return available;
}

void CommServer_PublishPort(DWORD port, const char* value_name, bool* published) {
    char text[16] = {};
    DWORD_PTR arguments[1] = {port};
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ARGUMENT_ARRAY, "%1!d!", 0, 0,
                                        text, sizeof(text), reinterpret_cast<va_list*>(arguments));
    for (int i = 0; i < 5; ++i) {
        HKEY key = nullptr;
        if (RegCreateKeyExA(HKEY_CURRENT_USER, kPortKeys[i], 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr) != ERROR_SUCCESS)
            continue;
        const LONG written =
            RegSetValueExA(key, value_name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), length);
        RegCloseKey(key);
        if (written == ERROR_SUCCESS && i < 3 && published) *published = true;
    }
}

void CommServer_StopTransport() {
    send_threads_stop();  // the writes handed over start before the slots go
    if (g_ipv4_published) {
        CommServer_PublishPort(0, "VelaLink_Port_IPv4", nullptr);
        g_ipv4_published = false;
    }
    if (g_ipv6_published) {
        CommServer_PublishPort(0, "VelaLink_Port_IPv6", nullptr);
        g_ipv6_published = false;
    }
    CommServer_TraceRefusedPeers();
    for (const auto& guard : g_guards)
        if (guard->refused > 1 && trace_level <= TRACE_LEVEL_WARNING)
            trace_print(0, TRACE_NO_INDEX, "Server: %s refused %ld connections in all from peers not in its "
                        "AllowedPeers", guard->endpoint.c_str(), static_cast<long>(guard->refused));
    g_guards.clear();
    g_slots.clear();
    g_slot_base = -1;
    set_transport_accepting(false);
    if (g_endpoints) {
        for (ConnectionList& list : *g_endpoints) {
            for (CommServerConnection* slot : list) {
                slot->Close(CLOSE_BY_TRANSPORT, 0);
                slot->release_io();
            }
        }
        g_endpoints->clear();
    }
    for (int i = 0; i < g_listening_count; ++i) closesocket(g_listening[i]);
    g_listening_count = 0;
    // Slots go within milliseconds once their I/O is cancelled: look often, for at most 5 seconds.
    const DWORD waited_from = GetTickCount();
    while (live_connection_count() > 0 && GetTickCount() - waited_from < kStopWaitMs) Sleep(kStopLookMs);
    // Connections still waiting for completions keep the threads that bring them.
    if (live_connection_count() == 0) stop_completion_threads();
    if (g_winsock_started) {
        WSACleanup();
        g_winsock_started = false;
    }
    delete g_endpoints;
    g_endpoints = nullptr;
    g_next_list = g_next_slot = 0;
    for (char* name : g_pipe_names) delete[] name;
    g_pipe_names.clear();
}

int CommServer_SlotCount() {
    int count = 0;
    if (g_endpoints)
        for (const ConnectionList& list : *g_endpoints) count += static_cast<int>(list.size());
    return count;
}

APPFRAME_HOT_PATH CommServerConnection* CommServer_FindConnection(int connection_index) {
    // Unsigned: an index below the first slot's wraps past the end.
    const size_t at = static_cast<size_t>(connection_index) - static_cast<size_t>(g_slot_base);
    return g_slot_base >= 0 && at < g_slots.size() ? g_slots[at] : nullptr;
}

bool CommServer_ConnectionClosed(int connection_index) {
    CommServerConnection* slot = CommServer_FindConnection(connection_index);
    return slot && slot->current_state() == CONNECTION_IDLE;
}

namespace {

// The message is a send block: in an in-process client's queue, a block of the memory manager as there.
APPFRAME_HOT_PATH DWORD send_block_to_slot(CommServerConnection* slot, int connection_index, void* data, DWORD size) {
    if (slot->inproc_receive && slot->current_state() != CONNECTION_IDLE) {
        void* block = alloc_message_block(size);
        if (block) std::memcpy(block, data, size);
        free_send_block(data);
        return block ? slot->inproc_receive(slot->current_generation(), slot->inproc_context, size, block) : 0;
    }
    if (slot->current_state() != CONNECTION_CONNECTED) {
        free_send_block(data);
        return 0;
    }
    if (send_threads_gathering()) {
        // A walk's: everything the main thread sends meanwhile, in order, held to the slot's limit as a post is,
        // and counted against the transport's bound from a reservation; near the bound, as any other send.
        if (!send_threads_gather_admits(slot, size)) {
            free_send_block(data);
            slot->CloseOverSendLimit(slot->current_generation());
            CommServer_TraceOverLimit(connection_index);
            return 0;
        }
        if (!transport_gather_count(size)) {
            if (!make_room(slot, size)) {
                free_send_block(data);
                return 0;
            }
            transport_held_add(static_cast<LONG>(size));
        }
        send_threads_gather(slot, data, size);
        return 1;
    }
    if (!make_room(slot, size)) {
        free_send_block(data);
        return 0;
    }
    if (g_hold_depth == 0 || send_threads_holding(slot)) {
        if (send_threads_post(slot, data, size)) return 1;
        CommServer_TraceOverLimit(connection_index);
        return 0;
    }
    IntrusiveRef<MessageBuffer> message = send_buffer(data, size, slot->current_generation());
    const CommConnection::EnqueueResult result = slot->Enqueue(message, false);
    if (result == CommConnection::ENQUEUE_QUEUED && !slot->send_held) {
        slot->send_held = true;
        g_held.push_back(connection_index);
    }
    if (result == CommConnection::ENQUEUE_OVER_LIMIT) CommServer_TraceOverLimit(connection_index);
    return result == CommConnection::ENQUEUE_QUEUED ? 1 : 0;
}

}  // namespace

DWORD CommServer_SendToConnection(int connection_index, void* data, DWORD size) {
    CommServerConnection* slot = CommServer_FindConnection(connection_index);
    if (!slot) {
        free_message_block(data);
        return 0;
    }
    if (slot->inproc_receive && slot->current_state() != CONNECTION_IDLE)
        return slot->inproc_receive(slot->current_generation(), slot->inproc_context, size, data);
    // The main thread makes no write call: under Wine each costs three wineserver
    // round trips, one of them under a lock every thread's socket call takes, and a
    // frame waited behind them. The send threads write (after what they still hold for
    // the slot); a drain's replies wait on the slot and go to them at the batch's end.
    if (slot->current_state() != CONNECTION_CONNECTED || !make_room(slot, size)) {
        free_message_block(data);
        return 0;
    }
    // Copied into the send heap: the main heap takes the block back at once, and what waits
    // for a slow reader never lies between the library's other blocks.
    void* block = alloc_send_block(size);
    if (block) std::memcpy(block, data, size);
    free_message_block(data);
    if (!block) {
        slot->CloseOverSendLimit(slot->current_generation());
        CommServer_TraceOverLimit(connection_index);
        return 0;
    }
    return send_block_to_slot(slot, connection_index, block, size);
}

APPFRAME_HOT_PATH DWORD CommServer_SendBlockToConnection(int connection_index, void* block, DWORD size) {
    CommServerConnection* slot = CommServer_FindConnection(connection_index);
    if (!slot) {
        free_send_block(block);
        return 0;
    }
    return send_block_to_slot(slot, connection_index, block, size);
}

void CommServer_TraceRefusedPeers() {
    for (const auto& guard : g_guards) guard->TraceFirstRefusal();
}

void CommServer_TraceOverLimit(int connection_index) {
    if (trace_level <= TRACE_LEVEL_ERROR)
        trace_print(connection_index, 0, "Send queue over its limit (%u bytes): the client does not read; closed.",
                    static_cast<unsigned>(send_slot_limit()));
}

APPFRAME_API DWORD APPFRAME_CALL CommServer_HeldBytes(void) {
    const LONG held = transport_held_bytes();
    return held > 0 ? static_cast<DWORD>(held) : 0;
}

APPFRAME_API BOOL APPFRAME_CALL CommServer_EndpointName(DWORD index, char* text, DWORD size) {
    if (!text || size == 0) return FALSE;
    text[0] = '\0';
    if (index < static_cast<DWORD>(g_listening_count)) {
        sockaddr_storage bound{};
        int length = sizeof bound;
        char address[INET6_ADDRSTRLEN] = "", port[8] = "";
        if (getsockname(g_listening[index], reinterpret_cast<sockaddr*>(&bound), &length) == 0 &&
            getnameinfo(reinterpret_cast<sockaddr*>(&bound), length, address, sizeof address, port, sizeof port,
                        NI_NUMERICHOST | NI_NUMERICSERV) == 0 && std::strcmp(port, "0") != 0)
            snprintf(text, size, bound.ss_family == AF_INET6 ? "TCP [%s]:%s" : "TCP %s:%s", address, port);
        return TRUE;
    }
    index -= static_cast<DWORD>(g_listening_count);
    if (index >= g_pipe_names.size()) return FALSE;
    snprintf(text, size, "pipe %s", g_pipe_names[index]);
    return TRUE;
}

APPFRAME_API DWORD APPFRAME_CALL CommServer_SlotsInUse(void) {
    const LONG in_use = transport_slots_in_use();
    return in_use > 0 ? static_cast<DWORD>(in_use) : 0;
}

APPFRAME_API void APPFRAME_CALL CommServer_TakeWriteStats(DWORD* write_calls, DWORD* messages, DWORD* longest_wait_us) {
    const WriteStats stats = write_stats_take();
    if (write_calls) *write_calls = stats.calls;
    if (messages) *messages = stats.messages;
    if (longest_wait_us) *longest_wait_us = stats.longest_wait_us;
}

APPFRAME_API DWORD APPFRAME_CALL CommServer_TakeWriteGap(DWORD* parts, DWORD count) {
    const WriteGap g = write_stats_take_gap();
    const DWORD values[] = {g.gap_us, g.writes_between, g.idle_us, g.waited_us, g.thread_us, g.completion_us, g.call_us};
    const DWORD n = parts ? std::min<DWORD>(count, sizeof values / sizeof values[0]) : 0;
    for (DWORD i = 0; i < n; ++i) parts[i] = values[i];
    return n;
}

void CommServer_GiveBackMemory() {
    static LONG peak = 0;  // main thread
    const LONG since = transport_peak_take();
    if (since > peak) peak = since;
    const LONG held = transport_held_bytes();
    if (peak >= kGiveBackPeak && held < peak / 4) {
        send_heap_compact();
        peak = held;
    }
}

APPFRAME_HOT_PATH bool CommServer_OverShare(int connection_index) {
    CommServerConnection* slot = CommServer_FindConnection(connection_index);
    if (!slot || slot->inproc_receive || slot->current_state() != CONNECTION_CONNECTED) return false;
    const LONG held = slot->held_bytes + send_threads_staged_bytes(slot);
    if (static_cast<DWORD>(held > 0 ? held : 0) <= send_slot_share()) return false;
    // Its answers wait until it reads; one that takes nothing at all keeps its slot no longer.
    // Since its writes last moved: the later of its last write's end (the send threads') and the moment the
    // main thread began to hand it bytes (its own, kept apart so that neither side writes the other's line).
    const DWORD now = GetTickCount();
    if (std::min(now - slot->write_progress_tick, now - slot->handed.hold_began_tick) > kSendStallMs) {
        slot->CloseOverSendLimit(slot->current_generation());
        CommServer_TraceOverLimit(connection_index);
    }
    return true;
}

void CommServer_HoldSends(bool hold) {
    if (hold) {
        ++g_hold_depth;
        return;
    }
    if (g_hold_depth > 0 && --g_hold_depth == 0) CommServer_FlushSends();
}

APPFRAME_HOT_PATH void CommServer_GatherSends(bool gather) { send_threads_gathering(gather); }

APPFRAME_HOT_PATH void CommServer_FlushSends() {
    send_threads_hand_over();
    std::vector<int> held;
    held.swap(g_held);
    std::vector<CommServerConnection*> slots;
    slots.reserve(held.size());
    for (int index : held) {
        CommServerConnection* slot = CommServer_FindConnection(index);
        if (!slot) continue;
        slot->send_held = false;
        slots.push_back(slot);
    }
    if (!slots.empty()) send_threads_start_writes(slots.data(), slots.size());
}

DWORD CommServer_SendToGeneration(int connection_index, DWORD generation, void* data, DWORD size) {
    CommServerConnection* slot = CommServer_FindConnection(connection_index);
    if (!slot || generation == 0 || slot->current_generation() != generation) {
        free_message_block(data);
        return 0;
    }
    return CommServer_SendToConnection(connection_index, data, size);
}

bool CommServer_NextClosed(bool scan, int* connection_index, DWORD* reason, DWORD* status) {
    if (!take_closed_flag() && !scan) return false;
    if (!g_endpoints) return false;
    // Every slot once, from the one after the last found: a burst of closes costs
    // one walk, not one for each (and the slots take their turns).
    const size_t lists = g_endpoints->size();
    if (g_next_list >= lists) g_next_list = g_next_slot = 0;
    for (size_t pass = 0; pass < 2; ++pass) {
        const size_t first_list = pass == 0 ? g_next_list : 0;
        for (size_t l = first_list; l < lists && (pass == 0 || l <= g_next_list); ++l) {
            ConnectionList& list = (*g_endpoints)[l];
            const size_t from = pass == 0 && l == g_next_list ? g_next_slot : 0;
            const size_t to = pass == 1 && l == g_next_list ? std::min(g_next_slot, list.size()) : list.size();
            for (size_t at = from; at < to; ++at) {
                CommServerConnection* slot = list[at];
                if (!slot->CheckClosed(scan)) continue;
                // What the client sent before it closed goes to its session first (the session ends after
                // it, the slot is re-armed after that); the last of it taken notes the close again. Read
                // after the close: its messages were counted before it.
                if (slot->current_state() == CONNECTION_IDLE && slot->waiting_bytes > 0) {
                    CommServer_ReleaseMessages(slot->connection_index);  // a hold would keep them for ever
                    continue;
                }
                g_next_list = l;
                g_next_slot = at + 1;
                if (connection_index) *connection_index = slot->connection_index;
                const DWORD taken = static_cast<DWORD>(slot->take_close_reason());
                if (reason) *reason = taken;
                if (status) *status = slot->status;
                // Others may have closed at the same moment: the next call looks again
                // (a frame poll would otherwise re-arm one slot per frame and leave the rest closed).
                set_closed_flag();
                return true;
            }
        }
    }
    return false;
}

void CommServer_ReceivedTaken(int connection_index, DWORD generation, DWORD size) {
    if (CommServerConnection* slot = CommServer_FindConnection(connection_index)) slot->ReceivedTaken(generation, size);
}

void CommServer_Rearm(int connection_index) {
    if (CommServerConnection* slot = CommServer_FindConnection(connection_index)) slot->RearmLater();
}

DWORD CommServer_LookupGeneration(int connection_index) {
    if (inproc_channel_disabled()) return 0;
    return CommServer_ConnectionGeneration(connection_index);
}

bool CommServer_TenureLasts(int connection_index, DWORD generation) {
    CommServerConnection* slot = CommServer_FindConnection(connection_index);
    if (!slot || generation == 0) return false;
    // The generation first: a close sets the closed tenure before it clears the generation.
    const DWORD serving = slot->current_generation();
    return serving == generation || (serving == 0 && static_cast<DWORD>(slot->closed_generation) == generation);
}

DWORD CommServer_ConnectionGeneration(int connection_index) {
    CommServerConnection* slot = CommServer_FindConnection(connection_index);
    return slot ? slot->current_generation() : 0;
}

void CommServer_MarkOpened(int connection_index) {
    if (CommServerConnection* slot = CommServer_FindConnection(connection_index)) slot->opened = true;
}
