// The main thread's share of sending a walk's answers, in process: N clients
// connected over loopback TCP to a real endpoint (a thread of this program
// reads what they are sent), and every frame one answer of M float64 datums
// for each, sent as the periodic engine sends it inside a walk's gathering:
// the client's share asked, a reply block taken from its pool, the header and
// values written, the block given to the transport. Per configuration it prints
// the whole (ns per answer, per client-datum) and its steps, each timed over
// the same slots on its own:
//   lookup     the slot found by its connection index
//   share      whether the slot is over its share (CommServer_OverShare)
//   take       a reply block from the slot's pool (given back by the send threads)
//   fill       the header and the values written into it
//   send       the block given to the transport inside the walk (the gathering's work per message)
//   hand-over  the walk's end: everything gathered handed to the send threads, per answer
// and beside them, as the primitive each replaces, an interlocked add and a critical section taken and left
// once per message. The load average is printed beside each table.
//
//   send_path_bench [frames per measurement, default 100] [only: 512x10,512x100,...]
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "appframe/velalink_transport.h"
#include "bench_timing.hxx"
#include "velalink/transport/connections/reply_pool.hxx"
#include "velalink/transport/connections/transport_state.hxx"
#include "velalink/transport/endpoints/comm_server.hxx"
#include "velalink/transport/handover/received_queue.hxx"
#include "velalink/transport/trace/trace.hxx"

namespace {

using namespace velalink;

constexpr DWORD kHeaderSize = 40;  // an object data answer's header

std::vector<int> g_dispatched;
void record(int index, const BYTE*, DWORD) { g_dispatched.push_back(index); }

struct Reader {
    std::vector<SOCKET> sockets;
    std::atomic<bool> stop{false};
    std::atomic<long long> bytes{0};
};

// Reads whatever has arrived on every client socket, round and round.
DWORD WINAPI read_all(void* context) {
    auto* reader = static_cast<Reader*>(context);
    std::vector<char> buffer(256 * 1024);
    while (!reader->stop) {
        bool any = false;
        for (SOCKET s : reader->sockets) {
            const int n = recv(s, buffer.data(), int(buffer.size()), 0);
            if (n > 0) reader->bytes += n, any = true;
        }
        if (!any) Sleep(1);
    }
    return 0;
}

SOCKET connect_to(WORD port) {
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        closesocket(s);
        return INVALID_SOCKET;
    }
    return s;
}

// The frame of the lowest tenth: on a busy machine the median frame holds the other programs' time.
double low_frame(std::vector<double>& frames) {
    std::sort(frames.begin(), frames.end());
    return frames[frames.size() / 10];
}

// Bytes the transport took for the clients, and what they read of them.
long long g_taken = 0;
std::atomic<long long>* g_read = nullptr;

DWORD send_answer(int index, void* block, DWORD size) {
    const DWORD taken = CommServer_SendBlockToConnection(index, block, size);
    if (taken) g_taken += size;
    return taken;
}

// Not timed: between frames the send threads write the frame out and the clients read it.
bool written_out() {
    for (int waits = 0; waits < 10000; ++waits) {
        if (!g_read || *g_read >= g_taken) return true;
        Sleep(1);
    }
    return false;
}

struct Split {
    double whole, lookup, share, take, fill, send, hand_over, interlocked, lock;
    double answered;  // answers sent of those asked (1: none was refused or skipped)
};

struct Clients {
    std::vector<int> indexes;
    std::vector<ReplyPool*> pools;
    Reader reader;
    HANDLE thread = nullptr;
};

bool connect_clients(int n, Clients& c) {
    EndpointConfig config;
    config.Protocol = "IPv4";
    config.Scope = "global";
    config.MaxClients = DWORD(n);
    config.Port = "0";
    config.MaxRecvSize = 8192;
    CommServer_StartEndpoint(config);
    CommServerConnection* last = CommServer_FindConnection(next_connection_index() - 1);
    if (!last) return false;
    sockaddr_in bound{};
    int length = sizeof bound;
    if (getsockname(last->listening_socket, reinterpret_cast<sockaddr*>(&bound), &length) != 0) return false;
    const WORD port = ntohs(bound.sin_port);
    g_dispatched.clear();
    const char hello[16] = {16};
    for (int i = 0; i < n; ++i) {
        const SOCKET s = connect_to(port);
        if (s == INVALID_SOCKET) return false;
        c.reader.sockets.push_back(s);
        send(s, hello, sizeof hello, 0);  // the slot is connected once its client's first bytes arrived
    }
    for (int waits = 0; int(g_dispatched.size()) < n && waits < 60000; ++waits)
        if (!CommServer_DispatchOne()) Sleep(1);
    if (int(g_dispatched.size()) < n) return false;
    c.indexes = g_dispatched;
    for (SOCKET s : c.reader.sockets) {
        u_long on = 1;
        ioctlsocket(s, FIONBIO, &on);
    }
    for (int i = 0; i < n; ++i) c.pools.push_back(reply_pool_make());
    g_taken = 0;
    g_read = &c.reader.bytes;
    c.thread = CreateThread(nullptr, 0, read_all, &c.reader, 0, nullptr);
    return true;
}

void disconnect_clients(Clients& c) {
    written_out();
    c.reader.stop = true;
    g_read = nullptr;
    WaitForSingleObject(c.thread, 10000);
    CloseHandle(c.thread);
    CommServer_StopTransport();
    for (ReplyPool* pool : c.pools) reply_pool_close(pool);
    for (SOCKET s : c.reader.sockets) closesocket(s);
    g_dispatched.clear();
}

// Nanoseconds per answer of `body(i)` over the clients inside a walk's gathering, a frame at a time; `after`
// runs (timed apart) at the frame's end, inside the gathering too.
template <typename Body>
double per_answer(const Clients& c, int frames, Body body, double* hand_over = nullptr) {
    std::vector<double> each, ends;
    const size_t n = c.indexes.size();
    for (int f = 0; f < frames; ++f) {
        CommServer_GatherSends(true);
        const double start = bench::now_ns();
        for (size_t i = 0; i < n; ++i) body(i);
        const double sent = bench::now_ns();
        CommServer_GatherSends(false);
        const double end = bench::now_ns();
        each.push_back((sent - start) / double(n));
        ends.push_back((end - sent) / double(n));
        written_out();
    }
    if (hand_over) *hand_over = low_frame(ends);
    return low_frame(each);
}

Split measure(int n, int datums, int frames) {
    Split s{};
    Clients c;
    if (!connect_clients(n, c)) {
        std::printf("%7d %6d  could not connect the clients\n", n, datums);
        disconnect_clients(c);
        return s;
    }
    const DWORD size = kHeaderSize + 8 * DWORD(datums);
    std::vector<BYTE> values(8 * size_t(datums), 7);
    auto fill = [&](void* block, size_t i) {
        BYTE* at = static_cast<BYTE*>(block);
        std::memset(at, 0, kHeaderSize);
        std::memcpy(at, &size, 4);
        const DWORD id = DWORD(i);
        std::memcpy(at + 12, &id, 4);
        std::memcpy(at + kHeaderSize, values.data(), values.size());
    };
    for (int f = 0; f < 5; ++f)  // warm: the pools fill, the threads wake
        per_answer(c, 1, [&](size_t i) {
            void* block = reply_block_take(c.pools[i], size);
            fill(block, i);
            send_answer(c.indexes[i], block, size);
        });
    const long long before = c.reader.bytes;
    double whole_end = 0;
    s.whole = per_answer(c, frames, [&](size_t i) {
        if (CommServer_OverShare(c.indexes[i])) return;
        void* block = reply_block_take(c.pools[i], size);
        if (!block) return;
        fill(block, i);
        send_answer(c.indexes[i], block, size);
    }, &whole_end);
    written_out();
    s.answered = double(c.reader.bytes - before) / (double(frames) * n * size);
    s.whole += whole_end;

    volatile uintptr_t sink = 0;
    s.lookup = per_answer(c, frames, [&](size_t i) { sink = sink + uintptr_t(CommServer_FindConnection(c.indexes[i])); });
    // The share's own: its lookup is the one the send that follows finds again.
    s.share = per_answer(c, frames, [&](size_t i) { sink = sink + CommServer_OverShare(c.indexes[i]); });
    std::vector<void*> taken(static_cast<size_t>(n), nullptr);
    // Blocks taken (and filled) in a frame and given back to their pools after it, as the send threads do.
    auto taking = [&](bool filled) {
        std::vector<double> each;
        for (int f = 0; f < frames; ++f) {
            const double start = bench::now_ns();
            for (size_t i = 0; i < size_t(n); ++i) {
                taken[i] = reply_block_take(c.pools[i], size);
                if (filled) fill(taken[i], i);
            }
            each.push_back((bench::now_ns() - start) / n);
            for (size_t i = 0; i < size_t(n); ++i) free_send_block(taken[i]);
        }
        return low_frame(each);
    };
    s.take = taking(false);
    s.fill = taking(true) - s.take;
    // The send alone: the blocks taken and filled before the clock starts.
    {
        std::vector<double> each, ends;
        for (int f = 0; f < frames; ++f) {
            for (size_t i = 0; i < size_t(n); ++i) {
                taken[i] = reply_block_take(c.pools[i], size);
                fill(taken[i], i);
            }
            CommServer_GatherSends(true);
            const double start = bench::now_ns();
            for (size_t i = 0; i < size_t(n); ++i) send_answer(c.indexes[i], taken[i], size);
            const double sent = bench::now_ns();
            CommServer_GatherSends(false);
            const double end = bench::now_ns();
            each.push_back((sent - start) / n);
            ends.push_back((end - sent) / n);
            written_out();
        }
        s.send = low_frame(each);
        s.hand_over = low_frame(ends);
    }
    // The primitives: one interlocked add, and one critical section taken and left, a message.
    volatile LONG counter = 0;
    CRITICAL_SECTION lock;
    InitializeCriticalSectionAndSpinCount(&lock, 100);
    s.interlocked = per_answer(c, frames, [&](size_t) { InterlockedExchangeAdd(&counter, 1); });
    s.lock = per_answer(c, frames, [&](size_t) {
        EnterCriticalSection(&lock);
        counter = counter + 1;
        LeaveCriticalSection(&lock);
    });
    DeleteCriticalSection(&lock);
    disconnect_clients(c);
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    setvbuf(stdout, nullptr, _IONBF, 0);
    const int frames = argc > 1 ? std::max(10, std::atoi(argv[1])) : 100;
    const std::vector<std::pair<int, int>> configs = bench::client_configs(
        argc > 2 ? argv[2] : nullptr, {{64, 10}, {512, 10}, {1024, 10}, {64, 100}, {512, 100}, {1024, 100}});
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    trace_level = TRACE_LEVEL_OFF;
    CommServer_SetDispatcher(record);
    std::printf("send path: the main thread's time per answer sent inside a walk, in process (%d frames a\n"
                "measurement, the frame of the lowest tenth; ns per answer); load average %s\n", frames,
                bench::load_average().c_str());
    std::printf("%7s %6s %8s %9s | %6s %6s %6s %6s %6s %9s | %6s %6s | %8s\n", "clients", "datums", "whole",
                "ns/cl-dat", "lookup", "share", "take", "fill", "send", "hand-over", "ilock", "cs", "whole/cs");
    for (auto [clients, datums] : configs) {
        const Split s = measure(clients, datums, frames);
        if (s.whole == 0) continue;
        std::printf("%7d %6d %8.0f %9.1f | %6.0f %6.0f %6.0f %6.0f %6.0f %9.0f | %6.0f %6.0f | %7.1fx%s\n", clients,
                    datums, s.whole, s.whole / datums, s.lookup, s.share, s.take, s.fill, s.send, s.hand_over,
                    s.interlocked, s.lock, s.lock > 0 ? s.whole / s.lock : 0,
                    s.answered < 0.999 ? "  (some answers skipped or lost)" : "");
    }
    std::printf("(whole: share, take, fill, send and hand-over per answer; ilock: an interlocked add; cs: a critical\n"
                " section taken and left; whole/cs: the whole against one lock a message)\nload average %s\n",
                bench::load_average().c_str());
    CommServer_SetDispatcher(nullptr);
    WSACleanup();
    return 0;
}
