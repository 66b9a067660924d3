// The in-process relay: an add-on module (DLLStart, DLLStop) that a host loads
// into the simulator's own process, where it is a VelaLink client of the
// in-process channel. It offers a local pipe, "\\.\pipe\velalink-inproc-relay-<process id>",
// and relays a client's bytes through the channel, so that a client in another
// process (the end-to-end tests) can talk to the server the way an in-process
// client library does:
//
//   1. until its session exists, the relay client's messages go to the server
//      over the server's named pipe, and the answers to its Opens come back
//      the same way (a refused Open leaves the client free to open again);
//   2. with the generation that the reply gives, the relay offers the server an
//      in-process handshake (application event 0x2002A with a kind-1 record);
//      the server answers through the relay's callback with its allocation and
//      injection functions and attaches the relay's receive function;
//   3. it registers its dispatch function (a kind-4 record), which the server
//      calls on the main thread at every frame;
//   4. from then on every framed message of the relay client is handed in with
//      the server's inject function, and every server message for the session
//      arrives through the receive function, on the main thread, which keeps it
//      for the dispatch function: that writes what came to the relay client, in
//      the order it came (the quit message, after which no dispatch call comes,
//      is written at once). While the server has as much of the session waiting
//      as it takes (inject answers ERROR_RETRY), the relay reads no more of its
//      client and injects the same block again a millisecond later.
//
// When the relay client leaves, the relay closes its server connection (the
// session ends) and waits for the next relay client; its dispatch function,
// finding no session, removes itself with the function the server gave in the
// handshake, and the next session registers it again. Server messages are
// copied on the main thread into a queue that the relay's writer thread writes,
// so that a slow client never holds a frame. A write that a relay client leaves
// waiting (it stopped reading and the relay pipe's 64 KiB buffer is full) is
// given up after five seconds, and a client whose queue passes kClientQueueLimit
// is dropped at once; either way it leaves as one that left (its session ends),
// holding neither the frames nor the host's end.
#include <winsock2.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <utility>

#include "clients/wire/wire_connection.hxx"

namespace {

using Alloc = void*(WINAPI*)(DWORD generation, DWORD context, DWORD size);
using Free = void(WINAPI*)(DWORD generation, DWORD context, void* block);
// 0: taken; ERROR_RETRY: the server has as much of this client waiting as it takes, and the block is still
// ours to inject again; anything else: the server took the block and refused the message.
using Inject = DWORD(WINAPI*)(DWORD generation, DWORD context, DWORD size, void* block);
using ApplicationEvent = DWORD(WINAPI*)(DWORD command, DWORD parameter, void* data);
using Dispatch = void(WINAPI*)(DWORD, DWORD, DWORD);
using RemoveDispatch = void(WINAPI*)(Dispatch function);

constexpr DWORD kTransportEvent = 0x2002A;
constexpr DWORD kContext = 0x52454C59;  // the relay's client context, any non-zero value
constexpr DWORD kVersionMismatch = 5;     // a refused Open's exception, which the quit message follows

struct Offer {  // kind 2, from the server
    DWORD size, kind, generation, context, alloc, free, inject, free_again;
};
struct Request {  // kind 1, to the server
    DWORD size, kind, generation, context, callback, receive;
};
struct Removal {  // kind 3, from the server
    DWORD size, kind, generation, context, remove;
};
struct Registration {  // kind 4, to the server
    DWORD size, kind, unused1, unused2, dispatch;
};

HANDLE g_thread = nullptr, g_stop = nullptr, g_attached = nullptr;
HANDLE g_client = INVALID_HANDLE_VALUE;  // the relay pipe's current client
// Set when a write to the current client was given up: nothing more is written to it, and it is dropped.
volatile LONG g_client_stalled = 0;
constexpr DWORD kClientWriteWaitMs = 5000;  // long past a reading client's, on a busy machine
CRITICAL_SECTION g_write_lock;
// The server's messages copied for the writer thread, in order; the main thread only ever waits for this lock,
// which the writer holds to take one message, never across a write.
struct Outgoing {
    std::string bytes;
    DWORD generation;
};
constexpr size_t kClientQueueLimit = 16u << 20;  // as much as the server itself holds for one slot
CRITICAL_SECTION g_queue_lock;
std::deque<Outgoing> g_outgoing;
size_t g_outgoing_bytes = 0;
HANDLE g_writer = nullptr, g_queued = nullptr, g_writer_end = nullptr;
Alloc g_alloc = nullptr;
Free g_free = nullptr;
Inject g_inject = nullptr;
RemoveDispatch g_remove_dispatch = nullptr;
volatile DWORD g_generation = 0;
// Set from the moment a session asks for its dispatch function until it ends.
volatile LONG g_session_live = 0;
struct Received {
    void* data;
    DWORD size, generation;
};
// The server's messages the dispatch function has yet to write (main thread).
std::deque<Received> g_received;

// Writes to the relay client; the pipe is overlapped, so reads and writes may run at once.
bool write_client(const void* data, DWORD size) {
    EnterCriticalSection(&g_write_lock);
    bool ok = false;
    if (g_client != INVALID_HANDLE_VALUE && !g_client_stalled) {
        OVERLAPPED io{};
        io.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        DWORD done = 0;
        if (WriteFile(g_client, data, size, nullptr, &io) || GetLastError() == ERROR_IO_PENDING) {
            if (WaitForSingleObject(io.hEvent, kClientWriteWaitMs) != WAIT_OBJECT_0) {
                // The client does not read: the write and the relay's read of it are cancelled, which ends it.
                InterlockedExchange(&g_client_stalled, 1);
                CancelIoEx(g_client, nullptr);
            }
            ok = GetOverlappedResult(g_client, &io, &done, TRUE) && done == size;
        }
        CloseHandle(io.hEvent);
    }
    LeaveCriticalSection(&g_write_lock);
    return ok;
}

// The server's answers to the handshake: kind 2 gives the functions, kind 3 ends it.
DWORD WINAPI handshake_callback(void* record) {
    const DWORD* words = static_cast<const DWORD*>(record);
    if (words[1] == 2 && words[0] == sizeof(Offer)) {
        const Offer* offer = static_cast<const Offer*>(record);
        g_alloc = reinterpret_cast<Alloc>(static_cast<DWORD_PTR>(offer->alloc));
        g_free = reinterpret_cast<Free>(static_cast<DWORD_PTR>(offer->free));
        g_inject = reinterpret_cast<Inject>(static_cast<DWORD_PTR>(offer->inject));
        return g_alloc && g_free && g_inject ? 1 : 0;
    }
    if (words[1] == 3 && words[0] == sizeof(Removal)) {
        g_remove_dispatch = reinterpret_cast<RemoveDispatch>(
            static_cast<DWORD_PTR>(static_cast<const Removal*>(record)->remove));
        SetEvent(g_attached);
    }
    return 1;
}

// Cancels the current client's read and write, which ends it (writer thread).
void cancel_client_io() {
    EnterCriticalSection(&g_write_lock);
    if (g_client != INVALID_HANDLE_VALUE) CancelIoEx(g_client, nullptr);
    LeaveCriticalSection(&g_write_lock);
}

// Keeps a copy for the writer thread (main thread). Past the queue's limit the client is not reading: it is
// dropped, and the writer cancels its pipe's I/O.
void queue_for_client(const void* data, DWORD size, DWORD generation) {
    EnterCriticalSection(&g_queue_lock);
    // The writer waits only once it found the queue empty: a wake-up (a wineserver call) is owed only then.
    bool wake = g_outgoing.empty();
    if (generation == g_generation && !g_client_stalled) {
        if (g_outgoing_bytes + size > kClientQueueLimit) {
            InterlockedExchange(&g_client_stalled, 1);
            g_outgoing.clear();
            g_outgoing_bytes = 0;
            wake = true;  // the writer cancels the client's I/O
        } else {
            g_outgoing.push_back({std::string(static_cast<const char*>(data), size), generation});
            g_outgoing_bytes += size;
        }
    }
    LeaveCriticalSection(&g_queue_lock);
    if (wake) SetEvent(g_queued);
}

// Takes the next queued message, if any.
bool take_outgoing(Outgoing& next) {
    EnterCriticalSection(&g_queue_lock);
    const bool have = !g_outgoing.empty();
    if (have) {
        next = std::move(g_outgoing.front());
        g_outgoing.pop_front();
        g_outgoing_bytes -= next.bytes.size();
    }
    LeaveCriticalSection(&g_queue_lock);
    return have;
}

// Forgets what was queued for a client that left.
void clear_outgoing() {
    EnterCriticalSection(&g_queue_lock);
    g_outgoing.clear();
    g_outgoing_bytes = 0;
    LeaveCriticalSection(&g_queue_lock);
}

// Writes the queue to the relay client, in order; at its end it writes what is left (the quit message), then
// ends.
DWORD WINAPI writer_thread(void*) {
    HANDLE waits[] = {g_queued, g_writer_end};
    bool ending = false;
    for (;;) {
        Outgoing next;
        if (take_outgoing(next)) {
            if (next.generation == g_generation) write_client(next.bytes.data(), static_cast<DWORD>(next.bytes.size()));
            continue;
        }
        if (g_client_stalled) cancel_client_io();
        if (ending) return 0;
        ending = WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0;
    }
}

// Hands what came for the current session to the writer, in order (what is left of an earlier one goes), and
// gives the blocks back (main thread).
void write_received() {
    while (!g_received.empty()) {
        const Received message = g_received.front();
        g_received.pop_front();
        queue_for_client(message.data, message.size, message.generation);
        g_free(message.generation, kContext, message.data);
    }
}

// One server message for the session (main thread): kept for the dispatch function. The quit message goes to
// the writer at once, after what came before it: the server stops, and calls no dispatch function again.
DWORD WINAPI receive(DWORD generation, DWORD, DWORD size, void* data) {
    g_received.push_back({data, size, generation});
    constexpr DWORD kReplyQuit = 3;
    if (size >= 12 && static_cast<const DWORD*>(data)[2] == kReplyQuit) write_received();
    return 0;
}

// Called by the server on the main thread at every frame. Without a session it lets the server forget it.
void WINAPI dispatch(DWORD, DWORD, DWORD) {
    write_received();
    if (!InterlockedCompareExchange(&g_session_live, 0, 0) && g_remove_dispatch) g_remove_dispatch(dispatch);
}

// Reads the relay client's next framed message; nothing when it left or the relay stops.
class ClientReader {
public:
    std::optional<vlwire::Message> next() {
        for (;;) {
            if (auto m = framer_.next()) return m;
            if (framer_.faulted() || g_client_stalled) return std::nullopt;
            OVERLAPPED io{};
            io.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
            char chunk[8192];
            DWORD got = 0;
            bool ok = ReadFile(g_client, chunk, sizeof chunk, nullptr, &io) || GetLastError() == ERROR_IO_PENDING;
            if (ok) {
                HANDLE waits[] = {io.hEvent, g_stop};
                if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0) {
                    CancelIo(g_client);
                    GetOverlappedResult(g_client, &io, &got, TRUE);
                    ok = false;
                } else {
                    ok = GetOverlappedResult(g_client, &io, &got, FALSE) && got > 0;
                }
            }
            CloseHandle(io.hEvent);
            if (!ok) return std::nullopt;
            framer_.push(chunk, got);
        }
    }

private:
    vlwire::Framer framer_;
};

// Offers the server the in-process handshake for the connection of this generation.
ApplicationEvent application_event() {
    HMODULE library = GetModuleHandleA("appframe.dll");
    return reinterpret_cast<ApplicationEvent>(
        reinterpret_cast<void*>(library ? GetProcAddress(library, "application_event") : nullptr));
}

bool attach(DWORD generation) {
    const ApplicationEvent raise = application_event();
    if (!raise) return false;
    ResetEvent(g_attached);
    g_generation = generation;  // the session's messages are written from the first
    // The event is handled later on the main thread: the record must outlive this call when it times out.
    static Request record;
    record = {sizeof(Request), 1, generation, kContext,
              static_cast<DWORD>(reinterpret_cast<DWORD_PTR>(&handshake_callback)),
              static_cast<DWORD>(reinterpret_cast<DWORD_PTR>(&receive))};
    raise(kTransportEvent, 0, &record);
    HANDLE waits[] = {g_attached, g_stop};
    if (WaitForMultipleObjects(2, waits, FALSE, 10000) != WAIT_OBJECT_0) return false;
    // Live first: a dispatch function still called for the last session stays registered from now on.
    InterlockedExchange(&g_session_live, 1);
    static const Registration registration{sizeof(Registration), 4, 0, 0,
                                           static_cast<DWORD>(reinterpret_cast<DWORD_PTR>(&dispatch))};
    raise(kTransportEvent, 0, const_cast<Registration*>(&registration));
    return true;
}

// One relay client, from its Open to its leaving.
void serve_client() {
    ClientReader reader;
    std::string error;
    auto server = vlwire::connect_pipe(vlwire::kDefaultPipe, 5000, &error);
    if (!server) return;
    // Until a session exists everything goes over the pipe, as on any connection: a refused Open is answered
    // (exception 5 with the quit message after it) and the client may open again; other messages get nothing.
    DWORD generation = 0;
    while (!generation) {
        auto message = reader.next();
        if (!message || !server->write(message->bytes())) return;
        if (message->bytes().size() < 16 || message->id() != vlwire::kOpen) continue;
        auto reply = server->read(10000);
        if (!reply) return;
        write_client(reply->bytes().data(), static_cast<DWORD>(reply->bytes().size()));
        if (reply->id() == vlwire::kReplyOpen) {
            generation = reply->u32(300);
            if (!generation) return;  // the server does not allow the in-process channel
        } else if (reply->id() == vlwire::kReplyException && reply->u32(12) == kVersionMismatch) {
            auto quit = server->read(10000);
            if (!quit) return;
            write_client(quit->bytes().data(), static_cast<DWORD>(quit->bytes().size()));
        }
    }
    if (!attach(generation)) return;
    while (auto message = reader.next()) {
        const DWORD size = static_cast<DWORD>(message->bytes().size());
        void* block = g_alloc(generation, kContext, size);
        if (!block) break;
        std::memcpy(block, message->bytes().data(), size);
        // A full slot: the relay reads no more of its client until the server has taken some, as a socket's
        // reads pause, so that the client's writes wait and nothing is lost or reordered.
        DWORD result;
        while ((result = g_inject(generation, kContext, size, block)) == ERROR_RETRY &&
               WaitForSingleObject(g_stop, 1) == WAIT_TIMEOUT) {
        }
        if (result == ERROR_RETRY) g_free(generation, kContext, block);
        if (result != 0) break;
    }
    InterlockedExchange(&g_session_live, 0);
    server->close();  // the server's poll ends the session
}

void relay_pipe_name(char* name, int size) {
    std::snprintf(name, size, "\\\\.\\pipe\\velalink-inproc-relay-%lu", GetCurrentProcessId());
}

DWORD WINAPI relay_thread(void*) {
    char name[96];
    relay_pipe_name(name, sizeof name);
    while (WaitForSingleObject(g_stop, 0) == WAIT_TIMEOUT) {
        HANDLE pipe = CreateNamedPipeA(name, PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED, PIPE_TYPE_BYTE | PIPE_WAIT, 1,
                                       65536, 65536, 0, nullptr);
        if (pipe == INVALID_HANDLE_VALUE) return 1;
        OVERLAPPED io{};
        io.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        bool connected = ConnectNamedPipe(pipe, &io) != 0;
        if (!connected && GetLastError() == ERROR_PIPE_CONNECTED) connected = true;
        if (!connected && GetLastError() == ERROR_IO_PENDING) {
            HANDLE waits[] = {io.hEvent, g_stop};
            DWORD done = 0;
            connected = WaitForMultipleObjects(2, waits, FALSE, INFINITE) == WAIT_OBJECT_0 &&
                        GetOverlappedResult(pipe, &io, &done, FALSE);
            if (!connected) CancelIo(pipe), GetOverlappedResult(pipe, &io, &done, TRUE);
        }
        CloseHandle(io.hEvent);
        if (connected) {
            EnterCriticalSection(&g_write_lock);
            g_client = pipe;
            InterlockedExchange(&g_client_stalled, 0);
            LeaveCriticalSection(&g_write_lock);
            serve_client();
            g_generation = 0;  // nothing more is queued for the session that ended
            clear_outgoing();
            EnterCriticalSection(&g_write_lock);
            g_client = INVALID_HANDLE_VALUE;
            LeaveCriticalSection(&g_write_lock);
            // A client that waits for the host to end before it reads would hold a
            // flush until then: at the stop the pipe is only closed, which leaves
            // the client what was written to it.
            // A client dropped for not reading would hold the flush for ever: its pipe is only closed too.
            if (WaitForSingleObject(g_stop, 0) == WAIT_TIMEOUT && !g_client_stalled) {
                FlushFileBuffers(pipe);
                DisconnectNamedPipe(pipe);
            }
        }
        CloseHandle(pipe);
    }
    return 0;
}

}  // namespace

extern "C" __declspec(dllexport) void __stdcall DLLStart(void) {
    InitializeCriticalSection(&g_write_lock);
    InitializeCriticalSection(&g_queue_lock);
    g_queued = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    g_writer_end = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    g_writer = CreateThread(nullptr, 0, writer_thread, nullptr, 0, nullptr);
    g_stop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    g_attached = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    g_thread = CreateThread(nullptr, 0, relay_thread, nullptr, 0, nullptr);
}

// The relay's pipe, for the host to print where its clients connect.
extern "C" __declspec(dllexport) void __stdcall RelayPipeName(char* name, int size) {
    if (name && size > 0) relay_pipe_name(name, size);
}

extern "C" __declspec(dllexport) void __stdcall DLLStop(void) {
    // What is queued (the quit message) is written before the pipe closes; a stalled write ends in its own bound.
    SetEvent(g_writer_end);
    if (g_writer) WaitForSingleObject(g_writer, kClientWriteWaitMs + 1000), CloseHandle(g_writer);
    g_writer = nullptr;
    SetEvent(g_stop);
    if (g_thread) WaitForSingleObject(g_thread, 10000), CloseHandle(g_thread);
    g_thread = nullptr;
    CloseHandle(g_stop);
    CloseHandle(g_attached);
    CloseHandle(g_queued);
    CloseHandle(g_writer_end);
    DeleteCriticalSection(&g_queue_lock);
    DeleteCriticalSection(&g_write_lock);
}
