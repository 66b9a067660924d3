// Where the main thread's time per periodic answer goes, in process and without
// sockets: N sessions, each with one definition of M float64 datums of the user
// aircraft asked for every visual frame, served by the real periodic engine (the
// frame chain's walk, the work shares, the walk's datum cache, the sessions'
// reply pools). The transport's send function takes each answer into the
// frame's batch, and a second thread (in the send threads' place) gives every
// block back to its pool after the frame, so that each frame's blocks come back
// from another processor as they do in the host. Per configuration it prints
// the walk's cost per answer and per client-datum, and splits it into steps,
// each timed over the same sessions on its own:
//   counter     one reading of the performance counter (a system call under Wine)
//   clock       one reading of the walks' clock (the shares read it at each walk's end)
//   turn        a walk's share accounting (WorkTurn made and ended, less its two readings of the clock:
//               in the engine the owed work hands its constructor the last walk's)
//   object      finding the object's simulation interface (container by id, its simulation)
//   values      the walk's shared record of the definition's values (found in the cache)
//   block       taking a reply block from the session's pool (given back by the other thread)
//   build       writing the header and the values into the block
//   evaluate    the whole answer as a request builds it (ObjectDataRequest::Evaluate in a walk)
// and what is left: the engine's own (walk less evaluate: the scheduler's step, the owed list, the
// frame's count) and evaluate's own (evaluate less the steps it is made of). The load average is
// printed beside each table.
//
//   walk_steps_bench [frames per measurement, default 200] [only: 512x10,512x100,...]
#include <winsock2.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "appframe/chains.h"
#include "appframe/memory.h"
#include "bench_timing.hxx"
#include "modules/aircraft.h"
#include "modules/utility.h"
#include "platform/threads/chains.hxx"
#include "standins/aircraft/control.h"
#include "standins/vehiclesim/control.h"
#include "velalink/services/datadefs/data_definition.hxx"
#include "velalink/services/requests/datum_cache.hxx"
#include "velalink/services/requests/object_data_request.hxx"
#include "velalink/services/requests/request_registry.hxx"
#include "velalink/services/requests/request_schedulers.hxx"
#include "velalink/services/requests/requests_service.hxx"
#include "velalink/services/requests/walk_phases.hxx"
#include "velalink/services/requests/work_share.hxx"
#include "velalink/transport/connections/reply_pool.hxx"
#include "velalink/transport/dispatch/dispatcher.hxx"
#include "velalink/transport/dispatch/send.hxx"
#include "velalink/transport/server/client_session.hxx"
#include "velalink/transport/server/client_versions.hxx"
#include "velalink/transport/trace/trace.hxx"
#include "velalink/transport/unpack/session_methods.hxx"

namespace {

using namespace velalink;

constexpr uint32_t kVersion = 21;
const char* const kDatums[][2] = {
    {"PLANE ALTITUDE", "feet"},      {"PLANE ALTITUDE", "meters"},   {"PLANE LATITUDE", "degrees"},
    {"PLANE LATITUDE", "radians"},   {"PLANE LONGITUDE", "degrees"}, {"PLANE LONGITUDE", "radians"},
    {"PLANE HEADING DEGREES TRUE", "degrees"}, {"PLANE HEADING DEGREES TRUE", "radians"},
    {"AIRSPEED TRUE", "knots"},      {"AIRSPEED INDICATED", "knots"},
};

// ---- the transport: the frame's batch, given back on another thread --------

struct Sender {
    CRITICAL_SECTION lock;
    HANDLE work = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    HANDLE done = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    std::vector<void*> batch, handed;
    std::atomic<bool> stop{false};
    long long answers = 0, bytes = 0;
    Sender() { InitializeCriticalSection(&lock); }
};
Sender g_sender;

void take_block(int32_t, void* block, uint32_t size) {
    g_sender.batch.push_back(block);
    ++g_sender.answers;
    g_sender.bytes += size;
}
void free_message(int32_t, void* message, uint32_t) { memory_free(&message); }
int64_t no_receive_time() { return 0; }
const DispatchTransport kTransport{free_message, no_receive_time, nullptr, take_block};

DWORD WINAPI give_back(void*) {
    while (WaitForSingleObject(g_sender.work, INFINITE) == WAIT_OBJECT_0 && !g_sender.stop) {
        EnterCriticalSection(&g_sender.lock);
        std::vector<void*> blocks;
        blocks.swap(g_sender.handed);
        LeaveCriticalSection(&g_sender.lock);
        for (void* block : blocks) send_block_release(block);
        SetEvent(g_sender.done);
    }
    return 0;
}

// After a frame: the other thread gives the frame's blocks back (waited for, not timed).
void hand_over() {
    EnterCriticalSection(&g_sender.lock);
    g_sender.handed.swap(g_sender.batch);
    LeaveCriticalSection(&g_sender.lock);
    SetEvent(g_sender.work);
    WaitForSingleObject(g_sender.done, 10000);
}

// ---- sessions, as the dispatcher sees them ---------------------------------

std::map<uint32_t, ClientSession*> g_sessions;
ClientSession* find_session(uint32_t connection) {
    auto found = g_sessions.find(connection);
    return found == g_sessions.end() ? nullptr : found->second;
}
uint32_t version_of(const ClientSession* session) { return session->protocol_version(); }
void no_open(int32_t, ClientSession*, const uint8_t*, uint32_t) {}
const DispatchSessions kSessions{find_session, version_of, no_open};

struct Message {
    std::vector<uint8_t> bytes;
    Message(uint32_t size, uint32_t id) : bytes(size, 0) {
        put(0, size).put(4, kVersion).put(8, id).put(12, 1);
    }
    Message& put(size_t at, uint32_t value) {
        std::memcpy(bytes.data() + at, &value, 4);
        return *this;
    }
    Message& text(size_t at, const char* value) {
        std::memcpy(bytes.data() + at, value, std::strlen(value));
        return *this;
    }
};

void dispatch(int32_t connection, const Message& m) {
    dispatch_request(connection, m.bytes.data(), uint32_t(m.bytes.size()));
}

void open_sessions(int n, int datums, uint32_t flags) {
    for (int i = 0; i < n; ++i) {
        const int32_t connection = 1 + i;
        auto* session = new ClientSession(connection, connection);
        session->CheckClientVersion(kVersion, "walk steps bench", kTagVLX, 3, 0, 0, 0);
        g_sessions[uint32_t(connection)] = session;
        for (int k = 0; k < datums; ++k) {
            const auto* d = kDatums[k % 10];
            Message add(544, 0xF000000C);
            add.put(16, 1).text(20, d[0]).text(276, d[1]).put(532, DATUM_TYPE_FLOAT64).put(540, kNoDatumId);
            dispatch(connection, add);
        }
        Message request(48, 0xF000000E);
        request.put(16, 1).put(20, 1).put(24, 0).put(28, PERIOD_VISUAL_FRAME).put(32, flags);
        dispatch(connection, request);
    }
}

void close_sessions() {
    for (auto& [connection, session] : g_sessions) {
        requests_service_session_ended(session->client_number());
        data_definitions_forget(session->client_number());
        delete session;
    }
    g_sessions.clear();
}

// The simulation's step between frames: every datum changes.
void step(int frame) {
    standin_aircraft_object_set_number(STANDIN_SIMVAR_PLANE_ALTITUDE, UNITS_FEET, 0, 1000.0 + 0.25 * frame);
    standin_aircraft_object_set_number(STANDIN_SIMVAR_PLANE_HEADING, UNITS_DEGREES, 0, 90.0 + 0.01 * frame);
}

// The frame of the lowest tenth: on a busy machine the median frame holds the other programs' time.
double low_frame(std::vector<double>& frames) {
    std::sort(frames.begin(), frames.end());
    return frames[frames.size() / 10];
}

// Nanoseconds per session of one pass of `body(i)` over the sessions, a frame at a time (between frames the
// simulation steps and the other thread gives the blocks back), the frame of the lowest tenth.
template <typename Body>
double per_session(int n, int frames, Body body) {
    std::vector<double> each;
    for (int f = 0; f < frames; ++f) {
        step(f);
        const double start = bench::now_ns();
        for (int i = 0; i < n; ++i) body(i);
        each.push_back((bench::now_ns() - start) / n);
        hand_over();
    }
    return low_frame(each);
}

struct Split {
    double walk, evaluate, counter, clock, turn, object, values, block, build;
    double per_answer_sent;  // the walk's answers per session and frame (1: every one answered)
    double timed_walk;       // the walk with the frame stats' phases timed
    double phase_walk, phase_shares, phase_other;  // their medians per answer
};

Split measure(int n, int datums, uint32_t flags, int frames) {
    open_sessions(n, datums, flags);
    Split s{};
    // The whole walk as the frame chain runs it.
    for (int f = 0; f < 5; ++f) step(f), chain_execute(kChainFrame, 0, nullptr), hand_over();  // warm
    // The frame chain's run per session, the frame of the lowest tenth.
    const auto walks = [&] {
        std::vector<double> each;
        for (int f = 0; f < frames; ++f) {
            step(f);
            const double start = bench::now_ns();
            chain_execute(kChainFrame, 0, nullptr);
            each.push_back((bench::now_ns() - start) / n);
            hand_over();
        }
        return low_frame(each);
    };
    const long long answers_before = g_sender.answers;
    s.walk = walks();
    s.per_answer_sent = double(g_sender.answers - answers_before) / (double(n) * frames);
    // The same walks timed by the frame stats' phases: their split per answer, and what the timing adds.
    walk_phases_enable(true);
    s.timed_walk = walks();
    const WalkPhaseMedians phases = walk_phases_take();
    walk_phases_enable(false);
    s.phase_walk = phases.answer_ns[PHASE_WALK], s.phase_shares = phases.answer_ns[PHASE_SHARES];
    s.phase_other = phases.answer_ns[PHASE_OTHER];

    std::vector<ClientSession*> sessions;
    for (auto& entry : g_sessions) sessions.push_back(entry.second);
    // The requests' answers without the engine: one request of each session's definition, evaluated in a walk.
    std::vector<std::unique_ptr<ObjectDataRequest>> requests;
    for (ClientSession* session : sessions)
        requests.push_back(std::make_unique<ObjectDataRequest>(session, 900, 1, UserContainerIdGet(),
                                                               PERIOD_VISUAL_FRAME, flags, 0, 0, 0,
                                                               REPLY_OBJECT_DATA, 1, 1));
    s.evaluate = [&] {
        std::vector<double> each;
        for (int f = 0; f < frames; ++f) {
            step(f);
            const double start = bench::now_ns();
            {
                const DatumWalk walk;
                for (auto& r : requests) r->Evaluate();
            }
            each.push_back((bench::now_ns() - start) / n);
            hand_over();
        }
            return low_frame(each);
    }();
    requests.clear();

    volatile LONGLONG sink = 0;
    s.counter = per_session(n, frames, [&](int) {
        LARGE_INTEGER now;
        QueryPerformanceCounter(&now);
        sink = sink + now.QuadPart;
    });
    s.clock = per_session(n, frames, [&](int) { sink = sink + work_clock_now(); });
    s.turn = [&] {
        std::vector<double> each;
        for (int f = 0; f < frames; ++f) {
            const double start = bench::now_ns();
            {
                const WorkInFrame frame;
                for (ClientSession* session : sessions) {
                    const WorkTurn turn(session->client_number(), "bench walk");
                    sink = sink + turn.started();
                }
            }
            // Less the two clock readings, counted in `clock`.
            each.push_back((bench::now_ns() - start) / n - 2 * s.clock);
        }
            return low_frame(each);
    }();
    const OBJID user = UserContainerIdGet();
    ISimObject* object = nullptr;
    s.object = per_session(n, frames, [&](int) {
        IAircraftContainer* container = ContainerByIdGet(user);
        object = container ? container->GetSimObject() : nullptr;
    });
    std::vector<DataDefinition*> definitions;
    for (ClientSession* session : sessions) definitions.push_back(data_definition_find(session->client_number(), 1));
    s.values = [&] {
        std::vector<double> each;
        for (int f = 0; f < frames; ++f) {
            step(f);
            const DatumWalk walk;
            definition_values(sessions[0], object, *definitions[0]);  // the walk's one read of the values
            const double start = bench::now_ns();
            for (int i = 0; i < n; ++i) sink = sink + *definition_values(sessions[size_t(i)], object,
                                                                         *definitions[size_t(i)]);
            each.push_back((bench::now_ns() - start) / n);
        }
            return low_frame(each);
    }();
    const uint32_t size = kObjectDataHeaderSize + 8 * uint32_t(datums);
    std::vector<ReplyPool*> pools;
    for (ClientSession* session : sessions) pools.push_back(client_requests(session).pool());
    std::vector<void*> taken(size_t(n), nullptr);
    std::vector<uint8_t> values(8 * size_t(datums), 7);
    s.block = per_session(n, frames, [&](int i) {
        taken[size_t(i)] = reply_block_take(pools[size_t(i)], size);
        g_sender.batch.push_back(taken[size_t(i)]);
    });
    s.build = per_session(n, frames, [&](int i) {
        void* block = reply_block_take(pools[size_t(i)], size);
        g_sender.batch.push_back(block);
        ObjectDataHeader header{};
        header.header.id = REPLY_OBJECT_DATA;
        header.request_id = 1;
        header.datum_count = uint32_t(datums);
        std::memcpy(block, &header, sizeof header);
        std::memcpy(static_cast<uint8_t*>(block) + kObjectDataHeaderSize, values.data(), values.size());
    }) - s.block;
    close_sessions();
    hand_over();
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    setvbuf(stdout, nullptr, _IONBF, 0);
    const int frames = argc > 1 ? std::max(10, std::atoi(argv[1])) : 200;
    const std::vector<std::pair<int, int>> configs = bench::client_configs(
        argc > 2 ? argv[2] : nullptr, {{64, 10}, {512, 10}, {1024, 10}, {64, 100}, {512, 100}, {1024, 100}});
    platform::chain_system_init();
    trace_level = TRACE_LEVEL_OFF;
    dispatch_transport_set(&kTransport);
    dispatch_sessions_set(&kSessions);
    SessionMethods methods;
    requests_service_fill(methods);
    data_definitions_fill(methods);
    session_methods_set(&methods);
    standin_aircraft_object_reset();
    const HANDLE thread = CreateThread(nullptr, 0, give_back, nullptr, 0, nullptr);

    std::printf("walk steps: the main thread's time per periodic answer, in process (%d frames a measurement, the\n"
                "frame of the lowest tenth; ns per session and frame)\n", frames);
    for (uint32_t flags : {0u, uint32_t(DATA_REQUEST_FLAG_CHANGED)}) {
        std::printf("\n%s; load average %s\n", flags ? "changed-only" : "every frame", bench::load_average().c_str());
        std::printf("%7s %6s %8s %9s %8s | %7s %6s %6s %6s %6s %6s %6s | %7s %8s | %6s %6s %6s %6s\n", "clients",
                    "datums", "walk", "ns/cl-dat", "evaluate", "counter", "clock", "turn", "object", "values", "block",
                    "build", "engine", "eval own", "timed", "p.walk", "shares", "other");
        double clock = 0, counter = 0;
        for (auto [clients, datums] : configs) {
            const Split s = measure(clients, datums, flags, frames);
            clock += s.clock, counter += s.counter;
            const double engine = s.walk - s.evaluate;
            const double own = s.evaluate - s.object - s.values - s.block - s.build;
            std::printf("%7d %6d %8.0f %9.1f %8.0f | %7.0f %6.0f %6.0f %6.0f %6.0f %6.0f %6.0f | %7.0f %8.0f | %6.0f %6.0f "
                        "%6.0f %6.0f%s\n",
                        clients, datums, s.walk, s.walk / datums, s.evaluate, s.counter, s.clock, s.turn, s.object,
                        s.values, s.block, s.build, engine, own, s.timed_walk, s.phase_walk, s.phase_shares,
                        s.phase_other,
                        s.per_answer_sent < 0.999 ? "  (the shares cut walks)" : "");
        }
        std::printf("the walks' clock: %.2fx a reading of the performance counter\n", counter > 0 ? clock / counter : 0);
    }
    std::printf("\n(walk: the frame chain's run per session; engine: walk less evaluate, holding clock and turn;\n"
                " eval own: evaluate less object, values, block and build; timed: the walk again with the frame\n"
                " stats' phases timed, and their medians per answer: p.walk the walks' own work, shares the shares'\n"
                " run of them, other the frame chain's rest)\n");
    g_sender.stop = true;
    SetEvent(g_sender.work);
    WaitForSingleObject(thread, 10000);
    dispatch_transport_set(nullptr);
    dispatch_sessions_set(nullptr);
    session_methods_set(nullptr);
    platform::chain_system_shutdown();
    return 0;
}
