// What one write to a client's socket costs, by the way the socket was obtained: the transport's write call
// (one overlapped WSASend, completions skipped on success, TCP_NODELAY) timed on a socket accepted with
// AcceptEx (the transport's), with accept, with WSAAccept, duplicated from an accepted one, and on a socket
// this program made and connected itself (the platform's cheapest write, the ratios' base); and a write
// of 8 messages gathered into one call against 8 calls of one message; and 8, 24 and 64 messages a write in a
// buffer each against the same bytes in one.
//
// Under Wine each write is wineserver round trips: `send_socket` and `set_async_direct_result`, and for a
// socket whose descriptor the process may not keep, `get_handle_fd` first, under a lock every thread's
// socket call takes. Counted with WINEDEBUG=+server over 100 writes (Wine 8): three a write on every
// accepted socket, however accepted or duplicated, and whatever was called on it after (listen, connect,
// SO_UPDATE_CONNECT_CONTEXT, FIONBIO, WSAEventSelect); two on a socket made and connected here. Only the
// transport's gathering of a slot's messages into one write cuts them.
//
//   write_calls_bench [writes a measurement, default 1000]
#include <winsock2.h>
#include <mswsock.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench_timing.hxx"

namespace {

constexpr DWORD kMessage = 120;  // a periodic answer of 10 datums
constexpr int kGather = 8;

sockaddr_in g_address{};
SOCKET g_listener = INVALID_SOCKET;

// The clients' ends, read between the measurements and not during them: a reading thread's calls would
// share the wineserver with the writes timed.
std::vector<SOCKET> g_peers;

void keep_reading(SOCKET peer) {
    u_long on = 1;
    ioctlsocket(peer, FIONBIO, &on);
    g_peers.push_back(peer);
}

void drain_peers() {
    static char chunk[1 << 16];
    for (SOCKET peer : g_peers)
        while (recv(peer, chunk, sizeof chunk, 0) > 0) {
        }
}

SOCKET client_connect() {
    const SOCKET c = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (c == INVALID_SOCKET || connect(c, reinterpret_cast<sockaddr*>(&g_address), sizeof g_address) != 0) {
        std::printf("write_calls_bench: connect failed (%d)\n", WSAGetLastError());
        std::exit(1);
    }
    return c;
}

SOCKET accepted_by_acceptex() {
    const SOCKET s = WSASocketW(AF_INET, SOCK_STREAM, 0, nullptr, 0, WSA_FLAG_OVERLAPPED);
    char addresses[2 * (sizeof(sockaddr_in) + 16)];
    OVERLAPPED io{};
    io.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    DWORD bytes = 0;
    if (!AcceptEx(g_listener, s, addresses, 0, sizeof(sockaddr_in) + 16, sizeof(sockaddr_in) + 16, &bytes, &io) &&
        WSAGetLastError() != ERROR_IO_PENDING) {
        std::printf("write_calls_bench: AcceptEx failed (%d)\n", WSAGetLastError());
        std::exit(1);
    }
    keep_reading(client_connect());
    WaitForSingleObject(io.hEvent, 10000);
    CloseHandle(io.hEvent);
    setsockopt(s, SOL_SOCKET, SO_UPDATE_ACCEPT_CONTEXT, reinterpret_cast<char*>(&g_listener), sizeof g_listener);
    return s;
}

SOCKET accepted_by_accept() {
    keep_reading(client_connect());
    return accept(g_listener, nullptr, nullptr);
}

SOCKET accepted_by_wsaaccept() {
    keep_reading(client_connect());
    return WSAAccept(g_listener, nullptr, nullptr, nullptr, 0);
}

SOCKET duplicated() {
    const SOCKET s = accepted_by_acceptex();
    WSAPROTOCOL_INFOW info;
    if (WSADuplicateSocketW(s, GetCurrentProcessId(), &info) != 0) return INVALID_SOCKET;
    return WSASocketW(FROM_PROTOCOL_INFO, FROM_PROTOCOL_INFO, FROM_PROTOCOL_INFO, &info, 0, WSA_FLAG_OVERLAPPED);
}

SOCKET connected_here() {
    const SOCKET s = WSASocketW(AF_INET, SOCK_STREAM, 0, nullptr, 0, WSA_FLAG_OVERLAPPED);
    if (connect(s, reinterpret_cast<sockaddr*>(&g_address), sizeof g_address) != 0) return INVALID_SOCKET;
    keep_reading(accept(g_listener, nullptr, nullptr));
    return s;
}

// As the transport's slots are set up: bound to a completion port, completions skipped on success, no Nagle.
void prepare(SOCKET s, HANDLE port) {
    CreateIoCompletionPort(reinterpret_cast<HANDLE>(s), port, 1, 0);
    SetFileCompletionNotificationModes(reinterpret_cast<HANDLE>(s), FILE_SKIP_COMPLETION_PORT_ON_SUCCESS);
    BOOL on = TRUE;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<char*>(&on), sizeof on);
}

// The most buffers a write gathers (the transport's kMaxGather).
constexpr int kMostBuffers = 64;

// Nanoseconds a write call of `buffers` buffers of `each` bytes (kMessage by default); the writes that did not
// complete at once are waited for (the clients' buffers hold a measurement's writes: none should wait).
double time_writes(SOCKET s, HANDLE port, int writes, int buffers, DWORD each = kMessage) {
    static char data[kMostBuffers * kMessage];
    WSABUF descriptors[kMostBuffers];
    for (int i = 0; i < buffers; ++i) descriptors[i] = {each, data + size_t(i) * each};
    std::vector<OVERLAPPED> ios(static_cast<size_t>(writes));
    int pending = 0;
    const double start = bench::now_ns();
    for (int i = 0; i < writes; ++i) {
        std::memset(&ios[size_t(i)], 0, sizeof(OVERLAPPED));
        if (WSASend(s, descriptors, DWORD(buffers), nullptr, 0, &ios[size_t(i)], nullptr) != 0) {
            if (WSAGetLastError() != WSA_IO_PENDING) {
                std::printf("write_calls_bench: WSASend failed (%d)\n", WSAGetLastError());
                std::exit(1);
            }
            ++pending;
        }
    }
    const double end = bench::now_ns();
    for (; pending > 0; --pending) {
        DWORD bytes;
        ULONG_PTR key;
        OVERLAPPED* done;
        GetQueuedCompletionStatus(port, &bytes, &key, &done, 10000);
    }
    return (end - start) / writes;
}

}  // namespace

int main(int argc, char** argv) {
    const int writes = argc > 1 ? std::max(100, std::atoi(argv[1])) : 1000;
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
    g_listener = WSASocketW(AF_INET, SOCK_STREAM, 0, nullptr, 0, WSA_FLAG_OVERLAPPED);
    g_address.sin_family = AF_INET;
    g_address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof g_address;
    if (bind(g_listener, reinterpret_cast<sockaddr*>(&g_address), sizeof g_address) != 0 ||
        getsockname(g_listener, reinterpret_cast<sockaddr*>(&g_address), &length) != 0 || listen(g_listener, 16) != 0) {
        std::printf("write_calls_bench: no listener (%d)\n", WSAGetLastError());
        return 1;
    }
    const HANDLE port = CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 0);
    struct Origin {
        const char* name;
        SOCKET (*make)();
    };
    const Origin origins[] = {{"accepted (AcceptEx)", accepted_by_acceptex}, {"accepted (accept)", accepted_by_accept},
                              {"accepted (WSAAccept)", accepted_by_wsaaccept}, {"duplicated accepted", duplicated},
                              {"connected here", connected_here}};
    std::printf("write_calls_bench: %d writes of %lu bytes each way; %s\n", writes, static_cast<unsigned long>(kMessage),
                bench::load_average().c_str());
    double times[5] = {};
    SOCKET sockets[5] = {};
    for (int i = 0; i < 5; ++i) {
        sockets[i] = origins[i].make();
        if (sockets[i] == INVALID_SOCKET) {
            std::printf("  %-22s no socket (%d)\n", origins[i].name, WSAGetLastError());
            continue;
        }
        prepare(sockets[i], port);
        time_writes(sockets[i], port, 50, 1);  // warm
        drain_peers();
        times[i] = time_writes(sockets[i], port, writes, 1);
        drain_peers();
    }
    const double base = times[4];
    for (int i = 0; i < 5; ++i)
        if (times[i] > 0)
            std::printf("  %-22s %8.0f ns a write  %.2fx the connected socket's\n", origins[i].name, times[i],
                        base > 0 ? times[i] / base : 0.0);
    const double gathered = time_writes(sockets[0], port, writes / kGather, kGather);
    std::printf("  %d messages gathered into one write on the AcceptEx socket: %.0f ns, %.2fx one write of one "
                "(%.2fx %d writes)\n",
                kGather, gathered, gathered / times[0], gathered / (times[0] * kGather), kGather);
    // The same bytes in one buffer or one buffer a message, taking turns: what each buffer adds to a call.
    for (const int n : {8, 24, 64}) {
        double apart = 0, together = 0;
        for (int turn = 0; turn < 4; ++turn) {
            apart += time_writes(sockets[0], port, writes / n * 2, n);
            drain_peers();
            together += time_writes(sockets[0], port, writes / n * 2, 1, kMessage * DWORD(n));
            drain_peers();
        }
        std::printf("  %d messages a write: %.0f ns in %d buffers, %.0f ns copied into one (%.0f ns a buffer more)\n",
                    n, apart / 4, n, together / 4, (apart - together) / 4 / (n - 1));
    }
    for (SOCKET s : sockets)
        if (s != INVALID_SOCKET && s != 0) shutdown(s, SD_BOTH), closesocket(s);
    for (SOCKET peer : g_peers) closesocket(peer);
    closesocket(g_listener);
    WSACleanup();
    return 0;
}
