// The floor under Wine for a server that writes to many clients every visual frame: a bare Winsock server that
// accepts and writes the way the library's transport does, and nothing else. It accepts with AcceptEx on
// pre-created overlapped sockets (the listener bound to an I/O completion port; TCP_NODELAY set again after the
// accept, completions skipped on success, a read kept posted to hear the client go), and every 1/60 s its main
// thread appends one message to each connection's queue. K writer threads take connections from a FIFO ready
// queue and write everything queued for one in a single gathered WSASend, one write in flight a connection.
// frames_bench.py (table c) runs it beside the host's figures with native Linux readers.
//
//   write_floor_server <connections> [bytes a message, default 120] [writer threads, default 4]
//                      [seconds, default 0: until stdin ends (when it is a pipe) or Ctrl+C] [chain|all]
//                      [shared|apart]
//
// chain (the default) wakes the writers as the library wakes its send threads: the main thread wakes one when
// none is awake, and a writer that takes a connection while more wait wakes one more; all wakes, at each frame,
// as many idle writers as there are connections waiting.
// shared (the default) lets every thread run on any processor of the process; apart places them as the library
// does: the main thread on the process's first processor, the writers on the others (with one processor, all
// share it).
//
// A message: [u32 size][u32 frame number][zero bytes up to size]. It prints "write_floor_server: port <n>" once
// it listens on 127.0.0.1, then once a second "write_floor_server: second=<s> connected=<n> sends/s=<n>
// messages/s=<n> messages/send=<x> async=<n> queued=<n> closed=<n> max_wait_ms=<x> max_frame_gap_ms=<x>"
// (connected: open now; async: writes so far that did not complete at once; queued: messages waiting for a
// writer at that moment; closed: so far; max_wait_ms: the longest a message waited from its frame to its write;
// max_frame_gap_ms: the main thread's longest time between two frames; max_write_gap_ms: a connection's longest
// time between two write calls, write_gap_writes: the server's write calls in it).
#include <winsock2.h>
#include <mswsock.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <mmsystem.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

namespace {

constexpr int kMaxConnections = 4096;
constexpr int kMaxWriters = 64;
constexpr unsigned kMinMessage = 8, kMaxMessage = 65536;
// A client that stops reading is closed once this much waits for it: the others stay served.
constexpr size_t kQueueLimitBytes = 4u << 20;
constexpr size_t kQueueLimitMessages = 2048;
// Buffers one WSASend gathers at most, as the library's connections do.
constexpr int kMaxGather = 64;
constexpr int kFramesPerSecond = 60;
constexpr DWORD kAddressSize = sizeof(sockaddr_in) + 16;
// The frames whose times are kept: more than a connection's queue may hold.
constexpr unsigned kFrameTimes = 4096;
static_assert(kQueueLimitMessages < kFrameTimes);

enum IoKind { IO_ACCEPT, IO_READ, IO_WRITE };

struct Connection;

struct Io {
    OVERLAPPED overlapped;
    IoKind kind;
    Connection* connection;
};

struct Connection {
    SOCKET socket = INVALID_SOCKET;
    Io accept_io{}, read_io{}, write_io{};
    char accept_buffer[2 * kAddressSize];
    char read_buffer[512];
    // Taken by the main thread to append; never held across a socket call.
    CRITICAL_SECTION queue_lock;
    std::vector<char*> queued;
    size_t queued_bytes = 0;
    // On the ready queue, with a writer, or with a write in flight: no other writer may start one.
    bool busy = false;
    // Held across the socket's sends and its close: a close never comes in the middle of a send.
    CRITICAL_SECTION socket_lock;
    std::vector<char*> in_flight;  // the blocks of the write in flight
    LONGLONG last_write = 0;       // under socket_lock: its last write call, and the server's write serial then
    long last_serial = 0;
    std::atomic<bool> connected{false}, closed{false};
};

struct Server {
    SOCKET listener = INVALID_SOCKET;
    HANDLE port = nullptr;
    unsigned message_size = 120;
    std::vector<Connection> connections;
    CRITICAL_SECTION ready_lock;
    CONDITION_VARIABLE ready_wake = CONDITION_VARIABLE_INIT;
    std::deque<Connection*> ready;
    bool stopping = false;  // under ready_lock
    bool chain = false;     // wake as the library does (below)
    int writers = 0;
    int idle = 0;   // writers waiting and not yet counted out by a waker (under ready_lock)
    int wakes = 0;  // wake-ups given and not yet taken (under ready_lock)
    std::atomic<bool> stop{false};
    std::atomic<long> connected{0}, closed{0}, sends{0}, messages{0}, async_writes{0}, queued{0}, failures{0};
    std::atomic<LONGLONG> longest_wait{0};  // since the last line: a message's longest wait for its write
    // Since the last line: a connection's longest time between two writes, and the server's writes in it.
    CRITICAL_SECTION gap_lock;
    LONGLONG longest_write_gap = 0;
    long write_gap_writes = 0;
    LONGLONG frame_at[kFrameTimes] = {};  // when each of the last frames appended its messages
};

Server g_server;

LONGLONG counter() {
    LARGE_INTEGER c;
    QueryPerformanceCounter(&c);
    return c.QuadPart;
}

void note_wait(LONGLONG wait) {
    LONGLONG longest = g_server.longest_wait;
    while (wait > longest && !g_server.longest_wait.compare_exchange_weak(longest, wait)) {
    }
}

// Under the connection's socket_lock, at its write call (counted in sends): the host's write gap, for the floor.
void note_write_gap(Connection* c) {
    const LONGLONG now = counter();
    const long serial = ++g_server.sends;
    if (c->last_write != 0 && now - c->last_write > g_server.longest_write_gap) {
        EnterCriticalSection(&g_server.gap_lock);
        if (now - c->last_write > g_server.longest_write_gap) {
            g_server.longest_write_gap = now - c->last_write;
            g_server.write_gap_writes = serial - c->last_serial;
        }
        LeaveCriticalSection(&g_server.gap_lock);
    }
    c->last_write = now, c->last_serial = serial;
}

void free_blocks(std::vector<char*>& blocks) {
    for (char* block : blocks) std::free(block);
    blocks.clear();
}

// Closes the connection once; the main thread stops feeding it and its queued messages go.
void close_connection(Connection* c) {
    if (c->closed.exchange(true)) return;
    EnterCriticalSection(&c->socket_lock);
    closesocket(c->socket);
    LeaveCriticalSection(&c->socket_lock);
    EnterCriticalSection(&c->queue_lock);
    g_server.queued -= static_cast<long>(c->queued.size());
    free_blocks(c->queued);
    c->queued_bytes = 0;
    LeaveCriticalSection(&c->queue_lock);
    ++g_server.closed;
    if (c->connected) --g_server.connected;
}

// Under ready_lock, once connections were added. Chained, as the library wakes its send threads: one writer
// when none is awake, and a writer that takes a connection while more wait wakes one more. Otherwise as many
// idle writers as there are connections waiting.
void wake_writers(size_t waiting) {
    Server& s = g_server;
    int wake = s.chain ? (s.idle == s.writers ? 1 : 0) : (waiting < size_t(s.idle) ? int(waiting) : s.idle);
    if (wake > s.idle) wake = s.idle;
    s.idle -= wake, s.wakes += wake;
    for (int i = 0; i < wake; ++i) WakeConditionVariable(&s.ready_wake);
}

void push_ready(Connection* c) {
    EnterCriticalSection(&g_server.ready_lock);
    g_server.ready.push_back(c);
    wake_writers(g_server.ready.size());
    LeaveCriticalSection(&g_server.ready_lock);
}

// After a write: more queued meanwhile goes to the back of the ready queue, else the connection is free again.
void write_done(Connection* c) {
    EnterCriticalSection(&c->queue_lock);
    const bool more = !c->queued.empty() && !c->closed;
    if (!more) c->busy = false;
    LeaveCriticalSection(&c->queue_lock);
    if (more) push_ready(c);
}

// One gathered WSASend of what is queued (up to kMaxGather messages); true when it completed at once.
bool write_queued(Connection* c) {
    std::vector<char*> blocks;
    EnterCriticalSection(&c->queue_lock);
    const size_t take = c->queued.size() < size_t(kMaxGather) ? c->queued.size() : size_t(kMaxGather);
    blocks.assign(c->queued.begin(), c->queued.begin() + static_cast<long>(take));
    c->queued.erase(c->queued.begin(), c->queued.begin() + static_cast<long>(take));
    c->queued_bytes -= take * g_server.message_size;
    LeaveCriticalSection(&c->queue_lock);
    if (take) {
        unsigned frame = 0;
        std::memcpy(&frame, blocks[0] + 4, 4);
        note_wait(counter() - g_server.frame_at[frame % kFrameTimes]);
    }
    g_server.queued -= static_cast<long>(take);
    if (blocks.empty()) return true;
    WSABUF buffers[kMaxGather];
    for (size_t i = 0; i < take; ++i) buffers[i] = WSABUF{g_server.message_size, blocks[i]};
    EnterCriticalSection(&c->socket_lock);
    int result = SOCKET_ERROR;
    DWORD error = WSAENOTSOCK;
    if (!c->closed) {
        c->in_flight.swap(blocks);
        note_write_gap(c);
        std::memset(&c->write_io.overlapped, 0, sizeof(OVERLAPPED));
        result = WSASend(c->socket, buffers, static_cast<DWORD>(take), nullptr, 0, &c->write_io.overlapped, nullptr);
        error = result == 0 ? 0 : static_cast<DWORD>(WSAGetLastError());
        g_server.messages += static_cast<long>(take);
        if (result == 0) free_blocks(c->in_flight);  // written at once: no completion comes
    }
    LeaveCriticalSection(&c->socket_lock);
    free_blocks(blocks);
    if (result == 0) return true;
    if (error == WSA_IO_PENDING) {
        ++g_server.async_writes;  // the completion thread frees the blocks and goes on
        return false;
    }
    EnterCriticalSection(&c->socket_lock);
    free_blocks(c->in_flight);
    LeaveCriticalSection(&c->socket_lock);
    close_connection(c);
    return true;
}

DWORD WINAPI writer(void*) {
    Server& s = g_server;
    for (;;) {
        EnterCriticalSection(&s.ready_lock);
        while (s.ready.empty()) {
            if (s.stopping) {
                LeaveCriticalSection(&s.ready_lock);
                return 0;
            }
            ++s.idle;
            while (s.wakes == 0 && !s.stopping) SleepConditionVariableCS(&s.ready_wake, &s.ready_lock, INFINITE);
            if (s.wakes > 0) --s.wakes;  // the waker counted this writer out of the idle ones
            else --s.idle;
        }
        Connection* c = s.ready.front();
        s.ready.pop_front();
        if (s.chain && !s.ready.empty() && s.idle > 0) --s.idle, ++s.wakes, WakeConditionVariable(&s.ready_wake);
        LeaveCriticalSection(&s.ready_lock);
        if (write_queued(c)) write_done(c);
    }
}

// Posts the read that hears the client go; what a client sends is dropped.
void post_read(Connection* c) {
    for (;;) {
        WSABUF buffer{sizeof(c->read_buffer), c->read_buffer};
        DWORD got = 0, flags = 0;
        std::memset(&c->read_io.overlapped, 0, sizeof(OVERLAPPED));
        if (WSARecv(c->socket, &buffer, 1, &got, &flags, &c->read_io.overlapped, nullptr) == 0) {
            if (got == 0) return close_connection(c);
            continue;  // read at once (no completion comes): read on
        }
        if (WSAGetLastError() != WSA_IO_PENDING) close_connection(c);
        return;
    }
}

void accepted(Connection* c) {
    Server& s = g_server;
    setsockopt(c->socket, SOL_SOCKET, SO_UPDATE_ACCEPT_CONTEXT, reinterpret_cast<char*>(&s.listener),
               sizeof(s.listener));
    BOOL on = TRUE;  // not kept from before the accept
    setsockopt(c->socket, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<char*>(&on), sizeof(on));
    if (!CreateIoCompletionPort(reinterpret_cast<HANDLE>(c->socket), s.port, 0, 0) ||
        !SetFileCompletionNotificationModes(reinterpret_cast<HANDLE>(c->socket), FILE_SKIP_COMPLETION_PORT_ON_SUCCESS)) {
        ++s.failures;
        close_connection(c);
        return;
    }
    c->connected = true;
    ++s.connected;
    post_read(c);
}

DWORD WINAPI completions(void*) {
    Server& s = g_server;
    for (;;) {
        DWORD bytes = 0;
        ULONG_PTR key = 0;
        OVERLAPPED* overlapped = nullptr;
        const BOOL ok = GetQueuedCompletionStatus(s.port, &bytes, &key, &overlapped, INFINITE);
        if (!overlapped) return 0;  // the stop's packet
        Io* io = CONTAINING_RECORD(overlapped, Io, overlapped);
        Connection* c = io->connection;
        switch (io->kind) {
        case IO_ACCEPT:
            if (ok) accepted(c);
            else if (!s.stop) ++s.failures;
            break;
        case IO_READ:
            if (!ok || bytes == 0) close_connection(c);
            else post_read(c);
            break;
        case IO_WRITE:
            EnterCriticalSection(&c->socket_lock);
            free_blocks(c->in_flight);
            LeaveCriticalSection(&c->socket_lock);
            if (!ok) close_connection(c);
            write_done(c);
            break;
        }
    }
}

BOOL WINAPI on_console(DWORD) {
    g_server.stop = true;
    return TRUE;
}

// Stops the server when its standard input, a pipe, ends.
DWORD WINAPI watch_stdin(void* input) {
    char buffer[256];
    DWORD got = 0;
    while (ReadFile(static_cast<HANDLE>(input), buffer, sizeof(buffer), &got, nullptr) && got > 0) {
    }
    g_server.stop = true;
    return 0;
}

bool listen_and_accept(int count) {
    Server& s = g_server;
    s.listener = WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_OVERLAPPED);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof(address);
    if (s.listener == INVALID_SOCKET || bind(s.listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        listen(s.listener, SOMAXCONN) != 0 ||
        getsockname(s.listener, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        !CreateIoCompletionPort(reinterpret_cast<HANDLE>(s.listener), s.port, 0, 0))
        return false;
    s.connections = std::vector<Connection>(static_cast<size_t>(count));
    for (Connection& c : s.connections) {
        InitializeCriticalSectionAndSpinCount(&c.queue_lock, 100);
        InitializeCriticalSectionAndSpinCount(&c.socket_lock, 100);
        c.accept_io.kind = IO_ACCEPT, c.read_io.kind = IO_READ, c.write_io.kind = IO_WRITE;
        c.accept_io.connection = c.read_io.connection = c.write_io.connection = &c;
        c.socket = WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_OVERLAPPED);
        if (c.socket == INVALID_SOCKET) return false;
        BOOL on = TRUE;
        setsockopt(c.socket, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<char*>(&on), sizeof(on));
        DWORD bytes = 0;
        if (!AcceptEx(s.listener, c.socket, c.accept_buffer, 0, kAddressSize, kAddressSize, &bytes,
                      &c.accept_io.overlapped) &&
            WSAGetLastError() != ERROR_IO_PENDING)
            return false;
    }
    std::printf("write_floor_server: port %u\n", ntohs(address.sin_port));
    std::fflush(stdout);
    return true;
}

// Appends this frame's message to every connected connection; those with no writer go on the ready queue.
void frame(unsigned number) {
    Server& s = g_server;
    s.frame_at[number % kFrameTimes] = counter();
    std::vector<Connection*> ready;
    for (Connection& c : s.connections) {
        if (!c.connected || c.closed) continue;
        char* block = static_cast<char*>(std::calloc(1, s.message_size));
        if (!block) continue;
        std::memcpy(block, &s.message_size, 4);
        std::memcpy(block + 4, &number, 4);
        EnterCriticalSection(&c.queue_lock);
        const bool over =
            c.queued_bytes + s.message_size > kQueueLimitBytes || c.queued.size() >= kQueueLimitMessages;
        if (!over && !c.closed) {
            c.queued.push_back(block);
            c.queued_bytes += s.message_size;
            ++s.queued;
            block = nullptr;
            if (!c.busy) c.busy = true, ready.push_back(&c);
        }
        LeaveCriticalSection(&c.queue_lock);
        if (block) std::free(block);
        if (over) close_connection(&c);
    }
    if (ready.empty()) return;
    EnterCriticalSection(&s.ready_lock);
    s.ready.insert(s.ready.end(), ready.begin(), ready.end());
    wake_writers(s.ready.size());
    LeaveCriticalSection(&s.ready_lock);
}

bool parse(const char* text, long low, long high, long* value) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (end == text || *end || v < low || v > high) return false;
    *value = v;
    return true;
}

// The library's placement: the calling (main) thread on the process's first processor; the others for the writers
// (0: one processor only, nothing placed).
DWORD_PTR place_main_apart() {
    DWORD_PTR process = 0, system = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system) || process == 0) return 0;
    const DWORD_PTR first = process & (~process + 1);
    if (process == first) return 0;
    SetThreadAffinityMask(GetCurrentThread(), first);
    return process & ~first;
}

}  // namespace

int main(int argc, char** argv) {
    long count = 0, size = 120, writers = 4, seconds = 0;
    const bool wake_given = argc > 5 && (!std::strcmp(argv[5], "chain") || !std::strcmp(argv[5], "all"));
    const bool placement_given = argc > 6 && (!std::strcmp(argv[6], "shared") || !std::strcmp(argv[6], "apart"));
    if (argc < 2 || argc > 7 || !parse(argv[1], 1, kMaxConnections, &count) ||
        (argc > 2 && !parse(argv[2], kMinMessage, kMaxMessage, &size)) ||
        (argc > 3 && !parse(argv[3], 1, kMaxWriters, &writers)) || (argc > 4 && !parse(argv[4], 0, 86400, &seconds)) ||
        (argc > 5 && !wake_given) || (argc > 6 && !placement_given)) {
        std::fprintf(stderr,
                     "usage: write_floor_server <connections 1-%d> [bytes a message %u-%u, 120] [writer threads 1-%d, 4]"
                      " [seconds, 0: until stdin ends or Ctrl+C] [chain|all: writers woken, default chain]"
                     " [shared|apart: processors, default shared]\n",
                     kMaxConnections, kMinMessage, kMaxMessage, kMaxWriters);
        return 2;
    }
    Server& s = g_server;
    s.message_size = static_cast<unsigned>(size);
    s.writers = static_cast<int>(writers);
    s.chain = !wake_given || !std::strcmp(argv[5], "chain");
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
    InitializeCriticalSectionAndSpinCount(&s.ready_lock, 100);
    InitializeCriticalSectionAndSpinCount(&s.gap_lock, 100);
    s.port = CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1);
    const HANDLE completion_thread = CreateThread(nullptr, 0, completions, nullptr, 0, nullptr);
    if (!s.port || !completion_thread || !listen_and_accept(static_cast<int>(count))) {
        std::fprintf(stderr, "write_floor_server: could not listen and accept (%d)\n", WSAGetLastError());
        return 1;
    }
    const DWORD_PTR writer_processors = placement_given && !std::strcmp(argv[6], "apart") ? place_main_apart() : 0;
    std::vector<HANDLE> threads;
    for (long i = 0; i < writers; ++i) {
        threads.push_back(CreateThread(nullptr, 0, writer, nullptr, CREATE_SUSPENDED, nullptr));
        if (writer_processors) SetThreadAffinityMask(threads.back(), writer_processors);
        ResumeThread(threads.back());
    }
    SetConsoleCtrlHandler(on_console, TRUE);
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    if (input && input != INVALID_HANDLE_VALUE && GetFileType(input) == FILE_TYPE_PIPE)
        CloseHandle(CreateThread(nullptr, 0, watch_stdin, input, 0, nullptr));

    timeBeginPeriod(1);
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    const LONGLONG frequency = f.QuadPart, interval = frequency / kFramesPerSecond;
    const LONGLONG started = counter();
    LONGLONG next = started + interval, next_print = started + frequency;
    long last_sends = 0, last_messages = 0;
    LONGLONG last_frame = started, longest_gap = 0;
    unsigned number = 0;
    for (long second = 1; !s.stop && (seconds == 0 || second <= seconds);) {
        LONGLONG at = counter();
        if (at < next) {
            // Rounded up, as the host waits: a wait that ends early would only cost another turn.
            Sleep(static_cast<DWORD>(((next - at) * 1000 + frequency - 1) / frequency));
            continue;
        }
        // Frames keep their schedule; after a stall of more than a frame it starts again, without a burst.
        next = at - next < interval ? next + interval : at + interval;
        if (at - last_frame > longest_gap) longest_gap = at - last_frame;
        last_frame = at;
        frame(++number);
        if (at >= next_print) {
            const long sends = s.sends, messages = s.messages;
            const double elapsed = double(at - next_print + frequency) / double(frequency);
            EnterCriticalSection(&s.gap_lock);
            const LONGLONG write_gap = s.longest_write_gap;
            const long write_gap_writes = s.write_gap_writes;
            s.longest_write_gap = 0, s.write_gap_writes = 0;
            LeaveCriticalSection(&s.gap_lock);
            std::printf("write_floor_server: second=%ld connected=%ld sends/s=%.0f messages/s=%.0f messages/send=%.2f"
                        " async=%ld queued=%ld closed=%ld max_wait_ms=%.1f max_frame_gap_ms=%.1f"
                        " max_write_gap_ms=%.1f write_gap_writes=%ld\n",
                        second, long(s.connected), (sends - last_sends) / elapsed, (messages - last_messages) / elapsed,
                        sends > last_sends ? double(messages - last_messages) / double(sends - last_sends) : 0.0,
                        long(s.async_writes), long(s.queued), long(s.closed),
                        double(s.longest_wait.exchange(0)) * 1000 / double(frequency),
                        double(longest_gap) * 1000 / double(frequency),
                        double(write_gap) * 1000 / double(frequency), write_gap_writes);
            longest_gap = 0;
            std::fflush(stdout);
            last_sends = sends, last_messages = messages;
            next_print = at + frequency;
            ++second;
        }
    }
    timeEndPeriod(1);

    EnterCriticalSection(&s.ready_lock);
    s.stopping = true;
    LeaveCriticalSection(&s.ready_lock);
    WakeAllConditionVariable(&s.ready_wake);
    WaitForMultipleObjects(static_cast<DWORD>(threads.size()), threads.data(), TRUE, 10000);
    s.stop = true;
    for (Connection& c : s.connections) close_connection(&c);
    closesocket(s.listener);
    PostQueuedCompletionStatus(s.port, 0, 0, nullptr);
    WaitForSingleObject(completion_thread, 10000);
    std::printf("write_floor_server: done; %u frames, %ld sends, %ld messages, %ld accept or set-up failures\n", number,
                long(s.sends), long(s.messages), long(s.failures));
    std::fflush(stdout);
    return 0;
}
