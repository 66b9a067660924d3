// The VelaLink server: its sessions by client number and by connection, the
// Open handshake, the poll that ends the sessions of closed connections, and
// the server's start (once per endpoint) and stop.
#pragma once

#include <winsock2.h>

#include <cstdint>
#include <deque>
#include <map>

#include "platform/threads/critical_section.hxx"
#include "velalink/transport/server/client_session.hxx"
#include "velalink/transport/endpoints/comm_server.hxx"

namespace velalink {

constexpr uint32_t kOpenReplySize = 308;
extern const char kServerApplicationName[];

class VelaLinkServer {
public:
    VelaLinkServer();
    ~VelaLinkServer();
    VelaLinkServer(const VelaLinkServer&) = delete;
    VelaLinkServer& operator=(const VelaLinkServer&) = delete;

    int32_t NextClientNumber() { return ++client_counter_; }
    void AddClient(int32_t client_number, ClientSession* session);
    void RemoveClient(int32_t client_number);
    void MapConnection(int32_t connection_index, ClientSession* session);
    void DestroyClient(int32_t connection_index);
    // The session of the closed connection begins to end (false without one): it leaves the map of
    // connections at once and ends a step at a time (EndNextStep); its slot is re-armed only then.
    bool BeginEnd(int32_t connection_index);
    // One step of the oldest session's end under way; once done, the session goes and its slot is re-armed.
    // False when no end is under way.
    bool EndNextStep();
    size_t ending() const { return ending_.size(); }
    ClientSession* FindClient(int32_t connection_index) const;

    // Sessions by client number, for callers that hold no lock (a copy).
    std::map<int32_t, ClientSession*> clients();
    bool HasClient(int32_t client_number);
    const std::map<int32_t, ClientSession*>& connections() const { return connections_; }

private:
    std::map<int32_t, ClientSession*> clients_;
    platform::CriticalSection lock_;
    int32_t client_counter_ = -1;
    // Sessions by connection index; main thread only.
    std::map<int32_t, ClientSession*> connections_;
    // Sessions of closed connections still ending, in the order they closed; main thread only.
    std::deque<ClientSession*> ending_;
};

// The server, or null while none exists.
VelaLinkServer* velalink_server();

// The Open request of a connection without a session (a dispatcher handler).
void Open(int32_t connection_index, ClientSession* session, const uint8_t* message, uint32_t variable_length);

void server_globals_init();
void server_globals_teardown();
void server_start(const EndpointConfig& endpoint);
void server_stop();
bool server_started();
// The path of the aircraft loaded last, qualified.
const char* server_loaded_aircraft_path();

// Closed slots one poll takes (each ends a session and begins the slot's next tenure):
// a storm of connections must not hold a frame; the rest wait for the next turn of the main loop.
constexpr int kClosesPerPoll = 16;
// Nor more than this long (one step of a session's end at least): the budget holds inside one session's
// end too, whose steps left go on at the next poll, before any new close is taken.
constexpr LONGLONG kClosePollBudgetUs = 2000;
void poll_broken_connections(bool scan);

}  // namespace velalink
