// One client slot of a VelaLink endpoint: a stream socket or a named-pipe
// instance over which one client at a time talks to the server.
//
// Reads and writes are overlapped and complete on the system thread pool
// (CommServer_OnIoComplete). Received bytes are cut into messages by their
// little-endian size word (the whole message, the word included); a size
// above the receive limit or below 4 closes the connection before anything
// is allocated for it. Outgoing messages wait in the send queue; one write
// is in flight at a time and messages leave in the order they were queued.
//
// Every posted I/O carries the generation (tenure) that posted it: a
// completion that arrives after the slot was closed or re-armed (a cancelled
// accept, a read or write of the previous client) only gives back its
// reference. Wine and Windows report failed completions in different forms;
// close_reason_for_status accepts both.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include "velalink/transport/connections/message_buffer.hxx"
#include "velalink/transport/connections/send_queue.hxx"
#include "velalink/transport/connections/transport_memory.hxx"
#include "velalink/transport/connections/write_stats.hxx"

namespace velalink {

enum ConnectionState : LONG { CONNECTION_IDLE = 0, CONNECTION_ACCEPTING = 1, CONNECTION_CONNECTED = 2 };
enum ConnectionKind : LONG { CONNECTION_SOCKET = 0, CONNECTION_PIPE = 1 };

enum ConnectionCloseReason : LONG {
    CLOSE_BY_TRANSPORT = 0,  // not reported
    CLOSE_TOO_LARGE = 1,
    CLOSE_TOO_SMALL = 2,
    CLOSE_NO_MEMORY = 3,
    CLOSE_PEER_CLOSED = 4,
    CLOSE_RESET = 5,
    CLOSE_INACTIVE = 7,
    CLOSE_CANCELLED = 8,
    CLOSE_FAILED = 9,
};

constexpr DWORD kStatusAbort = 0x80004004;        // E_ABORT
constexpr DWORD kStatusOutOfMemory = 0x8007000E;  // E_OUTOFMEMORY
constexpr DWORD kStatusGracefulDisconnect = 0xC000013E;
constexpr DWORD kStatusInactive = 0xC000013F;
constexpr DWORD kStatusCancelled = 0xC0000120;
constexpr DWORD kStatusBufferOverflow = 0x80000005;
constexpr DWORD kStatusIoTimeout = 0xC00000B5;  // a message begun and not completed in time

constexpr DWORD kReceiveBufferStart = 2048;
constexpr DWORD kReceiveBufferStep = 2048;
// The receive buffer never grows past this, so no message can be larger.
constexpr DWORD kReceiveBufferMax = 0x100000;
constexpr DWORD kDefaultReceiveLimit = 1024;
// AcceptEx address areas behind the first data: 144 bytes each.
constexpr DWORD kAcceptAddressSize = 144;
// Bytes of one connection's messages that may wait for the main thread before
// its reads pause; they resume once the main thread has taken it below half.
// A client that sends faster than requests are handled is held back by the
// transport's own flow control instead of filling memory, and the others'
// requests never queue behind more than this of its own.
constexpr LONG kReceiveWaitLimit = 64 * 1024;
constexpr LONG kReceiveWaitResume = kReceiveWaitLimit / 2;
// A connection that holds part of a message for longer is closed as inactive:
// a client that sends half a message and then nothing would hold its slot for ever.
constexpr DWORD kIncompleteMessageMs = 30000;

// The reason under which a failed completion (or an I/O call that failed at
// once) closes the connection. Takes NTSTATUS values and Win32 error codes.
ConnectionCloseReason close_reason_for_status(DWORD status);

// The message being cut out of the receive buffer.
struct PendingMessage {
    DWORD size = 0;
    DWORD capacity = 0;
    BYTE* data = nullptr;
};

class CommConnection;

// A socket's accept completes as soon as the client is there, without data;
// the slot stays Accepting until the client's first bytes arrive.
enum IoOperation : BYTE { IO_READ = 0, IO_WRITE = 1, IO_ACCEPT = 2 };

// The transport's completion threads, each with a port of its own.
constexpr int kCompletionThreads = 3;

constexpr int kMaxGather = 64;
// A write gathers queued messages up to this many bytes (at least one message): a pipe's
// are copied into one block, a socket's go as they are. Under Wine one process's socket
// writes take turns (each is three wineserver calls, one under a lock of the whole process):
// a client of large answers written one answer a call took the turns of everyone else's.
constexpr DWORD kPipeGatherBytes = 64 * 1024;
constexpr DWORD kSocketGatherBytes = 1024 * 1024;

// One posted I/O: made for each read, accept and write, freed when its
// completion has been handled (so no OVERLAPPED is reused while the system may
// still complete it).
struct ConnectionIo {
    OVERLAPPED overlapped;  // first: completions give its address
    CommConnection* owner;
    BYTE operation;
    DWORD generation;  // the tenure that posted it
    // A write's data blocks (send blocks), freed with the record. A socket write takes up to
    // kMaxGather queued messages at once: each write call costs dearly under
    // Wine, and one write in flight still keeps them in order.
    void* blocks[kMaxGather];
    int block_count;
    DWORD held;  // a write's bytes, counted as the slot's until its completion
    WSABUF buffer;  // a read's free tail of the receive buffer
};
void free_io_blocks(ConnectionIo* io);

enum ExtractResult { EXTRACT_COMPLETE = 0, EXTRACT_MORE = 1, EXTRACT_TOO_LARGE = 2, EXTRACT_TOO_SMALL = 3,
                     EXTRACT_NO_MEMORY = 4 };

class CommConnection {
public:
    explicit CommConnection(ConnectionKind kind);
    virtual ~CommConnection();
    CommConnection(const CommConnection&) = delete;
    CommConnection& operator=(const CommConnection&) = delete;

    // Reset for reuse: send queue emptied, a new generation, receive positions
    // at the start; a pipe gets new read and write events.
    virtual void Rearm();
    virtual void Close(ConnectionCloseReason reason, DWORD status);
    // A complete message, read by an I/O of that generation; 0.
    virtual int Deliver(PendingMessage* message, DWORD generation) = 0;
    // The client's first bytes arrived (socket) or the pipe connect completed.
    virtual void OnAccepted() = 0;
    // A socket's accept completed: the slot takes the socket and posts its first read.
    virtual void OnAcceptComplete() = 0;
    // On the slot's completion thread: the re-arm of that tenure queued there (queue_arm).
    virtual void OnArm(DWORD) {}
    // Any thread: a re-arm of that tenure for the slot's completion thread, which arms what
    // waits for it in order. Only the first of those waiting posts a wake-up (a post is a
    // wineserver round trip under Wine). The slot's I/O reference keeps it meanwhile.
    // False when no completion thread could be had.
    bool queue_arm(DWORD tenure);
    // Any thread: the close of that tenure for the slot's completion thread, queued beside its
    // re-arms, so that the main thread never waits for a socket's or a pipe's close. A close
    // already queued for the tenure is not queued again. False when no completion thread could be had.
    bool queue_close(DWORD tenure, ConnectionCloseReason reason, DWORD status);
    // Closes the slot while it still serves that tenure (and is not idle).
    void CloseTenure(DWORD tenure, ConnectionCloseReason reason, DWORD status);
    // What queue_arm and queue_close share: the work of that tenure for the completion thread
    // (close CLOSE_BY_TRANSPORT: a re-arm).
    bool queue_lane_work(DWORD tenure, ConnectionCloseReason close, DWORD status);

    // ready_handle: handle is the client's socket or pipe; otherwise it is the
    // listening socket that accepts into this slot.
    void Init(bool ready_handle, HANDLE handle, int family, DWORD receive_limit, bool disable_nagle);
    // Posts the next read while the slot still serves the tenure (under the state lock).
    void PostReceive(DWORD tenure);
    void PostReceive() { PostReceive(current_generation()); }
    // Main thread: a received message of that tenure was dispatched (or dropped);
    // reads paused for the main thread resume when little of this client waits. The
    // last of a closed tenure's notes the close again: its session may end now.
    void ReceivedTaken(DWORD tenure, DWORD size);
    ExtractResult ExtractMessage(PendingMessage* message);
    // ENQUEUE_DROPPED (nothing queued) unless Connected; ENQUEUE_OVER_LIMIT when
    // the message would take what the slot holds past send_slot_limit: the
    // connection is then closed (no memory for a message) and the message
    // dropped. Otherwise queued and written as soon as no other write is in flight.
    // With start_write false the message only waits for a later SendNext. An
    // admitted message was held to the limit and counted in held_bytes already (handed to
    // the send threads): a limit that shrank since, as more slots came into use, does not
    // refuse it, and one not queued is the caller's to uncount.
    enum EnqueueResult { ENQUEUE_DROPPED = 0, ENQUEUE_QUEUED = 1, ENQUEUE_OVER_LIMIT = 2 };
    EnqueueResult Enqueue(const IntrusiveRef<MessageBuffer>& message, bool start_write = true, bool admitted = false);
    bool SendNext(bool after_completion);
    // Closes the slot (no memory for a message) while it still serves that tenure: its client reads nothing.
    void CloseOverSendLimit(DWORD tenure);
    // Without scan, a slot whose arming failed does not count: the scanning poll re-arms it.
    bool CheckClosed(bool scan = true);

    // Thread-pool completion of one posted I/O of this connection.
    void OnIoComplete(DWORD status, DWORD bytes, ConnectionIo* io);
    // Adds one I/O reference; posts must be balanced by release_io.
    void add_io_ref() { InterlockedIncrement(&io_ref_count); }
    // Gives back one I/O reference; the last one releases the connection.
    void release_io();

    ConnectionState current_state();
    DWORD current_generation();
    // Takes and clears the recorded close reason.
    ConnectionCloseReason take_close_reason() {
        return static_cast<ConnectionCloseReason>(InterlockedExchange(&close_reason, 0));
    }

    // Read by the main thread for every message it sends, written at a connect or a close: kept off the
    // lines the send and completion threads write at every I/O, which it would otherwise fetch again each time.
    int connection_index = -1;
    volatile LONG state = CONNECTION_IDLE;
    volatile LONG generation = 0;
    // The tenure a close ended, until the re-arm: its messages still queued go to its own session.
    volatile LONG closed_generation = 0;
    char read_mostly_end_[64] = {};
    HANDLE handle = INVALID_HANDLE_VALUE;
    DWORD last_error = 0;
    DWORD status = 0;
    ConnectionKind kind;
    SendQueue send_queue;
    DWORD queued_bytes = 0;  // bytes in the send queue (under the send lock)
    // The counts a hand-over moves for the slot each frame, on a line of their own: the bytes the transport
    // holds for this client (handed to the send threads, queued and in flight; each change also counts in
    // transport_held_bytes) and the I/O references (an I/O posted, or the send threads holding the slot).
    // The main thread reads and adds to both once a frame: on one line that is one fetch of it, not two.
    // (8-aligned together, the pair never straddles two lines.)
    char counts_begin_[64] = {};
    alignas(8) volatile LONG held_bytes = 0;
    volatile LONG io_ref_count = 1;
    char counts_end_[64] = {};
    void hold(LONG bytes) {
        InterlockedExchangeAdd(&held_bytes, bytes);
        transport_held_add(bytes);
    }
    // GetTickCount when a write of this slot last completed, or when a queued reply began its holding (the
    // main thread's hand-overs keep their own beginning, apart from this line: HandedWork::hold_began_tick).
    volatile DWORD write_progress_tick = 0;
    bool in_use_counted = false;  // counted in transport_slots_in_use (under the state lock)
    // Under the state lock: the slot has its client; counted among the slots in use.
    void MarkConnected();
    bool send_held = false;  // main thread: a drain's replies wait in the queue
    CRITICAL_SECTION send_lock;
    bool write_in_flight = false;
    BYTE* receive_buffer = nullptr;
    BYTE* write_position = nullptr;
    BYTE* read_position = nullptr;
    bool state_lock_present = false;
    CRITICAL_SECTION state_lock;
    DWORD receive_capacity = 0;
    // Under the state lock: reads posted and their completions not yet handled (a closed tenure's may still come
    // after the next tenure's first), and a closed tenure's grown receive buffer still to be given back.
    LONG reads_in_flight = 0;
    bool receive_shrink_due = false;
    PendingMessage* pending = nullptr;
    SOCKET listening_socket = INVALID_SOCKET;
    int address_family = 0;
    bool disable_nagle = false;
    HANDLE read_event = nullptr;   // pipes: event of posted reads
    HANDLE write_event = nullptr;  // pipes: event of posted writes
    void* buffer_in_flight = nullptr;  // data of the write under way (owned by its ConnectionIo)
    WSABUF send_descriptor{};
    DWORD receive_limit = kDefaultReceiveLimit;
    volatile LONG close_reason = CLOSE_BY_TRANSPORT;
    DWORD writes_posted = 0;  // write calls made (each may carry several messages)
    // Under the state lock, set by a send thread around the write it starts: when the slot's messages were
    // handed over and taken (the Test echoes' stages for the wire benchmark, the write gaps' parts; 0 for
    // other writes).
    LONGLONG echo_handed = 0, echo_taken = 0;
    WriteMark write_mark;  // under the state lock: the slot's last write call, for the write gaps
    // The completion thread whose port the handle is bound to (bind_completion).
    int completion_lane() const { return connection_index < 0 ? 0 : connection_index % kCompletionThreads; }
    // A socket whose calls that succeed at once post no completion: saves a
    // thread-pool wake-up per write. Reads and writes done at once are handled where they were posted.
    bool skip_on_success = false;
    // GetTickCount (never 0) when the socket's accept completed: the client is
    // there, its first bytes may not be. 0 before.
    volatile DWORD accepted_tick = 0;
    volatile LONG close_queued = 0;  // the tenure whose close waits for the completion thread (0: none)
    // GetTickCount (never 0) when the message the receive buffer holds part of
    // began to arrive (or reads resumed after a pause); 0 while it holds none.
    volatile DWORD incomplete_since = 0;
    // Bytes of this tenure's messages queued for the main thread and not yet dispatched.
    volatile LONG waiting_bytes = 0;
    volatile LONG read_paused = 0;  // 1: no read is posted until the main thread takes what waits
    volatile LONG read_posting = 0;  // reads from their preparation under the lock until their call returned
    bool arm_failure = false;  // the last arm could not be posted (a scanning poll re-arms it)
    ConnectionIo* volatile inline_read = nullptr;  // a read done at once, for the completion routine that posted it
    // Takes the read done at once, if any (whichever thread asks first).
    ConnectionIo* take_inline_read() {
        return static_cast<ConnectionIo*>(InterlockedExchangePointer(reinterpret_cast<void* volatile*>(&inline_read), nullptr));
    }

protected:
    SOCKET socket() const { return reinterpret_cast<SOCKET>(handle); }
    // The first part of Rearm: send queue emptied, a new generation, receive positions at the start.
    void reset_for_reuse();
    // Under the state lock, once a tenure has closed: its grown receive buffer back to the first size, what it held
    // beyond that no longer counted, as soon as no read is in flight and no bytes of a later tenure wait in it.
    // What one client grew goes with it, not kept for the slot's next clients.
    void give_back_receive_growth();
    // The last part of Rearm for a pipe: new read and write events (nothing for a socket).
    void renew_pipe_events();

    // The first queued message, its bytes no longer counted as queued.
    IntrusiveRef<MessageBuffer> pop_queued();
    // Empties the send queue; its bytes are no longer held.
    void drop_queued();
    // A write's end (done, failed or completed): its blocks go and its bytes are no longer held.
    void write_done(ConnectionIo* io);
    // Makes the gathered blocks of a pipe write one; the number of buffers left (1).
    int gather_pipe_write(ConnectionIo* io, WSABUF* buffers);
    // A new I/O record of this tenure, with the pipe's event for its direction.
    ConnectionIo* new_io(BYTE operation);
    // The last I/O reference went: buffers and locks go, then the object.
    void release_resources();
    // One completion, without giving back its reference.
    void complete_one(DWORD status, DWORD bytes, ConnectionIo* io);
    // A read completion of the current tenure: cut the messages; the next read
    // to issue once the lock is left, if any. Under the state lock.
    ConnectionIo* complete_read(DWORD bytes, DWORD tenure);
    // Under the state lock: the next read of the tenure, ready to be issued (null when the slot moved on).
    ConnectionIo* prepare_read(DWORD tenure);
    // Without the state lock: the read call itself.
    void issue_read(ConnectionIo* io);
    // Under the state lock, before a close lets the handle go: a read call under way returns first.
    void wait_for_read_post();
    // A read that was done at once goes to the back of the completion port's queue.
    void requeue_inline_read();
};

// Tests only: called on the completing thread when a read of the slot's
// current tenure is about to be cut (null in the product).
extern void (*read_cut_hook)(CommConnection* connection);
// Tests only: called on the posting thread just before a read call (returned
// false) and when it has returned, before the read counts as posted (true); null in the product.
extern void (*read_call_hook)(CommConnection* connection, bool returned);
// Tests only: called on the writing thread just before a write call; null in the product.
extern void (*write_call_hook)(CommConnection* connection);
// Tests only: called on a completion thread for each packet it takes, before it handles it; null in the product.
extern void (*completion_hook)();

// Live connection objects (constructed and not yet destroyed).
LONG live_connection_count();
// Ties a socket or pipe to the port of one completion thread (lane: any number,
// taken modulo the threads), whose thread calls CommServer_OnIoComplete. A
// connection keeps one lane: under Wine a read's data is fetched by the thread
// that posted the read, and when that thread also takes the completion no
// other thread is woken for it. The ports and threads are made once, by
// whichever call comes first.
bool bind_completion(HANDLE handle, int lane = 0);
// Any thread: a task for a completion thread (lane: any number, taken modulo the threads), done in order with
// the lane's re-arms and closes; false when no completion thread could be had.
bool queue_lane_task(int lane, void (*task)(void*), void* argument);
// Queues a completion of this I/O behind the packets waiting at its connection's port; false without a port.
bool requeue_completion(ConnectionIo* io, DWORD bytes);
// Completion threads made and not yet ended.
LONG completion_thread_count();
// Ends the completion threads (the transport stop, once no connection is left).
void stop_completion_threads();

}  // namespace velalink

// The completion routine bound with BindIoCompletionCallback to every client
// socket and pipe and to every listening socket.
void WINAPI CommServer_OnIoComplete(DWORD status, DWORD bytes, LPOVERLAPPED overlapped);
