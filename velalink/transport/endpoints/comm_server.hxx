// The transport's endpoints and the server side's way to its connections.
//
// Sending: CommServer_SendToConnection(connection index, block, size) hands one
// complete server message (size word and header filled in) to the slot with
// that index. The block is a memory-manager block and belongs to the transport
// from the call on: a send thread writes it when no other write of the slot is
// in flight (else it is queued, in order); it is passed to an in-process
// client's receive function, or freed when the slot is unknown or has no
// connected client.
// CommServer_SendToGeneration does the same only while the slot still serves
// the client of that generation. Call both on the main thread.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <string>

#include "velalink/transport/endpoints/comm_server_connection.hxx"

namespace velalink {

// One endpoint of the server's endpoint list.
struct EndpointConfig {
    std::string Protocol;  // "Pipe", "IPv4", "IPv6", "Auto"
    std::string Scope;     // "local", "link-local", "global", "unrestricted"
    std::string Address;
    DWORD MaxClients = 0;
    std::string Port;  // TCP port, or the pipe's name ("0": the default pipe)
    DWORD MaxRecvSize = 0;
    DWORD DisableNagle = 0;
    // TCP: the peers let in besides the loopback when the endpoint listens beyond it (allowed_peers.hxx).
    std::string AllowedPeers;
};

constexpr int kMaxListeningSockets = 64;
// The transport stop waits at most this long for slots with I/O outstanding, looking again this often.
constexpr DWORD kStopWaitMs = 5000;
constexpr DWORD kStopLookMs = 2;
constexpr DWORD kMaxPipeInstances = 255;
extern const char kDefaultPipePath[];

// The registry keys under HKEY_CURRENT_USER that receive the published ports.
extern const char* const kPortKeys[5];

// Instances of this pipe path that are open now (Wine does not enforce the
// instance limit, so the transport counts its own).
DWORD pipe_instance_count(const char* path);
// Counts one more instance of the path; false (nothing counted) at the limit.
bool pipe_instance_acquire(const char* path);
void pipe_instance_release(const char* path);

}  // namespace velalink

void CommServer_StartEndpoint(const velalink::EndpointConfig& config);
void CommServer_StopTransport();
DWORD CommServer_Listen(int family, const velalink::EndpointConfig& config, const char* host, bool link_local,
                        DWORD zone, DWORD protection_level, WORD* port);
bool CommServer_LoopbackAvailable(bool ipv6);
void CommServer_PublishPort(DWORD port, const char* value_name, bool* published);
void CALLBACK CommServer_OnPipeConnected(void* slot, BOOLEAN timed_out);
// Whether a listener may take that address: in the zone when one is given (IPv6),
// and in 169.254.0.0/16 or fe80::/10 in link-local mode.
bool CommServer_AddressMatches(const sockaddr* address, bool link_local, DWORD zone);

// A reply or other server message for a slot; see the top of this file.
DWORD CommServer_SendToConnection(int connection_index, void* data, DWORD size);
// The same for a message built in a send block (reply_pool.hxx), which the transport then owns.
DWORD CommServer_SendBlockToConnection(int connection_index, void* block, DWORD size);
DWORD CommServer_SendToGeneration(int connection_index, DWORD generation, void* data, DWORD size);
// Main thread, nested: while held, messages for sockets and pipes are queued
// without starting a write; the last release (or a flush) starts one write per
// connection for everything that waits. A drain holds its batch's replies.
void CommServer_HoldSends(bool hold);
// Also hands over what a gathering has taken so far.
void CommServer_FlushSends();
// Main thread, nested (a walk of the periodic engine): while gathering, messages for sockets and
// pipes are taken without a lock and handed to the send threads together at the last release or a flush.
void CommServer_GatherSends(bool gather);
// Traces (at level ERROR) that the slot was closed at its send queue's limit; any thread.
void CommServer_TraceOverLimit(int connection_index);
// Main thread: whether the slot's client holds more than its share of unread
// bytes (send_slot_share), so that its periodic answers wait until it reads.
// A slot over its share whose writes have not moved for kSendStallMs is closed
// as at its limit.
bool CommServer_OverShare(int connection_index);
// After a peak of at least this much held for clients, once it has gone down to a quarter,
// the send heap's free pages go back to the system.
constexpr LONG kGiveBackPeak = 16 * 1024 * 1024;
// Main thread, now and then (the four-second poll).
void CommServer_GiveBackMemory();
// Main thread: the first refused peer of each endpoint, once, as the completion thread that refused it kept it.
void CommServer_TraceRefusedPeers();
// The next slot with a recorded close (scan: look even when no close was flagged) whose received
// messages have all been dispatched or dropped; a slot whose messages still wait comes later.
bool CommServer_NextClosed(bool scan, int* connection_index, DWORD* reason, DWORD* status);
// Main thread: the slot's next tenure begins (its generation changes at once); its socket
// and accept, or pipe instance and connect, are made on its completion thread.
void CommServer_Rearm(int connection_index);
// Main thread: a message cut from that slot's reads under that generation was dispatched or dropped.
void CommServer_ReceivedTaken(int connection_index, DWORD generation, DWORD size);
// The slot's generation; 0 for an unknown index, without endpoints, or while
// the in-process channel is disabled (the Open reply then offers none).
DWORD CommServer_LookupGeneration(int connection_index);
// The slot's generation whatever the in-process switch says; 0 for an unknown index.
DWORD CommServer_ConnectionGeneration(int connection_index);
// Whether the slot's messages of that generation still belong to a session: it serves that client, or
// that client has closed and the slot is not re-armed yet (its session ends only after them).
bool CommServer_TenureLasts(int connection_index, DWORD generation);
// Main thread: the client of that connection (and generation) sent a request whose work was cut and
// goes on in later turns: what it sends meanwhile waits, in order, and none of it is taken from its
// connection (its reads pause as they do for a main thread that is behind) until the hold is released.
void CommServer_HoldMessages(int connection_index, DWORD generation);
// Ends a hold: what waited is dispatched before anything newer of that client, in order.
void CommServer_ReleaseMessages(int connection_index);
// Main thread: whether messages a drain took from the normal queue wait in their clients' own queues and
// may go now (received_queue.cxx).
bool CommServer_TakenWaiting();
void CommServer_MarkOpened(int connection_index);
// Slots of every endpoint now started.
int CommServer_SlotCount();
// The slot with that index, or null.
velalink::CommServerConnection* CommServer_FindConnection(int connection_index);
// True when the slot with that index exists and its client's connection has closed
// (the session of that client is still to be ended by the poll).
bool CommServer_ConnectionClosed(int connection_index);
