#include "velalink/transport/connections/comm_connection.hxx"

#include <mswsock.h>

#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "appframe/memory.h"

#include "platform/code/hot_path.hxx"
#include "platform/threads/critical_section.hxx"
#include "platform/threads/exception_guard.hxx"
#include "platform/threads/thread_placement.hxx"
#include "velalink/transport/connections/transport_state.hxx"
#include "velalink/transport/connections/echo_stages.hxx"
#include "velalink/transport/connections/reply_pool.hxx"
#include "velalink/transport/connections/write_stats.hxx"

namespace velalink {

namespace {
volatile LONG g_live_connections = 0;

DWORD tick_never_zero() {
    const DWORD now = GetTickCount();
    return now ? now : 1;
}

DWORD read_size_word(const BYTE* at) {
    DWORD n;
    std::memcpy(&n, at, 4);
    return n;
}
}  // namespace

LONG live_connection_count() { return g_live_connections; }

void free_io_blocks(ConnectionIo* io) {
    send_blocks_release(io->blocks, io->block_count);
    io->block_count = 0;
}

ConnectionCloseReason close_reason_for_status(DWORD status) {
    switch (status) {
    case 0xC0000120:            // cancelled
    case ERROR_OPERATION_ABORTED:
    case 0x2A4:                 // Wine: the socket was closed here with a read pending
        return CLOSE_CANCELLED;
    case 0xC000020D:            // connection reset
    case 0xC000013C:            // remote disconnect
    case 0xC000014B:            // pipe broken
    case ERROR_NETNAME_DELETED:  // Wine: reset
    case ERROR_BROKEN_PIPE:      // Wine: the pipe client went away
    case ERROR_PIPE_NOT_CONNECTED:
    case ERROR_NO_DATA:
    case WSAECONNRESET:
    case WSAECONNABORTED:
    case WSAENETRESET:
        return CLOSE_RESET;
    default:
        return CLOSE_FAILED;
    }
}

CommConnection::CommConnection(ConnectionKind kind) : kind(kind) {
    InitializeCriticalSectionAndSpinCount(&send_lock, 100);
    InterlockedIncrement(&g_live_connections);
}

CommConnection::~CommConnection() {
    if (state_lock_present) release_resources();
    DeleteCriticalSection(&send_lock);
    InterlockedDecrement(&g_live_connections);
}

void CommConnection::Init(bool ready_handle, HANDLE given, int family, DWORD limit, bool no_nagle) {
    if (ready_handle) {
        handle = given;
        listening_socket = INVALID_SOCKET;
    } else {
        listening_socket = reinterpret_cast<SOCKET>(given);
    }
    address_family = family;
    receive_limit = limit;
    disable_nagle = no_nagle;
    void* block = nullptr;
    memory_alloc(MEMORY_POOL_LIBRARY, kReceiveBufferStart, &block, 0);  // ends the process rather than fail
    receive_buffer = static_cast<BYTE*>(block);
    receive_capacity = kReceiveBufferStart;
    write_position = read_position = receive_buffer;
    close_reason = CLOSE_BY_TRANSPORT;
    buffer_in_flight = nullptr;
    state = CONNECTION_IDLE;
    pending = new PendingMessage{};
    InitializeCriticalSection(&state_lock);
    state_lock_present = true;
    connection_index = next_connection_index();
}

APPFRAME_HOT_PATH ConnectionState CommConnection::current_state() { return static_cast<ConnectionState>(state); }
APPFRAME_HOT_PATH DWORD CommConnection::current_generation() { return static_cast<DWORD>(generation); }

void CommConnection::drop_queued() {
    EnterCriticalSection(&send_lock);
    const LONG bytes = static_cast<LONG>(queued_bytes);
    send_queue.clear();
    queued_bytes = 0;
    LeaveCriticalSection(&send_lock);
    if (bytes) hold(-bytes);
}

void CommConnection::MarkConnected() {
    state = CONNECTION_CONNECTED;
    if (!in_use_counted) {
        in_use_counted = true;
        transport_slot_in_use(true);
    }
}

void CommConnection::Rearm() {
    reset_for_reuse();
    renew_pipe_events();
}

void CommConnection::reset_for_reuse() {
    drop_queued();
    if (state_lock_present) EnterCriticalSection(&state_lock);
    // The block itself belongs to the write's I/O record, freed at its completion.
    buffer_in_flight = nullptr;
    write_in_flight = false;
    skip_on_success = false;  // a new socket comes
    accepted_tick = 0;
    incomplete_since = 0;
    arm_failure = false;
    waiting_bytes = 0;
    read_paused = 0;
    closed_generation = 0;
    generation = static_cast<LONG>(next_generation());
    // Under the lock: a read of the old tenure being cut holds it, and its positions stay its own until it ends.
    write_position = read_position = receive_buffer;
    if (state_lock_present) LeaveCriticalSection(&state_lock);
}

void CommConnection::give_back_receive_growth() {
    // Only where nothing reads into the buffer, and it holds no bytes of a tenure that goes on.
    if (!receive_shrink_due || reads_in_flight != 0 || !receive_buffer) return;
    if (state != CONNECTION_IDLE && (read_position != receive_buffer || write_position != receive_buffer)) return;
    receive_shrink_due = false;
    if (receive_capacity <= kReceiveBufferStart) return;
    BYTE* block = static_cast<BYTE*>(alloc_message_block(kReceiveBufferStart));
    if (!block) return;  // kept as it is, still counted
    free_message_block(receive_buffer);
    transport_held_add(-static_cast<LONG>(receive_capacity - kReceiveBufferStart));
    receive_buffer = read_position = write_position = block;
    receive_capacity = kReceiveBufferStart;
}

void CommConnection::renew_pipe_events() {
    if (kind == CONNECTION_PIPE) {
        if (write_event) CloseHandle(write_event);
        if (read_event) CloseHandle(read_event);
        write_event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        if (!write_event) printf("CreateEvent failed with %d.\n", static_cast<int>(GetLastError()));
        read_event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        if (!read_event) printf("CreateEvent failed with %d.\n", static_cast<int>(GetLastError()));
    }
}

void CommConnection::Close(ConnectionCloseReason reason, DWORD given_status) {
    if (state_lock_present) EnterCriticalSection(&state_lock);
    wait_for_read_post();  // the handle stays until a read being posted has been
    const LONG old_state = state;
    state = CONNECTION_IDLE;
    // Before the generation goes: whoever sees it 0 sees which tenure closed.
    if (generation != 0) closed_generation = generation;
    generation = 0;
    if (in_use_counted) {
        in_use_counted = false;
        transport_slot_in_use(false);
    }
    if (old_state != CONNECTION_IDLE) {
        if (kind == CONNECTION_SOCKET) {
            if (reason != CLOSE_BY_TRANSPORT) {
                last_error = static_cast<DWORD>(WSAGetLastError());
                status = given_status;
            }
            if (handle != INVALID_HANDLE_VALUE) {
                if (old_state == CONNECTION_CONNECTED && reason == CLOSE_NO_MEMORY) {
                    // A client that does not read would never take the close behind what it left
                    // unread: it is reset, and the system's buffers for it go at once.
                    const LINGER abort{1, 0};
                    setsockopt(socket(), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abort), sizeof(abort));
                }
                if (old_state == CONNECTION_CONNECTED) {
                    shutdown(socket(), SD_BOTH);
                    // Every thread's I/O: a write to a client that reads nothing
                    // would otherwise stay pending, and the slot with it.
                    CancelIoEx(handle, nullptr);
                }
                closesocket(socket());
            }
            handle = INVALID_HANDLE_VALUE;
        } else {
            if (reason != CLOSE_BY_TRANSPORT) {
                last_error = GetLastError();
                status = given_status;
            }
            if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
            if (read_event) CloseHandle(read_event);
            if (write_event) CloseHandle(write_event);
            handle = INVALID_HANDLE_VALUE;
            read_event = write_event = nullptr;
        }
    }
    // Nobody reads what waits: it goes now, not at the re-arm (a write in flight goes at its completion).
    drop_queued();
    // What the client grew the receive buffer to goes with it: now, or when its last read has completed.
    receive_shrink_due = true;
    give_back_receive_growth();
    // Recorded before the lock goes, so whoever sees the slot idle sees its reason.
    InterlockedExchange(&close_reason, reason);
    if (state_lock_present) LeaveCriticalSection(&state_lock);
    if (reason != CLOSE_BY_TRANSPORT) note_close();
}

ConnectionIo* CommConnection::new_io(BYTE operation) {
    ConnectionIo* io = new ConnectionIo{};
    io->owner = this;
    io->operation = operation;
    io->generation = static_cast<DWORD>(generation);
    if (kind == CONNECTION_PIPE) io->overlapped.hEvent = operation == IO_WRITE ? write_event : read_event;
    return io;
}

void CommConnection::PostReceive(DWORD tenure) {
    if (!state_lock_present) return;
    EnterCriticalSection(&state_lock);
    ConnectionIo* io = prepare_read(tenure);
    LeaveCriticalSection(&state_lock);
    if (io) issue_read(io);
}

ConnectionIo* CommConnection::prepare_read(DWORD tenure) {
    // Only for the tenure that asked: a close and re-arm meanwhile belong to the next client, whose reads are its own.
    // An accepted socket reads its first bytes while still Accepting.
    if (static_cast<DWORD>(generation) != tenure ||
        (state != CONNECTION_CONNECTED && !(state == CONNECTION_ACCEPTING && kind == CONNECTION_SOCKET)))
        return nullptr;
    give_back_receive_growth();  // a closed tenure's read that completed after the re-arm
    ++reads_in_flight;
    ConnectionIo* io = new_io(IO_READ);
    io->buffer = WSABUF{static_cast<ULONG>(receive_buffer + receive_capacity - write_position),
                        reinterpret_cast<char*>(write_position)};
    add_io_ref();
    // Until the call has returned a close waits before it lets the handle go. Counted:
    // a read posted by another thread may complete and the next one be posted while
    // this thread is still inside its own call.
    InterlockedIncrement(&read_posting);
    return io;
}

void CommConnection::issue_read(ConnectionIo* io) {
    if (read_call_hook) read_call_hook(this, false);
    DWORD error = 0;
    bool done_at_once = false;
    if (kind == CONNECTION_PIPE) {
        if (!ReadFile(handle, io->buffer.buf, io->buffer.len, nullptr, &io->overlapped))
            error = GetLastError();
        else
            done_at_once = skip_on_success;
    } else {
        DWORD flags = 0;
        if (WSARecv(socket(), &io->buffer, 1, nullptr, &flags, &io->overlapped, nullptr) != 0)
            error = static_cast<DWORD>(WSAGetLastError());
        else
            done_at_once = skip_on_success;
    }
    if (read_call_hook) read_call_hook(this, true);
    InterlockedDecrement(&read_posting);
    if (done_at_once) {
        // Done at once, and no completion will come: whoever posted this read
        // takes it next (no recursion, the reference stays).
        InterlockedExchangePointer(reinterpret_cast<void* volatile*>(&inline_read), io);
        return;
    }
    // Otherwise a call that succeeded at once still completes through the callback.
    if (error == 0 || error == ERROR_IO_PENDING) return;
    const DWORD tenure = io->generation;
    delete io;
    // With no read posted the client could never be heard again. Unless the
    // slot was closed meanwhile (that is why the call failed): a reason
    // recorded then would end the next client's session.
    EnterCriticalSection(&state_lock);
    --reads_in_flight;
    if (static_cast<DWORD>(generation) == tenure && state != CONNECTION_IDLE) Close(close_reason_for_status(error), error);
    give_back_receive_growth();
    LeaveCriticalSection(&state_lock);
    release_io();  // last: it may be the connection's last reference
}

void CommConnection::wait_for_read_post() {
    while (read_posting > 0) Sleep(0);
}

void CommConnection::ReceivedTaken(DWORD tenure, DWORD size) {
    // The count is the tenure's: a re-arm (on this thread too) started the next one at 0.
    const DWORD serving = static_cast<DWORD>(generation);
    if (serving == 0 && tenure != 0 && static_cast<DWORD>(closed_generation) == tenure) {
        if (InterlockedExchangeAdd(&waiting_bytes, -static_cast<LONG>(size)) <= static_cast<LONG>(size)) note_close();
        return;
    }
    if (serving != tenure) return;
    const LONG left = InterlockedExchangeAdd(&waiting_bytes, -static_cast<LONG>(size)) - static_cast<LONG>(size);
    if (left >= kReceiveWaitResume || read_paused == 0) return;
    // Whoever clears the pause posts the read: this thread or the completion that paused.
    if (InterlockedCompareExchange(&read_paused, 0, 1) != 1) return;
    // The client's time for its message counts again from here: it was not read meanwhile.
    if (incomplete_since != 0) incomplete_since = tick_never_zero();
    PostReceive(tenure);
    requeue_inline_read();
}

void CommConnection::requeue_inline_read() {
    ConnectionIo* io = take_inline_read();
    if (!io) return;
    const DWORD bytes = static_cast<DWORD>(io->overlapped.InternalHigh);
    // Without the transport's port (a connection bound elsewhere) it is handled here.
    if (!requeue_completion(io, bytes)) OnIoComplete(0, bytes, io);
}

ExtractResult CommConnection::ExtractMessage(PendingMessage* message) {
    const DWORD available = static_cast<DWORD>(write_position - read_position);
    ExtractResult result = EXTRACT_MORE;
    if (available >= 4) {
        const DWORD n = read_size_word(read_position);
        // A message that could not fit the largest receive buffer could never complete.
        if (n > receive_limit || n > kReceiveBufferMax) return EXTRACT_TOO_LARGE;
        if (n < 4) {
            result = EXTRACT_TOO_SMALL;
        } else {
            if (message->capacity < n) {
                free_message_block(message->data);
                message->data = static_cast<BYTE*>(alloc_message_block(n));
                message->capacity = message->data ? n : 0;
            }
            if (!message->data) {
                result = EXTRACT_NO_MEMORY;
            } else {
                message->size = n;
                if (available >= n) {
                    std::memcpy(message->data, read_position, n);
                    read_position += n;
                    if (read_position == write_position) read_position = write_position = receive_buffer;
                    result = EXTRACT_COMPLETE;
                }
            }
        }
    }
    const DWORD left = static_cast<DWORD>(write_position - read_position);
    if (result == EXTRACT_COMPLETE && left >= 4 && left >= read_size_word(read_position)) return result;
    if (write_position < receive_buffer + receive_capacity) return result;
    if (read_position > receive_buffer) {
        std::memmove(receive_buffer, read_position, left);
        read_position = receive_buffer;
        write_position = receive_buffer + left;
        return result;
    }
    // A partial message fills the whole buffer: grow it.
    const DWORD grown = receive_capacity + kReceiveBufferStep;
    if (grown > kReceiveBufferMax) return EXTRACT_TOO_LARGE;
    // The growth is taken from what all clients may hold together: past it the message is too large.
    if (!transport_held_reserve(kReceiveBufferStep)) return EXTRACT_TOO_LARGE;
    BYTE* block = static_cast<BYTE*>(alloc_message_block(grown));
    if (!block) {
        transport_held_add(-static_cast<LONG>(kReceiveBufferStep));
        return EXTRACT_NO_MEMORY;
    }
    std::memcpy(block, receive_buffer, left);
    free_message_block(receive_buffer);
    receive_buffer = read_position = block;
    write_position = block + left;
    receive_capacity = grown;
    return result;
}

CommConnection::EnqueueResult CommConnection::Enqueue(const IntrusiveRef<MessageBuffer>& message, bool start_write,
                                                      bool admitted) {
    if (!state_lock_present) return ENQUEUE_DROPPED;
    EnterCriticalSection(&state_lock);
    // The tenure is compared here, under the lock: a message made for a client that
    // has gone must not reach the slot's next client, however late it comes.
    if (state != CONNECTION_CONNECTED || message->generation != static_cast<DWORD>(generation)) {
        LeaveCriticalSection(&state_lock);
        return ENQUEUE_DROPPED;
    }
    const LONG held = held_bytes;
    const bool over =
        !admitted && static_cast<unsigned long long>(held > 0 ? held : 0) + message->size > send_slot_limit();
    if (!over) {
        if (held <= 0) write_progress_tick = tick_never_zero();
        EnterCriticalSection(&send_lock);
        send_queue.push(message);
        queued_bytes += message->size;
        LeaveCriticalSection(&send_lock);
        if (!admitted) hold(static_cast<LONG>(message->size));
    }
    if (over) {
        // The client does not read what it asked for: it goes, the others stay served.
        Close(CLOSE_NO_MEMORY, kStatusOutOfMemory);
        LeaveCriticalSection(&state_lock);
        return ENQUEUE_OVER_LIMIT;
    }
    if (start_write) SendNext(false);
    LeaveCriticalSection(&state_lock);
    return ENQUEUE_QUEUED;
}

void CommConnection::CloseOverSendLimit(DWORD tenure) {
    // At once, on the caller's thread: what the slot holds goes before the next message is held to the bound.
    if (!state_lock_present) return;
    EnterCriticalSection(&state_lock);
    if (state == CONNECTION_CONNECTED && static_cast<DWORD>(generation) == tenure)
        Close(CLOSE_NO_MEMORY, kStatusOutOfMemory);
    LeaveCriticalSection(&state_lock);
}

void CommConnection::CloseTenure(DWORD tenure, ConnectionCloseReason reason, DWORD given_status) {
    if (!state_lock_present) return;
    EnterCriticalSection(&state_lock);
    if (state != CONNECTION_IDLE && static_cast<DWORD>(generation) == tenure) Close(reason, given_status);
    LeaveCriticalSection(&state_lock);
}

IntrusiveRef<MessageBuffer> CommConnection::pop_queued() {
    EnterCriticalSection(&send_lock);
    IntrusiveRef<MessageBuffer> message = send_queue.pop();
    if (message) queued_bytes -= message->size;
    LeaveCriticalSection(&send_lock);
    return message;
}

// A pipe write takes one buffer: several queued messages are copied into one
// block (the copy costs far less than a write call each). Without memory for
// it they go one per write: the first now, the rest back to the queue's head.
int CommConnection::gather_pipe_write(ConnectionIo* io, WSABUF* buffers) {
    if (io->block_count == 1) return 1;
    DWORD total = 0;
    for (int i = 0; i < io->block_count; ++i) total += buffers[i].len;
    BYTE* block = static_cast<BYTE*>(alloc_send_block(total));
    if (!block) {
        EnterCriticalSection(&send_lock);
        for (int i = io->block_count - 1; i >= 1; --i) {
            send_queue.push_front(send_buffer(io->blocks[i], buffers[i].len, generation));
            queued_bytes += buffers[i].len;
        }
        LeaveCriticalSection(&send_lock);
        io->block_count = 1;
        return 1;
    }
    DWORD at = 0;
    for (int i = 0; i < io->block_count; ++i) {
        std::memcpy(block + at, buffers[i].buf, buffers[i].len);
        at += buffers[i].len;
    }
    free_io_blocks(io);
    io->blocks[0] = block;
    io->block_count = 1;
    buffers[0].buf = reinterpret_cast<char*>(block);
    buffers[0].len = total;
    return 1;
}

// Called with the state lock held.
bool CommConnection::SendNext(bool after_completion) {
    if (!after_completion && write_in_flight) return false;
    bool started = false;
    for (;;) {
        buffer_in_flight = nullptr;
        IntrusiveRef<MessageBuffer> message = pop_queued();
        if (!message) {
            if (after_completion) write_in_flight = false;
            return started;
        }
        ConnectionIo* io = new_io(IO_WRITE);
        WSABUF buffers[kMaxGather];
        int count = 0;
        DWORD gathered = 0;
        const DWORD gather_bytes = kind == CONNECTION_PIPE ? kPipeGatherBytes : kSocketGatherBytes;
        for (;;) {
            buffers[count].len = message->size;
            buffers[count].buf = static_cast<char*>(message->take_data());
            io->blocks[count] = buffers[count].buf;
            gathered += message->size;
            ++count;
            if (count == kMaxGather || gathered >= gather_bytes) break;
            message = pop_queued();
            if (!message) break;
        }
        io->block_count = count;
        const DWORD messages = static_cast<DWORD>(count);  // a pipe's are copied into one block next
        if (kind == CONNECTION_PIPE) count = gather_pipe_write(io, buffers);
        io->held = 0;
        for (int i = 0; i < count; ++i) io->held += buffers[i].len;
        send_descriptor = buffers[0];
        buffer_in_flight = send_descriptor.buf;
        add_io_ref();
        ++writes_posted;
        write_stats_call(messages);
        if (write_call_hook) write_call_hook(this);
        LARGE_INTEGER issued;
        QueryPerformanceCounter(&issued);
        write_stats_gap(write_mark, static_cast<DWORD>(generation), issued.QuadPart, echo_handed, echo_taken);
        LONGLONG echo_answered = 0;
        for (int i = 0; i < count && !echo_answered; ++i)
            if (!echo_answer_time(buffers[i].buf, buffers[i].len, &echo_answered)) echo_answered = 0;
        DWORD error = 0;
        if (kind == CONNECTION_PIPE) {
            if (!WriteFile(handle, send_descriptor.buf, send_descriptor.len, nullptr, &io->overlapped))
                error = GetLastError();
        } else {
            // The descriptors are taken by the call; the blocks stay with the record.
            if (WSASend(socket(), buffers, static_cast<DWORD>(count), nullptr, 0, &io->overlapped, nullptr) != 0)
                error = static_cast<DWORD>(WSAGetLastError());
        }
        LARGE_INTEGER returned;
        QueryPerformanceCounter(&returned);
        write_stats_call_time(returned.QuadPart - issued.QuadPart);
        if (echo_answered) {
            LARGE_INTEGER written;
            QueryPerformanceCounter(&written);
            if (echo_taken)
                echo_stages_note(kind == CONNECTION_PIPE, echo_answered, echo_handed, echo_taken, written.QuadPart);
            else
                echo_stages_note_late(kind == CONNECTION_PIPE, echo_answered, written.QuadPart);
        }
        write_in_flight = true;
        started = true;
        if (error == 0 && skip_on_success) {
            // Written at once and no completion will come: done here, and the next
            // queued write starts (the owner's reference keeps the connection: it is Connected).
            write_done(io);
            delete io;
            InterlockedDecrement(&io_ref_count);
            after_completion = true;
            continue;
        }
        if (error != 0 && error != ERROR_IO_PENDING) {
            write_done(io);
            delete io;
            buffer_in_flight = nullptr;
            release_io();
            // No completion will start the next write: the queue would wait for ever.
            Close(close_reason_for_status(error), error);
        }
        return true;
    }
}

bool CommConnection::CheckClosed(bool scan) {
    if (!scan && arm_failure) return false;
    // The seconds since the accept, as SO_CONNECT_TIME would give them, without
    // a call per slot: the scanning poll walks every slot once per closed one,
    // and a burst of closes made it cost seconds of socket calls.
    const DWORD accepted = accepted_tick;
    // The clock is read only for a slot that may be waiting too long: the poll walks every slot.
    // The close itself goes to the completion thread (a socket's close is several wineserver calls); the
    // slot counts as closed once it is done, at a later poll.
    const DWORD tenure = static_cast<DWORD>(generation);
    if (kind == CONNECTION_SOCKET && state == CONNECTION_ACCEPTING && accepted != 0 &&
        static_cast<LONG>(GetTickCount() - accepted) / 1000 > 3) {  // the accept may be newer than this read
        if (!queue_close(tenure, CLOSE_INACTIVE, kStatusInactive)) Close(CLOSE_INACTIVE, kStatusInactive);
        return close_reason != CLOSE_BY_TRANSPORT;
    }
    // Part of a message and nothing more for too long; a pause for the main thread is not the client's.
    const DWORD begun = incomplete_since;
    if (state == CONNECTION_CONNECTED && begun != 0 && read_paused == 0 &&
        static_cast<LONG>(GetTickCount() - begun) > static_cast<LONG>(kIncompleteMessageMs)) {
        if (!queue_close(tenure, CLOSE_INACTIVE, kStatusIoTimeout)) Close(CLOSE_INACTIVE, kStatusIoTimeout);
    }
    return close_reason != CLOSE_BY_TRANSPORT;
}

void CommConnection::OnIoComplete(DWORD io_status, DWORD bytes, ConnectionIo* io) {
    for (;;) {
        complete_one(io_status, bytes, io);
        // A read that the handling posted and that was done at once: it waits its
        // turn at the port behind the other connections' completions, so that a
        // client whose bytes are always there cannot keep this thread to itself.
        ConnectionIo* next = take_inline_read();
        if (next && requeue_completion(next, static_cast<DWORD>(next->overlapped.InternalHigh))) next = nullptr;
        release_io();  // the next read's reference keeps the connection meanwhile
        if (!next) return;
        // No port to queue it at: handled here, as a completion would have brought it.
        io = next, bytes = static_cast<DWORD>(next->overlapped.InternalHigh), io_status = 0;
    }
}

void CommConnection::complete_one(DWORD io_status, DWORD bytes, ConnectionIo* io) {
    const BYTE operation = io->operation;
    const DWORD tenure = io->generation;
    if (operation == IO_WRITE) write_done(io);
    delete io;
    // The I/O's reference keeps the connection, and with it the lock.
    EnterCriticalSection(&state_lock);
    if (operation == IO_READ) --reads_in_flight;
    // Checked under the lock: a close from another thread, a re-arm and the next
    // client may all come between the completion and this line.
    if (tenure != static_cast<DWORD>(generation) || state == CONNECTION_IDLE) {
        give_back_receive_growth();  // the last read of a closed tenure
        LeaveCriticalSection(&state_lock);
        return;
    }
    ConnectionIo* next_read = nullptr;
    if (io_status != 0 && !(io_status == kStatusBufferOverflow && kind == CONNECTION_PIPE) &&
        !(io_status == ERROR_MORE_DATA && kind == CONNECTION_PIPE)) {
        Close(close_reason_for_status(io_status), io_status);
    } else if (operation == IO_ACCEPT) {
        OnAcceptComplete();
    } else if (bytes == 0) {
        Close(CLOSE_PEER_CLOSED, kStatusGracefulDisconnect);
    } else if (operation == IO_READ) {
        next_read = complete_read(bytes, tenure);
    } else if (state == CONNECTION_CONNECTED) {
        SendNext(true);
    }
    LeaveCriticalSection(&state_lock);
    // Posted outside the lock: the call is slow under Wine, and the main thread's replies to this client wait for the lock.
    if (next_read) issue_read(next_read);
}

void (*read_cut_hook)(CommConnection* connection) = nullptr;
void (*read_call_hook)(CommConnection* connection, bool returned) = nullptr;
void (*write_call_hook)(CommConnection* connection) = nullptr;
void (*completion_hook)() = nullptr;

ConnectionIo* CommConnection::complete_read(DWORD bytes, DWORD tenure) {
    if (read_cut_hook) read_cut_hook(this);
    if (state == CONNECTION_ACCEPTING) OnAccepted();
    // An accept that could not be completed has closed the slot.
    if (state != CONNECTION_CONNECTED) return nullptr;
    write_position += bytes;
    bool delivered = false;
    for (;;) {
        const ExtractResult result = ExtractMessage(pending);
        if (result == EXTRACT_COMPLETE) {
            Deliver(pending, tenure);
            if (state != CONNECTION_CONNECTED) return nullptr;
            delivered = true;
            continue;
        }
        if (result == EXTRACT_TOO_LARGE)
            Close(CLOSE_TOO_LARGE, kStatusAbort);
        else if (result == EXTRACT_TOO_SMALL)
            Close(CLOSE_TOO_SMALL, kStatusAbort);
        else if (result == EXTRACT_NO_MEMORY)
            Close(CLOSE_NO_MEMORY, kStatusOutOfMemory);
        else
            break;
        return nullptr;
    }
    // The time of the message under way runs from its first bytes.
    if (write_position == read_position)
        incomplete_since = 0;
    else if (delivered || incomplete_since == 0)
        incomplete_since = tick_never_zero();
    if (waiting_bytes >= kReceiveWaitLimit) {
        InterlockedExchange(&read_paused, 1);
        // The main thread may have taken the count down meanwhile without seeing
        // the pause: look again, and whoever clears the pause posts the read.
        if (waiting_bytes >= kReceiveWaitResume || InterlockedCompareExchange(&read_paused, 0, 1) != 1) return nullptr;
    }
    return prepare_read(tenure);
}

void CommConnection::release_io() {
    if (InterlockedDecrement(&io_ref_count) == 0) {
        release_resources();
        delete this;
    }
}

void CommConnection::write_done(ConnectionIo* io) {
    free_io_blocks(io);
    write_progress_tick = tick_never_zero();
    if (io->held) hold(-static_cast<LONG>(io->held));
    io->held = 0;
}

void CommConnection::release_resources() {
    drop_queued();
    if (receive_buffer && receive_capacity > kReceiveBufferStart)
        transport_held_add(-static_cast<LONG>(receive_capacity - kReceiveBufferStart));
    free_message_block(receive_buffer);
    receive_buffer = write_position = read_position = nullptr;
    if (pending) {
        free_message_block(pending->data);
        delete pending;
        pending = nullptr;
    }
    if (state_lock_present) {
        DeleteCriticalSection(&state_lock);
        state_lock_present = false;
    }
}

}  // namespace velalink

namespace velalink {
namespace {
HANDLE g_completion_ports[kCompletionThreads] = {};
HANDLE g_completion_threads[kCompletionThreads] = {};
volatile LONG g_running_threads = 0;
// The completion key of a lane's wake-up for its re-arms (1 is the stop's).
constexpr ULONG_PTR kArmKey = 2;

// The re-arms and closes that wait for a lane's thread, and whether its wake-up is posted.
struct LaneWork {
    CommConnection* slot;  // null: a task of no slot's (queue_lane_task)
    DWORD tenure;
    ConnectionCloseReason close;  // CLOSE_BY_TRANSPORT: a re-arm
    DWORD status;
    void (*task)(void*) = nullptr;
    void* argument = nullptr;
};
struct ArmList {
    platform::CriticalSection lock;
    std::vector<LaneWork> waiting;
    volatile LONG posted = 0;
};
ArmList g_arm_lists[kCompletionThreads];

void run_arms(int lane) {
    ArmList& list = g_arm_lists[lane];
    // Cleared first: a re-arm queued from here on posts the next wake-up.
    InterlockedExchange(&list.posted, 0);
    std::vector<LaneWork> taken;
    {
        platform::CriticalSectionLock hold(list.lock);
        taken.swap(list.waiting);
    }
    for (const LaneWork& work : taken) {
        if (!work.slot) {
            work.task(work.argument);
            continue;
        }
        if (work.close == CLOSE_BY_TRANSPORT) {
            work.slot->OnArm(work.tenure);
        } else {
            work.slot->CloseTenure(work.tenure, work.close, work.status);
            InterlockedCompareExchange(&work.slot->close_queued, 0, static_cast<LONG>(work.tenure));
        }
        work.slot->release_io();
    }
}

// Made and ended under it: the first binds can come from several pipe-connect
// callbacks at once, and a second set of ports would leave threads nobody ends.
platform::CriticalSection& port_lock() {
    static platform::CriticalSection lock;
    return lock;
}

// Under Wine the system's I/O completion callbacks all run on one thread, one
// after another: every connection's reads and writes queue behind each other.
// The threads keep off the main thread's processor: woken while the main
// thread slept between frames, a thread was put on its idle processor, and the
// frame waited for it to give the processor back.
DWORD completion_loop(void* port) {
    DWORD_PTR placed = 0;
    for (;;) {
        DWORD bytes = 0;
        ULONG_PTR key = 0;
        OVERLAPPED* overlapped = nullptr;
        const BOOL done = GetQueuedCompletionStatus(static_cast<HANDLE>(port), &bytes, &key, &overlapped, INFINITE);
        platform::place_service_thread(&placed);
        if (completion_hook) completion_hook();
        if (!overlapped) {
            if (done && key == 1) break;  // the stop
            if (done && key == kArmKey)
                for (int lane = 0; lane < kCompletionThreads; ++lane)
                    if (g_completion_ports[lane] == port) run_arms(lane);
            continue;
        }
        CommServer_OnIoComplete(done ? 0 : GetLastError(), bytes, overlapped);
    }
    return 0;
}

DWORD WINAPI completion_thread(void* port) {
    // A fault here is reported as one on the main thread would be (and then ends the process).
    const DWORD result = platform::call_service_guarded(completion_loop, port);
    InterlockedDecrement(&g_running_threads);
    return result;
}

// The thread that serves a lane: a lane whose thread could not be made borrows the next that runs.
int running_lane(int lane) {
    int chosen = static_cast<int>(static_cast<unsigned>(lane) % kCompletionThreads);
    for (int i = 0; i < kCompletionThreads && !g_completion_threads[chosen]; ++i) chosen = (chosen + 1) % kCompletionThreads;
    return chosen;
}

// The port of that lane.
HANDLE lane_port(int lane) { return g_completion_ports[running_lane(lane)]; }

// Under the port lock: the ports and their threads, made by whichever call comes first.
bool make_completion_threads() {
    if (g_completion_ports[0]) return true;
    for (int i = 0; i < kCompletionThreads; ++i) {
        g_completion_ports[i] = CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1);
        if (!g_completion_ports[i]) {
            for (int j = 0; j < i; ++j) CloseHandle(g_completion_ports[j]), g_completion_ports[j] = nullptr;
            return false;
        }
    }
    for (int i = 0; i < kCompletionThreads; ++i) {
        HANDLE& thread = g_completion_threads[i];
        thread = CreateThread(nullptr, 0, completion_thread, g_completion_ports[i], 0, nullptr);
        if (thread) InterlockedIncrement(&g_running_threads);  // until the thread ends
    }
    return true;
}
}  // namespace

bool bind_completion(HANDLE handle, int lane) {
    HANDLE port;
    {
        platform::CriticalSectionLock hold(port_lock());
        if (!make_completion_threads()) return false;
        port = lane_port(lane);
    }
    return CreateIoCompletionPort(handle, port, 0, 0) != nullptr;
}

bool CommConnection::queue_arm(DWORD tenure) { return queue_lane_work(tenure, CLOSE_BY_TRANSPORT, 0); }

bool CommConnection::queue_close(DWORD tenure, ConnectionCloseReason reason, DWORD status) {
    if (tenure == 0) return false;
    if (close_queued == static_cast<LONG>(tenure)) return true;
    if (!queue_lane_work(tenure, reason, status)) return false;
    InterlockedExchange(&close_queued, static_cast<LONG>(tenure));
    return true;
}

namespace {

// The work for the lane's thread, woken unless a wake-up is posted already; false without completion threads.
bool post_lane_work(int lane, const LaneWork& work, CommConnection* slot) {
    HANDLE port;
    {
        platform::CriticalSectionLock hold(port_lock());
        if (!make_completion_threads()) return false;
        lane = running_lane(lane);
        port = g_completion_ports[lane];
    }
    ArmList& list = g_arm_lists[lane];
    if (slot) slot->add_io_ref();
    {
        platform::CriticalSectionLock hold(list.lock);
        list.waiting.push_back(work);
    }
    if (InterlockedExchange(&list.posted, 1) == 0 && !PostQueuedCompletionStatus(port, 0, kArmKey, nullptr)) {
        // No wake-up could be posted: what waits is done here.
        run_arms(lane);
    }
    return true;
}

}  // namespace

bool CommConnection::queue_lane_work(DWORD tenure, ConnectionCloseReason close, DWORD status) {
    return post_lane_work(completion_lane(), LaneWork{this, tenure, close, status}, this);
}

bool queue_lane_task(int lane, void (*task)(void*), void* argument) {
    return post_lane_work(lane, LaneWork{nullptr, 0, CLOSE_BY_TRANSPORT, 0, task, argument}, nullptr);
}

bool requeue_completion(ConnectionIo* io, DWORD bytes) {
    // Read without the lock: a connection with I/O outstanding keeps the ports (the stop ends them only after the last).
    const HANDLE port = lane_port(io->owner->completion_lane());
    return port && PostQueuedCompletionStatus(port, bytes, 0, &io->overlapped);
}

LONG completion_thread_count() { return g_running_threads; }

void stop_completion_threads() {
    HANDLE threads[kCompletionThreads] = {}, ports[kCompletionThreads] = {};
    {
        platform::CriticalSectionLock hold(port_lock());
        if (!g_completion_ports[0]) return;
        for (int i = 0; i < kCompletionThreads; ++i) {
            if (g_completion_threads[i]) PostQueuedCompletionStatus(g_completion_ports[i], 0, 1, nullptr);
            threads[i] = g_completion_threads[i], ports[i] = g_completion_ports[i];
            g_completion_threads[i] = g_completion_ports[i] = nullptr;
        }
    }
    // Waited for outside the lock: a thread arming a slot takes it on its way to the stop.
    for (int i = 0; i < kCompletionThreads; ++i) {
        const bool ended = !threads[i] || WaitForSingleObject(threads[i], 2000) == WAIT_OBJECT_0;
        if (threads[i]) CloseHandle(threads[i]);
        // A thread that has not ended still waits on its port: closed, its wait would fail at once, for ever.
        if (ended) CloseHandle(ports[i]);
    }
}

}  // namespace velalink

// The completion routine bound to every client socket, pipe and listening socket.
void WINAPI CommServer_OnIoComplete(DWORD status, DWORD bytes, LPOVERLAPPED overlapped) {
    if (!overlapped) return;
    auto* io = reinterpret_cast<velalink::ConnectionIo*>(overlapped);
    io->owner->OnIoComplete(status, bytes, io);
}
