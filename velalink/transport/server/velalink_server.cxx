#include "velalink/transport/server/velalink_server.hxx"

#include <cstring>
#include <new>
#include <vector>

#include "appframe/chains.h"
#include "appframe/memory.h"
#include "appframe/paths.h"
#include "platform/code/hot_path.hxx"
#include "platform/threads/main_turn.hxx"
#include "shell/application/application_seams.hxx"
#include "velalink/transport/connections/reply_pool.hxx"
#include "velalink/transport/endpoints/send_threads.hxx"
#include "velalink/transport/server/transport_points.hxx"
#include "velalink/transport/dispatch/dispatcher.hxx"
#include "velalink/services/requests/walk_phases.hxx"
#include "velalink/services/requests/work_clock.hxx"
#include "velalink/services/requests/work_share.hxx"
#include "velalink/services/services.hxx"
#include "velalink/transport/dispatch/send.hxx"
#include "velalink/transport/handover/longest_work.hxx"
#include "velalink/transport/handover/session_queues.hxx"
#include "velalink/transport/handover/transport_window.hxx"
#include "velalink/transport/trace/trace.hxx"

namespace velalink {

// Windows-1252: the two marks are 0xAE.
const char kServerApplicationName[] = "Kestrom\xAE Velatrix\xAE v3";

namespace {

constexpr CHAINID kChainFrame = 1;
constexpr CHAINID kChain4Sec = 4;
constexpr CHAINID kChainDialogFrame = 7;
constexpr CHAINID kChainSimEvents = 16;
constexpr unsigned kEventAircraftLoaded = 44;
constexpr unsigned kEventFlightUnloaded = 55;
constexpr FILETYPE kFileTypeAircraft = 15;

VelaLinkServer* g_server = nullptr;
bool g_started = false;
uint8_t g_poll_counter = 0;
char g_loaded_aircraft[260] = {};

struct OpenRequest {
    RequestHeader header;
    char application_name[256];
    uint32_t reserved;
    uint32_t tag;
    uint32_t major, minor, build_major, build_minor;
};
static_assert(sizeof(OpenRequest) == 296);

struct OpenReply {
    ReplyHeader header;
    char application_name[256];
    uint32_t application_version_major, application_version_minor;
    uint32_t application_build_major, application_build_minor;
    uint32_t interface_version_major, interface_version_minor;
    uint32_t interface_build_major, interface_build_minor;
    uint32_t generation;
    uint32_t reserved;
};
static_assert(sizeof(OpenReply) == kOpenReplySize);

void APPFRAME_CALL on_sim_event(unsigned code, void* data) {
    if (code == kEventAircraftLoaded && data)
        file_path_qualify(g_loaded_aircraft, sizeof(g_loaded_aircraft), static_cast<const char*>(data),
                          kFileTypeAircraft);
    // Nothing a client created outlives the flight.
    if (code == kEventFlightUnloaded) request_services_flight_unloaded();
}

// The close poll as one piece of client work in the frame stats.
void timed_poll(bool scan) {
    TimedWork timed("close");
    poll_broken_connections(scan);
}

void APPFRAME_CALL server_poll_4sec(unsigned, void*) {
    timed_poll(true);
    CommServer_GiveBackMemory();
}
void APPFRAME_CALL server_poll_frame(unsigned, void*) {
    const InPhase polling(PHASE_POLLS);
    timed_poll(false);
    reply_blocks_collect(kReplyBlocksCollectPerPoll);
    send_threads_hand_over_left();
    CommServer_DrainWaiting();
}
// A close wakes the main thread: whatever the host's frame rate, the slot is free again at once.
void server_poll_closed() { timed_poll(false); }
void APPFRAME_CALL server_poll_dialog(unsigned, void*) { timed_poll((g_poll_counter++ & 3) == 0); }

ClientSession* find_client(uint32_t connection_index) {
    return g_server ? g_server->FindClient(static_cast<int32_t>(connection_index)) : nullptr;
}
uint32_t session_protocol_version(const ClientSession* session) { return session->protocol_version(); }

// The time of the requests under way spent in requests dispatched inside them.
LONGLONG g_nested_request_ticks = 0;

// Each request's time on the main thread is charged to its session's share, as its walks are; a request that
// waits (the synchronous block) is charged without the requests it dispatched meanwhile, which are charged
// for themselves.
void dispatch_received(int connection_index, const BYTE* data, DWORD size) {
    const LONGLONG began = work_clock_now();
    NestedTime nested(g_nested_request_ticks);
    dispatch_request(connection_index, data, size);
    const LONGLONG own = nested.own(work_clock_now() - began);
    if (ClientSession* session = find_client(static_cast<uint32_t>(connection_index)))
        work_charge_request(session->client_number(), own);
}
void send_message(int32_t connection_index, void* message, uint32_t size) {
    CommServer_SendToConnection(connection_index, message, size);
}
void send_block(int32_t connection_index, void* block, uint32_t size) {
    CommServer_SendBlockToConnection(connection_index, block, size);
}
int64_t receive_time() { return server_receive_time(); }
APPFRAME_HOT_PATH bool over_share(int32_t connection_index) { return CommServer_OverShare(connection_index); }

// Filled at load so that the application's shut-down stops the server.
const bool g_seam_filled = [] {
    shell::application_seams().server_stop = &server_stop;
    return true;
}();

// Waits, a bounded time, until the writes queued for these connections are out:
// the quit messages of the stop must leave before the endpoints close.
void wait_for_writes(const std::vector<int32_t>& indexes) {
    for (int waits = 0; waits < 100; ++waits) {
        bool pending = send_threads_pending() > 0;  // handed off and not yet queued on their slots
        for (int32_t index : indexes) {
            CommServerConnection* slot = CommServer_FindConnection(index);
            if (!slot || !slot->state_lock_present) continue;
            EnterCriticalSection(&slot->state_lock);
            if (slot->current_state() != CONNECTION_IDLE && (slot->write_in_flight || slot->send_queue.count() > 0))
                pending = true;
            LeaveCriticalSection(&slot->state_lock);
        }
        if (!pending) return;
        Sleep(10);
    }
}

}  // namespace

VelaLinkServer::VelaLinkServer() { chain_insert(kChainSimEvents, on_sim_event); }

VelaLinkServer::~VelaLinkServer() {
    chain_delete(kChainSimEvents, on_sim_event);
    for (ClientSession* session : ending_) delete session;  // the rest of their ends now
    ending_.clear();
    // Each session sends its quit message and leaves the client map itself.
    while (!connections_.empty()) {
        auto first = connections_.begin();
        ClientSession* session = first->second;
        connections_.erase(first);
        delete session;
    }
}

void VelaLinkServer::AddClient(int32_t client_number, ClientSession* session) {
    platform::CriticalSectionLock hold(lock_);
    clients_[client_number] = session;
}

void VelaLinkServer::RemoveClient(int32_t client_number) {
    platform::CriticalSectionLock hold(lock_);
    clients_.erase(client_number);
}

std::map<int32_t, ClientSession*> VelaLinkServer::clients() {
    platform::CriticalSectionLock hold(lock_);
    return clients_;
}

bool VelaLinkServer::HasClient(int32_t client_number) {
    platform::CriticalSectionLock hold(lock_);
    return clients_.count(client_number) != 0;
}

void VelaLinkServer::MapConnection(int32_t connection_index, ClientSession* session) {
    connections_[connection_index] = session;
}

void VelaLinkServer::DestroyClient(int32_t connection_index) {
    auto found = connections_.find(connection_index);
    if (found == connections_.end()) return;
    ClientSession* session = found->second;
    connections_.erase(found);
    delete session;
}

bool VelaLinkServer::BeginEnd(int32_t connection_index) {
    auto found = connections_.find(connection_index);
    if (found == connections_.end()) return false;
    ending_.push_back(found->second);
    connections_.erase(found);
    return true;
}

bool VelaLinkServer::EndNextStep() {
    if (ending_.empty()) return false;
    ClientSession* session = ending_.front();
    if (!session->Ended()) {
        session->EndStep();  // its slot's re-arm is a step of its own, after the last
        return true;
    }
    ending_.pop_front();
    const int32_t index = session->connection_index();
    delete session;  // nothing of it is left to end
    CommServer_Rearm(index);
    return true;
}

ClientSession* VelaLinkServer::FindClient(int32_t connection_index) const {
    auto found = connections_.find(connection_index);
    return found == connections_.end() ? nullptr : found->second;
}

VelaLinkServer* velalink_server() { return g_server; }
bool server_started() { return g_started; }
const char* server_loaded_aircraft_path() { return g_loaded_aircraft; }

void Open(int32_t connection_index, ClientSession*, const uint8_t* message, uint32_t) {
    OpenRequest request;
    std::memcpy(&request, message, sizeof request);
    if (!memchr(request.application_name, 0, sizeof request.application_name) || request.reserved != 0) {
        send_exception(connection_index, EXCEPTION_SIZE_MISMATCH, current_send_id(), 16);
        return;
    }
    if (trace_level <= TRACE_LEVEL_NORMAL)
        trace_print(0, TRACE_CONTINUE, "Open: Version=0x%08X  Name=\"%s\"", request.header.version,
                    request.application_name);
    if (!g_server) return;
    const int32_t client_number = g_server->NextClientNumber();
    auto* session = new (std::nothrow) ClientSession(connection_index, client_number);
    if (!session) return;
    if (!session->CheckClientVersion(request.header.version, request.application_name, request.tag, request.major,
                                     request.minor, request.build_major, request.build_minor)) {
        delete session;  // the client gets exception 5, then the quit message
        return;
    }
    g_server->MapConnection(connection_index, session);
    g_server->AddClient(client_number, session);

    void* block = nullptr;
    if (memory_alloc(MEMORY_POOL_LIBRARY, sizeof(OpenReply), &block, 1) == APPFRAME_OK && block) {
        auto* reply = static_cast<OpenReply*>(block);
        std::memset(reply, 0, sizeof *reply);
        reply->header.id = REPLY_OPEN;
        strncpy(reply->application_name, kServerApplicationName, sizeof reply->application_name - 1);
        reply->application_version_major = 3;
        reply->application_build_major = 3;
        reply->interface_version_major = 3;
        reply->generation = CommServer_GetGeneration(connection_index);
        send_reply(connection_index, reply, sizeof *reply);
    }
    CommServer_MarkOpened(connection_index);
}

void poll_broken_connections(bool scan) {
    send_threads_trace_over_limits();  // what the transport's own threads saw is traced here
    CommServer_TraceRefusedPeers();
    int index = 0;
    DWORD reason = 0, status = 0;
    const LONGLONG started = work_clock_now();
    const LONGLONG budget = kClosePollBudgetUs * platform::performance_counter_frequency() / 1000000;
    // A session that made much takes long to end: the time counts after every step of it, and the next step
    // begins only while one as long as the longest of this poll still fits (a session's first step, which
    // stops all its requests, takes a millisecond where a family's end takes microseconds).
    LONGLONG step_began = started, longest = 0;
    for (int taken = 0, steps = 0;; ++steps) {
        if (steps > 0) {
            const LONGLONG now = work_clock_now();
            if (now - step_began > longest) longest = now - step_began;
            step_began = now;
            if (now - started + longest > budget) {
                // What is left (closes still flagged, steps of an end) waits for the next turn of the main loop.
                CommServer_WakeMainThread();
                break;
            }
        }
        // The ends under way first: a slot is re-armed only once its session is gone.
        if (g_server && g_server->EndNextStep()) continue;
        if (taken == kClosesPerPoll) {
            CommServer_WakeMainThread();
            break;
        }
        if (!CommServer_NextClosed(scan, &index, &reason, &status)) break;
        ++taken;
        if (trace_level <= TRACE_LEVEL_ERROR) {
            const char* text = reason == 4 || reason == 5       ? "Disconnected! (%d, %08X)"
                               : reason == 7 && status == kStatusIoTimeout ? "Message Not Completed! (%d, %08X)"
                               : reason == 7                    ? "Inactive! (%d, %08X)"
                                                                : "I/O Error! (%d, %08X)";
            trace_print(index, 0, text, static_cast<int>(reason), static_cast<unsigned>(status));
        }
        if (!g_server || !g_server->BeginEnd(index)) CommServer_Rearm(index);
    }
}

void server_globals_init() {
    if (!g_server) g_server = new VelaLinkServer();
}

void server_globals_teardown() {
    if (!g_server) return;
    delete g_server;  // the sessions destroyed meanwhile still find the server
    g_server = nullptr;
}

void server_start(const EndpointConfig& endpoint) {
    if (!g_started) {
        g_started = true;
        trace_start();
        static const DispatchSessions sessions{find_client, session_protocol_version, Open};
        static const DispatchTransport transport{send_message, receive_time, over_share, send_block};
        dispatch_sessions_set(&sessions);
        dispatch_transport_set(&transport);
        server_dispatcher_set(dispatch_received);
        request_services_install();
        chain_insert(kChain4Sec, server_poll_4sec);
        chain_insert(kChainFrame, server_poll_frame);
        chain_insert(kChainDialogFrame, server_poll_dialog);
        chain_insert(kChainFrame, server_inproc_pump);
        chain_insert(kChainDialogFrame, server_inproc_pump);
        CommServer_SetClosePoll(server_poll_closed);
        server_globals_init();
    }
    CommServer_Start(endpoint);
}

void server_stop() {
    std::vector<int32_t> indexes;
    if (g_server)
        for (const auto& entry : g_server->connections()) indexes.push_back(entry.first);
    server_globals_teardown();
    request_services_server_stopped();
    wait_for_writes(indexes);
    if (g_started) {
        chain_delete(kChain4Sec, server_poll_4sec);
        chain_delete(kChainFrame, server_poll_frame);
        chain_delete(kChainDialogFrame, server_poll_dialog);
        chain_delete(kChainFrame, server_inproc_pump);
        chain_delete(kChainDialogFrame, server_inproc_pump);
        CommServer_SetClosePoll(nullptr);
        CommServer_Stop();
        server_dispatcher_set(nullptr);
        dispatch_sessions_set(nullptr);
        dispatch_transport_set(nullptr);
    }
    trace_close();
    g_started = false;
}

}  // namespace velalink
