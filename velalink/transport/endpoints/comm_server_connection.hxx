// A client slot of an endpoint: waits for one client (AcceptEx on the
// endpoint's listening socket, or ConnectNamedPipe on a pipe instance of its
// own), hands received messages to the main thread, and is re-armed for the
// next client after the server has torn down the last one's session.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "velalink/transport/endpoints/allowed_peers.hxx"

#include "velalink/transport/connections/comm_connection.hxx"

namespace velalink {

// In-process clients receive server messages through this function.
using InProcReceive = DWORD(WINAPI*)(DWORD generation, DWORD context, DWORD size, void* data);

// A message the main thread handed to the send threads for a slot.
struct HandedMessage {
    void* data;
    DWORD size;
    DWORD generation;  // the slot's client when handed over
};

struct SendBatch;

// What the send threads hold for a slot, kept in the slot so that handing over a frame's answers makes no
// entry and no list for it (send_threads.cxx; under the send threads' lock).
struct HandedWork {
    std::vector<HandedMessage> messages;  // in the order handed over (its room is kept for the next frame)
    // A walk's messages for the slot, handed over as they lie in the walk's batch (a chain from `run_head`),
    // after those in `messages`; while a run is held, `messages` is empty (anything later folds it in first).
    SendBatch* run = nullptr;
    uint32_t run_head = 0, run_count = 0;
    unsigned long long bytes = 0;         // theirs: with the slot's queue, held to its limit
    LONGLONG handed_at = 0;               // since when a thread is awaited for the slot (the write stats' wait)
    bool listed = false;                  // the threads hold the slot (and an I/O reference on it)
    uint64_t taken = 0;                   // the number of the threads' last take of its messages (0: none yet)
    char threads_end_[64] = {};           // the main thread's part below on lines of its own
    // The main thread's, no lock: what a walk's gathering took for the slot and has not handed over yet, a
    // chain through the walk's batch. Its bytes count in the transport's total as they are taken, and in the
    // slot's held_bytes once a batch (settled), so that a message costs no interlocked operation.
    uint32_t staged_count = 0;       // messages in the chain (0: none taken this walk)
    uint32_t staged_head = 0, staged_tail = 0;
    unsigned long staged_bytes = 0;  // of the chain
    LONG unsettled = 0;              // of them, not yet in held_bytes
    LONG held_seen = 0;              // held_bytes when the gathering first took a message for the slot
    // GetTickCount (never 0) when the main thread handed the slot bytes while it held none: with the send
    // threads' write_progress_tick, the later of the two is when its writes last moved (CommServer_OverShare).
    DWORD hold_began_tick = 0;
};

class CommServerConnection : public CommConnection {
public:
    // pipe_path: the endpoint's pipe path for a pipe slot.
    CommServerConnection(ConnectionKind kind, const char* pipe_path);
    ~CommServerConnection() override;

    // Resets the slot for its next client and arms it at once (the endpoint's start).
    void Rearm() override;
    // The poll's re-arm: the new tenure begins here, and the socket and its
    // accept, or the pipe instance and its connect, are made on the slot's
    // completion thread. Under Wine each is several wineserver calls, and a
    // storm of connections made the main thread wait on them for seconds.
    void RearmLater();
    void OnArm(DWORD tenure) override;
    void Close(ConnectionCloseReason reason, DWORD status) override;
    int Deliver(PendingMessage* message, DWORD generation) override;
    void OnAccepted() override;
    void OnAcceptComplete() override;

    // The pipe-connect wait fired.
    void OnPipeConnected();

    bool opened = false;
    bool no_security = false;
    OVERLAPPED connect_io{};
    HANDLE wait_registration = nullptr;
    const char* pipe_name;  // the slot's own copy: a slot may outlive the stop that frees the endpoint's
    bool connected_at_once = false;  // ConnectNamedPipe found the client there already
    // The accept's addresses, apart from the receive buffer, which a closed tenure may give back meanwhile.
    BYTE accept_addresses[2 * kAcceptAddressSize] = {};
    // Socket slots of a listener beyond the loopback: the endpoint's check of its peers.
    std::shared_ptr<PeerGuard> peer_guard;
    HandedWork handed;
    // Read with the main thread's part of `handed` for every message (set as an in-process client opens).
    DWORD inproc_context = 0;
    InProcReceive inproc_receive = nullptr;
    char main_end_[64] = {};

private:
    std::string pipe_path_;
    // A new tenure: generation table, opened flag and in-process client of the last one gone.
    void begin_tenure();
    // Arms the slot for that tenure unless it has moved on (closed at the stop) meanwhile.
    void arm_socket(DWORD tenure);
    void arm_pipe(DWORD tenure);
    // Under the state lock: closes a refused peer's socket unread and waits for the next peer.
    void refuse_peer();
    void close_pipe_instance();
    // An arm that could not be posted: the slot is idle, and the scanning
    // poll finds it by its recorded reason and arms it again.
    void arm_failed(DWORD error);
    void cancel_wait();
};

// Tests only: called on the arming thread just before a slot makes its socket or
// pipe instance; null in the product.
extern void (*arm_call_hook)(CommServerConnection* slot);

// Whether slots may open new sockets and pipe instances (cleared at stop).
bool transport_accepting();
void set_transport_accepting(bool accepting);

}  // namespace velalink
