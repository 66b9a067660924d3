#include "velalink/transport/endpoints/comm_server_connection.hxx"

#include <mswsock.h>
#include <sddl.h>

#include "platform/threads/exception_guard.hxx"
#include "velalink/transport/connections/transport_state.hxx"
#include "velalink/transport/endpoints/comm_server.hxx"
#include "velalink/transport/handover/received_queue.hxx"

namespace velalink {

namespace {
bool g_accepting = false;

// Network logons denied; the system, the creator owner, administrators and
// interactive users get full access.
const char kPipeSecurity[] =
    "D:P(D;OICI;GA;;;S-1-5-2)(A;OICI;GA;;;SY)(A;OICI;GA;;;CO)(A;OICI;GA;;;BA)(A;OICI;GA;;;IU)";
}  // namespace

void (*arm_call_hook)(CommServerConnection* slot) = nullptr;

bool transport_accepting() { return g_accepting; }
void set_transport_accepting(bool accepting) { g_accepting = accepting; }

CommServerConnection::CommServerConnection(ConnectionKind kind, const char* pipe_path)
    : CommConnection(kind), pipe_name(nullptr) {
    if (pipe_path) {
        pipe_path_ = pipe_path;
        pipe_name = pipe_path_.c_str();
    }
    if (kind == CONNECTION_PIPE) connect_io.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
}

CommServerConnection::~CommServerConnection() {
    if (kind == CONNECTION_PIPE) {
        if (wait_registration) UnregisterWait(wait_registration);
        if (connect_io.hEvent) CloseHandle(connect_io.hEvent);
    }
}

void CommServerConnection::begin_tenure() {
    generation_table().Remove(current_generation());
    reset_for_reuse();
    generation_table().Add(current_generation(), this);
    opened = false;
    inproc_context = 0;
    inproc_receive = nullptr;
}

void CommServerConnection::Rearm() {
    begin_tenure();
    renew_pipe_events();
    if (!transport_accepting()) return;
    if (kind == CONNECTION_SOCKET)
        arm_socket(current_generation());
    else
        arm_pipe(current_generation());
}

void CommServerConnection::RearmLater() {
    begin_tenure();
    if (!transport_accepting()) return;
    const DWORD tenure = current_generation();
    if (!queue_arm(tenure)) OnArm(tenure);  // no completion thread to be had: armed here
}

void CommServerConnection::OnArm(DWORD tenure) {
    // The stop may have closed the slot since (generation 0); a re-arm after it is the next tenure's.
    if (!transport_accepting() || current_generation() != tenure || current_state() != CONNECTION_IDLE) return;
    renew_pipe_events();
    if (kind == CONNECTION_SOCKET)
        arm_socket(tenure);
    else
        arm_pipe(tenure);
}

void CommServerConnection::arm_socket(DWORD tenure) {
    if (arm_call_hook) arm_call_hook(this);
    SOCKET s = WSASocketW(address_family, SOCK_STREAM, 0, nullptr, 0, WSA_FLAG_OVERLAPPED);
    if (s == INVALID_SOCKET) {
        arm_failed(static_cast<DWORD>(WSAGetLastError()));
        return;
    }
    // Programs the simulator starts inherit handles: a connection must not outlive its close here.
    SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
    if (disable_nagle) {
        BOOL on = TRUE;
        setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<char*>(&on), sizeof(on));
    }
    EnterCriticalSection(&state_lock);
    if (current_generation() != tenure || !transport_accepting()) {
        LeaveCriticalSection(&state_lock);
        closesocket(s);
        return;
    }
    handle = reinterpret_cast<HANDLE>(s);
    state = CONNECTION_ACCEPTING;
    ConnectionIo* io = new_io(IO_ACCEPT);
    add_io_ref();
    DWORD bytes = 0;
    // No first data with the accept: under Wine an accept that receives data
    // leaves its receive buffer behind in the wineserver, about 2 KiB for every
    // connection. The first bytes come with the first read instead.
    if (!AcceptEx(listening_socket, s, accept_addresses, 0, kAcceptAddressSize, kAcceptAddressSize, &bytes,
                  &io->overlapped) &&
        WSAGetLastError() != ERROR_IO_PENDING) {
        const DWORD error = static_cast<DWORD>(WSAGetLastError());
        delete io;
        state = CONNECTION_IDLE;
        handle = INVALID_HANDLE_VALUE;
        closesocket(s);
        LeaveCriticalSection(&state_lock);
        release_io();
        arm_failed(error);
        return;
    }
    LeaveCriticalSection(&state_lock);
}

void CommServerConnection::arm_pipe(DWORD tenure) {
    if (arm_call_hook) arm_call_hook(this);
    ResetEvent(connect_io.hEvent);
    cancel_wait();
    if (!RegisterWaitForSingleObject(&wait_registration, connect_io.hEvent, CommServer_OnPipeConnected, this,
                                     INFINITE, WT_EXECUTEONLYONCE | WT_EXECUTELONGFUNCTION)) {
        wait_registration = nullptr;
        arm_failed(GetLastError());
        return;
    }
    const char* path = pipe_name ? pipe_name : kDefaultPipePath;
    SECURITY_ATTRIBUTES attributes{sizeof(attributes), nullptr, FALSE};
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!no_security && ConvertStringSecurityDescriptorToSecurityDescriptorA(kPipeSecurity, SDDL_REVISION_1,
                                                                              &descriptor, nullptr))
        attributes.lpSecurityDescriptor = descriptor;
    HANDLE pipe = INVALID_HANDLE_VALUE;
    DWORD create_error = ERROR_TOO_MANY_OPEN_FILES;  // the endpoint's own instance count is at its limit
    if (pipe_instance_acquire(path)) {
        pipe = CreateNamedPipeA(path, PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED, PIPE_TYPE_BYTE | PIPE_WAIT,
                                kMaxPipeInstances, 8192, 8192, 5000,
                                attributes.lpSecurityDescriptor ? &attributes : nullptr);
        if (pipe == INVALID_HANDLE_VALUE) {
            create_error = GetLastError();
            pipe_instance_release(path);
        }
    }
    if (descriptor) LocalFree(descriptor);
    if (pipe == INVALID_HANDLE_VALUE) {
        cancel_wait();
        arm_failed(create_error);
        return;
    }
    EnterCriticalSection(&state_lock);
    handle = pipe;
    if (current_generation() != tenure || !transport_accepting()) {
        close_pipe_instance();
        LeaveCriticalSection(&state_lock);
        cancel_wait();
        return;
    }
    state = CONNECTION_ACCEPTING;
    connected_at_once = false;
    add_io_ref();
    const BOOL connected = ConnectNamedPipe(pipe, &connect_io);
    const DWORD error = connected ? 0 : GetLastError();
    if (!connected && error == ERROR_PIPE_CONNECTED) {
        // The client came between the create and the connect. Nothing is
        // pending and the OVERLAPPED is left as it was: the wait takes the
        // client without asking for the connect's result.
        connected_at_once = true;
        SetEvent(connect_io.hEvent);
    } else if (connected || error != ERROR_IO_PENDING) {
        state = CONNECTION_IDLE;
        close_pipe_instance();
        LeaveCriticalSection(&state_lock);
        cancel_wait();
        release_io();
        // ERROR_NO_DATA: the client came and went already; the next arm serves the next one.
        arm_failed(connected ? ERROR_PIPE_NOT_CONNECTED : error);
        return;
    }
    LeaveCriticalSection(&state_lock);
}

void CommServerConnection::cancel_wait() {
    if (!wait_registration) return;
    UnregisterWait(wait_registration);
    wait_registration = nullptr;
}

void CommServerConnection::arm_failed(DWORD error) {
    last_error = error;
    status = error;
    arm_failure = true;
    // No closed flag: the frame poll would retry at once and for ever; the
    // scanning poll (every four seconds) re-arms the slot.
    InterlockedExchange(&close_reason, CLOSE_FAILED);
}

void CommServerConnection::close_pipe_instance() {
    if (handle == INVALID_HANDLE_VALUE) return;
    CloseHandle(handle);
    handle = INVALID_HANDLE_VALUE;
    pipe_instance_release(pipe_name ? pipe_name : kDefaultPipePath);
}

void CommServerConnection::OnPipeConnected() {
    if (kind != CONNECTION_PIPE) return;
    // The connect's reference is given back last: the stop may drop the
    // owner's meanwhile, and the slot must outlive this call.
    if (state_lock_present) {
        EnterCriticalSection(&state_lock);
        DWORD bytes = 0;
        const bool waiting = state == CONNECTION_ACCEPTING && handle != INVALID_HANDLE_VALUE;
        const bool accepted =
            waiting && (connected_at_once || GetOverlappedResult(handle, &connect_io, &bytes, FALSE)) &&
            bind_completion(handle, completion_lane());
        if (accepted)
            skip_on_success = SetFileCompletionNotificationModes(handle, FILE_SKIP_COMPLETION_PORT_ON_SUCCESS) != FALSE;
        if (waiting && !accepted) {
            const DWORD error = GetLastError();
            Close(close_reason_for_status(error), error);  // the poll re-arms it
        }
        LeaveCriticalSection(&state_lock);
        if (accepted) {
            OnAccepted();
            // The first read may have been done at once: no completion will bring it.
            requeue_inline_read();
        }
    }
    release_io();
}

void CommServerConnection::OnAccepted() {
    EnterCriticalSection(&state_lock);
    if (state != CONNECTION_ACCEPTING) {
        LeaveCriticalSection(&state_lock);
        return;
    }
    if (kind == CONNECTION_SOCKET) {
        // The first bytes: the completion that called this frames them and reads on.
        MarkConnected();
        LeaveCriticalSection(&state_lock);
        return;
    }
    MarkConnected();
    const DWORD tenure = current_generation();
    LeaveCriticalSection(&state_lock);
    PostReceive(tenure);
}

void CommServerConnection::OnAcceptComplete() {
    EnterCriticalSection(&state_lock);
    if (state != CONNECTION_ACCEPTING || kind != CONNECTION_SOCKET) {
        LeaveCriticalSection(&state_lock);
        return;
    }
    {
        sockaddr* local = nullptr;
        sockaddr* remote = nullptr;
        int local_length = 0, remote_length = 0;
        GetAcceptExSockaddrs(accept_addresses, 0, kAcceptAddressSize, kAcceptAddressSize, &local, &local_length,
                             &remote, &remote_length);
        if (peer_guard && !peer_guard->Admit(remote)) {
            refuse_peer();
            LeaveCriticalSection(&state_lock);
            return;
        }
        // Lets shutdown and the socket options work on the accepted socket.
        setsockopt(socket(), SOL_SOCKET, SO_UPDATE_ACCEPT_CONTEXT, reinterpret_cast<char*>(&listening_socket),
                   sizeof(listening_socket));
        if (disable_nagle) {
            // Set again: under some systems the accepted socket does not keep the
            // option set before the accept, and pipelined replies then wait for
            // the client's delayed acknowledgement.
            BOOL on = TRUE;
            setsockopt(socket(), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<char*>(&on), sizeof(on));
        }
        if (bind_completion(handle, completion_lane())) {
            const DWORD now = GetTickCount();
            accepted_tick = now ? now : 1;
            skip_on_success =
                SetFileCompletionNotificationModes(handle, FILE_SKIP_COMPLETION_PORT_ON_SUCCESS) != FALSE;
            // Still Accepting: a client that sends nothing is closed as inactive by the poll.
            PostReceive();
        } else {
            Close(CLOSE_FAILED, GetLastError());  // accepted but deaf: the poll re-arms the slot
        }
    }
    LeaveCriticalSection(&state_lock);
}

void CommServerConnection::refuse_peer() {
    // No session began and no byte was read: the slot keeps its tenure and takes the next peer.
    closesocket(socket());
    handle = INVALID_HANDLE_VALUE;
    state = CONNECTION_IDLE;
    if (transport_accepting()) arm_socket(current_generation());
}

void CommServerConnection::Close(ConnectionCloseReason reason, DWORD given_status) {
    if (state_lock_present) EnterCriticalSection(&state_lock);
    wait_for_read_post();  // the pipe stays until a read being posted has been
    if (kind == CONNECTION_PIPE && handle != INVALID_HANDLE_VALUE) {
        // Disconnecting discards what the client has not read yet; at the stop the
        // client is still to read the server's last messages (quit), so the
        // instance is only closed.
        if (reason != CLOSE_BY_TRANSPORT) DisconnectNamedPipe(handle);
        close_pipe_instance();
    }
    generation_table().Remove(current_generation());
    CommConnection::Close(reason, given_status);
    if (state_lock_present) LeaveCriticalSection(&state_lock);
}

int CommServerConnection::Deliver(PendingMessage* message, DWORD generation) {
    // The block travels on; the pending message starts empty for the next one.
    IntrusiveRef<ReceivedMessage> received(
        new ReceivedMessage(message->data, message->size, generation, this, connection_index));
    received->counted_waiting = true;
    // Counted before it is queued: the main thread may take it at once.
    InterlockedExchangeAdd(&waiting_bytes, static_cast<LONG>(message->size));
    message->data = nullptr;
    message->capacity = 0;
    message->size = 0;
    CommServer_QueueReceived(received);
    return 0;
}

}  // namespace velalink

void CALLBACK CommServer_OnPipeConnected(void* slot, BOOLEAN) {
    // On the system's thread pool: under the library's filter like the transport's own threads.
    platform::call_service_guarded(
        [](void* connection) -> DWORD {
            static_cast<velalink::CommServerConnection*>(connection)->OnPipeConnected();
            return 0;
        },
        slot);
}
