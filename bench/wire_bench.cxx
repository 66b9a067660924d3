// VelaLink at the wire against the platform's bare echo, in the same run under
// the same Wine: Test ping-pong with 1 and 8 clients and 64 requests in flight
// with one client, over TCP and the named pipe; msg/s, p50, p99 and the ratio
// of the server's msg/s to the bare echo's. The bare echo is this program run
// again as a child (--echo): one thread per connection, blocking calls, each
// read's bytes sent back with one write. The server is host.exe -SERVE, its
// IPv4 endpoint with DisableNagle set. For ping-pong over each channel it also
// shows where a request's time goes, from the receive and answer times the
// server writes into the Test echo (the performance counter is one clock for
// every process here). For 64 in flight a second bare echo writes each message
// back with a write of its own, as a server that answers message by message does.
// A third bare echo answers on a second thread: the reading thread hands each
// read's bytes over with a posted thread message, and the second thread, waiting
// for its messages, writes them back. That is the floor under Wine for any server
// that reads on one thread and answers on another woken by a window message, as
// VelaLink's main thread is. Its hops are shown beside the server's: given a
// message of kStampedSize bytes or more, its reading thread writes the counter
// after the read into the bytes at 32 and its writing thread the counter before
// the write at 40, where the server's Test echo has its receive and answer
// times (its row's ping-pong sends such a message; its cost is the 20-byte
// Test's, a call each way).
//
//   wire_bench [seconds per measurement, default 1.5] [rounds, default 3] [only: e.g. "pipe ping-pong, 8"]
//   WIRE_BENCH_SLICE=<seconds>: the turn of the 1-client rows taken in turns (default 0.1)
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_timing.hxx"
#include "clients/wire/host_process.hxx"
#include "clients/wire/wire_connection.hxx"

namespace {

constexpr char kEchoPipe[] = "\\\\.\\pipe\\appframe wire bench echo";
// A message this long carries the second-thread echo's time stamps (see above).
constexpr size_t kStampedSize = 48;

LONGLONG counter_now() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

// Writes the counter into one message of a read at `offset`, when it is one stamped message.
void stamp(char* data, int size, size_t offset) {
    uint32_t size_word = 0;
    if (size < static_cast<int>(kStampedSize)) return;
    std::memcpy(&size_word, data, 4);
    if (size_word != static_cast<uint32_t>(size)) return;
    const LONGLONG now = counter_now();
    std::memcpy(data + offset, &now, 8);
}

// ---- the bare echo (child process) -----------------------------------------

enum EchoMode { ECHO_WHOLE = 0, ECHO_PER_MESSAGE = 1, ECHO_HANDED_OVER = 2 };
constexpr int kEchoModes = 3;

// The second thread of a handed-over echo: writes what each posted message carries.
struct HandOver {
    HANDLE ready;
    std::function<bool(const char*, int)> write;
};

DWORD WINAPI handed_over_writer(void* context) {
    auto* hand_over = static_cast<HandOver*>(context);
    MSG message;
    PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE);  // the thread's queue exists from here
    SetEvent(hand_over->ready);
    bool writing = true;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        char* data = reinterpret_cast<char*>(message.lParam);
        stamp(data, static_cast<int>(message.wParam), 40);
        if (writing) writing = hand_over->write(data, static_cast<int>(message.wParam));
        delete[] data;
    }
    return 0;
}

template <typename Read, typename Write>
void echo_handed_over(Read read, Write write) {
    HandOver hand_over{CreateEventA(nullptr, TRUE, FALSE, nullptr), write};
    DWORD writer_id = 0;
    const HANDLE writer = CreateThread(nullptr, 0, handed_over_writer, &hand_over, 0, &writer_id);
    WaitForSingleObject(hand_over.ready, INFINITE);
    for (;;) {
        char* buffer = new char[65536];
        const int got = read(buffer, 65536);
        if (got > 0) stamp(buffer, got, 32);
        if (got <= 0 || !PostThreadMessageA(writer_id, WM_APP, static_cast<WPARAM>(got), reinterpret_cast<LPARAM>(buffer))) {
            delete[] buffer;
            break;
        }
    }
    PostThreadMessageA(writer_id, WM_QUIT, 0, 0);
    WaitForSingleObject(writer, INFINITE);
    CloseHandle(writer);
    CloseHandle(hand_over.ready);
}

// Echoes what it reads: all of one read with one write, or (per message) each
// whole message cut out by its size word with a write of its own, or (handed
// over) all of one read written by a second thread.
template <typename Read, typename Write>
void echo(EchoMode mode, Read read, Write write) {
    if (mode == ECHO_HANDED_OVER) return echo_handed_over(read, write);
    const bool per_message = mode == ECHO_PER_MESSAGE;
    static thread_local char buffer[65536];
    size_t held = 0;
    for (;;) {
        const int got = read(buffer + held, sizeof buffer - held);
        if (got <= 0) return;
        if (!per_message) {
            if (!write(buffer, got)) return;
            continue;
        }
        held += static_cast<size_t>(got);
        size_t at = 0;
        for (;;) {
            uint32_t size = 0;
            if (held - at < 4) break;
            std::memcpy(&size, buffer + at, 4);
            if (size < 4 || size > sizeof buffer) return;
            if (held - at < size) break;
            if (!write(buffer + at, static_cast<int>(size))) return;
            at += size;
        }
        std::memmove(buffer, buffer + at, held - at);
        held -= at;
    }
}

struct EchoStart {
    EchoMode mode;
    SOCKET socket;
    HANDLE pipe;
};

DWORD WINAPI echo_socket(void* context) {
    const EchoStart start = *static_cast<EchoStart*>(context);
    delete static_cast<EchoStart*>(context);
    BOOL on = TRUE;
    setsockopt(start.socket, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
    echo(start.mode, [&](char* at, size_t room) { return recv(start.socket, at, static_cast<int>(room), 0); },
         [&](const char* at, int size) { return send(start.socket, at, size, 0) == size; });
    closesocket(start.socket);
    return 0;
}

DWORD WINAPI echo_pipe(void* context) {
    const EchoStart start = *static_cast<EchoStart*>(context);
    delete static_cast<EchoStart*>(context);
    echo(start.mode,
         [&](char* at, size_t room) {
             DWORD got = 0;
             return ReadFile(start.pipe, at, static_cast<DWORD>(room), &got, nullptr) ? static_cast<int>(got) : -1;
         },
         [&](const char* at, int size) {
             DWORD sent = 0;
             return WriteFile(start.pipe, at, static_cast<DWORD>(size), &sent, nullptr) && sent == DWORD(size);
         });
    DisconnectNamedPipe(start.pipe);
    CloseHandle(start.pipe);
    return 0;
}

std::string echo_pipe_name(EchoMode mode) {
    return std::string(kEchoPipe) + (mode == ECHO_PER_MESSAGE ? " per message" : mode == ECHO_HANDED_OVER ? " handed over" : "");
}

DWORD WINAPI accept_pipes(void* context) {
    const EchoMode mode = static_cast<EchoStart*>(context)->mode;
    const std::string name = echo_pipe_name(mode);
    for (;;) {
        const HANDLE pipe = CreateNamedPipeA(name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT,
                                             PIPE_UNLIMITED_INSTANCES, 65536, 65536, 5000, nullptr);
        if (pipe == INVALID_HANDLE_VALUE) return 1;
        if (!ConnectNamedPipe(pipe, nullptr) && GetLastError() != ERROR_PIPE_CONNECTED) {
            CloseHandle(pipe);
            continue;
        }
        CloseHandle(CreateThread(nullptr, 0, echo_pipe, new EchoStart{mode, INVALID_SOCKET, pipe}, 0,
                                 nullptr));
    }
}

SOCKET listen_loopback(unsigned* port) {
    const SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener, 64) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return INVALID_SOCKET;
    *port = ntohs(address.sin_port);
    return listener;
}

DWORD WINAPI accept_sockets(void* context) {
    const EchoStart start = *static_cast<EchoStart*>(context);
    for (;;) {
        const SOCKET s = accept(start.socket, nullptr, nullptr);
        if (s == INVALID_SOCKET) return 1;
        CloseHandle(CreateThread(nullptr, 0, echo_socket, new EchoStart{start.mode, s, nullptr}, 0, nullptr));
    }
}

int run_echo() {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    unsigned ports[kEchoModes] = {};
    static EchoStart starts[kEchoModes];
    for (int mode = 0; mode < kEchoModes; ++mode) {
        starts[mode] = EchoStart{static_cast<EchoMode>(mode), listen_loopback(&ports[mode]), nullptr};
        if (starts[mode].socket == INVALID_SOCKET) return 1;
    }
    for (EchoStart& start : starts) {
        CloseHandle(CreateThread(nullptr, 0, accept_pipes, &start, 0, nullptr));
        CloseHandle(CreateThread(nullptr, 0, accept_sockets, &start, 0, nullptr));
    }
    std::printf("echo ports %u %u %u\n", ports[0], ports[1], ports[2]);
    std::fflush(stdout);
    Sleep(INFINITE);
    return 1;
}

// Starts the echo child; its TCP ports by mode (0 on failure).
bool start_echo(PROCESS_INFORMATION* child, unsigned* ports) {
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE read_end = nullptr, write_end = nullptr;
    if (!CreatePipe(&read_end, &write_end, &inherit, 0)) return false;
    SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
    std::string command = std::string("\"") + self + "\" --echo";
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = si.hStdError = write_end;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    const BOOL created = CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, child);
    CloseHandle(write_end);
    if (!created) return false;
    std::string line;
    char c;
    DWORD got;
    while (ReadFile(read_end, &c, 1, &got, nullptr) && got == 1 && c != '\n') line += c;
    CloseHandle(read_end);
    return std::sscanf(line.c_str(), "echo ports %u %u %u", &ports[0], &ports[1], &ports[2]) == kEchoModes;
}

// ---- the clients -----------------------------------------------------------

using Connect = std::function<std::unique_ptr<vlwire::Connection>()>;

struct Figures {
    double per_second = 0, p50_us = 0, p99_us = 0;
};

double percentile(std::vector<double>& values, double p) {
    if (values.empty()) return 0;
    const size_t at = std::min(values.size() - 1, static_cast<size_t>(p * static_cast<double>(values.size())));
    std::nth_element(values.begin(), values.begin() + static_cast<long>(at), values.end());
    return values[at];
}

// Where a request's time goes, from the server's receive and answer times in the Test echo (microseconds).
struct Split {
    std::vector<double> to_server, in_server, to_client;
    std::vector<double> sent;  // when each was sent (us on the counter), for the trace
};

struct Client {
    std::unique_ptr<vlwire::Connection> connection;
    uint32_t send_id = 0;
};

// A connection ready for Tests: the server's needs its Open answered first.
bool prepare(Client& client, const Connect& connect, bool server) {
    client.connection = connect();
    if (!client.connection) return false;
    if (!server) return true;
    auto reply = vlwire::exchange(*client.connection, vlwire::open_request(++client.send_id, "wire bench"), 10000);
    return reply && reply->id() == vlwire::kReplyOpen;
}

double qpc_us() { return bench::now_ns() / 1000.0; }

// The machine's processor time (Linux's "cpu" line, through Wine's Z: drive): stolen and all of it.
struct CpuTimes {
    double steal = 0, total = 0;
};

CpuTimes cpu_times() {
    CpuTimes times;
    if (FILE* f = std::fopen("Z:\\proc\\stat", "r")) {
        double field[8] = {};
        if (std::fscanf(f, "cpu %lf %lf %lf %lf %lf %lf %lf %lf", &field[0], &field[1], &field[2], &field[3],
                        &field[4], &field[5], &field[6], &field[7]) == 8) {
            times.steal = field[7];
            for (double v : field) times.total += v;
        }
        std::fclose(f);
    }
    return times;
}

double steal_percent(const CpuTimes& before, const CpuTimes& after) {
    const double total = after.total - before.total;
    return total > 0 ? 100 * (after.steal - before.steal) / total : 0;
}

struct PingPongWork {
    Client* client;
    std::vector<double>* latency;
    volatile LONG* total;
    double end, counts_per_us;
    Split* split;
    bool stamped = false;  // the second-thread echo's: a stamped message, its stamps in the split
};

DWORD WINAPI ping_pong_client(void* context) {
    auto* w = static_cast<PingPongWork*>(context);
    vlwire::Bytes request = vlwire::test_request(1, 1);
    if (w->stamped) {
        request.resize(kStampedSize, 0);
        const uint32_t size = kStampedSize;
        std::memcpy(request.data(), &size, 4);
    }
    while (qpc_us() < w->end) {
        LARGE_INTEGER sent, back;
        QueryPerformanceCounter(&sent);
        if (!w->client->connection->write(request)) return 1;
        auto reply = w->client->connection->read(10000);
        QueryPerformanceCounter(&back);
        if (!reply) return 1;
        w->latency->push_back(static_cast<double>(back.QuadPart - sent.QuadPart) / w->counts_per_us);
        InterlockedIncrement(w->total);
        if (w->split && (w->stamped || reply->id() == vlwire::kReplyTestEcho)) {
            const double received = static_cast<double>(reply->u64(32)), answered = static_cast<double>(reply->u64(40));
            w->split->sent.push_back(static_cast<double>(sent.QuadPart) / w->counts_per_us);
            w->split->to_server.push_back((received - static_cast<double>(sent.QuadPart)) / w->counts_per_us);
            w->split->in_server.push_back((answered - received) / w->counts_per_us);
            w->split->to_client.push_back((static_cast<double>(back.QuadPart) - answered) / w->counts_per_us);
        }
    }
    return 0;
}

Figures ping_pong(const Connect& connect, bool server, int clients, double seconds, Split* split) {
    std::vector<Client> all(static_cast<size_t>(clients));
    for (Client& c : all)
        if (!prepare(c, connect, server)) return {};
    std::vector<std::vector<double>> latencies(all.size());
    volatile LONG total = 0;
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    const double counts_per_us = static_cast<double>(frequency.QuadPart) / 1e6;
    const double start = qpc_us(), end = start + seconds * 1e6;
    std::vector<HANDLE> threads;
    std::vector<PingPongWork> work;
    for (size_t i = 0; i < all.size(); ++i)
        work.push_back({&all[i], &latencies[i], &total, end, counts_per_us, i == 0 ? split : nullptr, !server && split});
    for (PingPongWork& w : work) threads.push_back(CreateThread(nullptr, 0, ping_pong_client, &w, 0, nullptr));
    WaitForMultipleObjects(static_cast<DWORD>(threads.size()), threads.data(), TRUE, INFINITE);
    for (HANDLE t : threads) CloseHandle(t);
    const double took = (qpc_us() - start) / 1e6;
    std::vector<double> every;
    for (auto& l : latencies) every.insert(every.end(), l.begin(), l.end());
    Figures f;
    f.per_second = static_cast<double>(total) / took;
    f.p50_us = percentile(every, 0.50);
    f.p99_us = percentile(every, 0.99);
    return f;
}

// One client of the second-thread echo and one of the server, both kept connected, measured in turns of
// `slice` seconds (each going first in turn) over `seconds` each: both meet the same machine, where a
// measurement of each in a row of its own meets whatever the machine did meanwhile. Msg/s of each, and each
// pair of neighbouring turns' ratio (the server's msg/s over the echo's): a swing of the machine between
// pairs leaves those ratios, one that lasts less than a turn stays in one pair only.
struct Alternated {
    double handed = 0, server = 0;
    std::vector<double> pair_ratios;
    std::vector<bool> server_first;  // each pair's order
};

Alternated alternating(const Connect& handed, const Connect& server, double seconds, double slice) {
    Client h, v;
    if (!prepare(h, handed, false) || !prepare(v, server, true)) return {};
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    const double counts_per_us = static_cast<double>(frequency.QuadPart) / 1e6;
    std::vector<double> latency[2];
    volatile LONG total[2] = {0, 0};
    double spent_us[2] = {0, 0};
    Alternated result;
    const int slices = std::max(1, static_cast<int>(seconds / slice));
    for (int i = 0; i < slices; ++i) {
        double rate[2] = {0, 0};
        for (int turn = 0; turn < 2; ++turn) {
            const int which = (turn + i) % 2;  // 0: the echo, 1: the server
            const double began = qpc_us();
            const LONG before = total[which];
            PingPongWork w{which ? &v : &h, &latency[which], &total[which], began + slice * 1e6, counts_per_us, nullptr};
            if (ping_pong_client(&w) != 0) return {};
            const double took = qpc_us() - began;
            spent_us[which] += took;
            rate[which] = (total[which] - before) / took;
        }
        if (rate[0] > 0) result.pair_ratios.push_back(rate[1] / rate[0]), result.server_first.push_back(i % 2 != 0);
    }
    result.handed = total[0] / (spent_us[0] / 1e6);
    result.server = total[1] / (spent_us[1] / 1e6);
    return result;
}

// One client keeps `depth` requests in flight: each batch of replies read is answered
// by as many new requests in one write.
Figures in_flight(const Connect& connect, bool server, int depth, double seconds, Split* split) {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    const double counts_per_us = static_cast<double>(frequency.QuadPart) / 1e6;
    Client client;
    if (!prepare(client, connect, server)) return {};
    const vlwire::Bytes one = vlwire::test_request(1, 1);
    auto batch = [&](int count) {
        vlwire::Bytes bytes;
        for (int i = 0; i < count; ++i) bytes.insert(bytes.end(), one.begin(), one.end());
        return bytes;
    };
    std::vector<double> sent_at, latency;
    size_t next_reply = 0;
    const double start = qpc_us(), end = start + seconds * 1e6;
    for (int i = 0; i < depth; ++i) sent_at.push_back(start);
    if (!client.connection->write(batch(depth))) return {};
    unsigned answered = 0;
    while (qpc_us() < end) {
        auto reply = client.connection->read(10000);
        if (!reply) return {};
        int count = 0;
        do {
            const double now = qpc_us();
            const double sent = sent_at[next_reply++];
            latency.push_back(now - sent);
            if (split && reply->id() == vlwire::kReplyTestEcho) {
                const double received = static_cast<double>(reply->u64(32)) / counts_per_us;
                const double answered = static_cast<double>(reply->u64(40)) / counts_per_us;
                split->sent.push_back(sent);
                split->to_server.push_back(received - sent);
                split->in_server.push_back(answered - received);
                split->to_client.push_back(now - answered);
            }
            ++count;
        } while ((reply = client.connection->read(0)));
        answered += static_cast<unsigned>(count);
        const double now = qpc_us();
        for (int i = 0; i < count; ++i) sent_at.push_back(now);
        if (!client.connection->write(batch(count))) return {};
    }
    const double took = (qpc_us() - start) / 1e6;
    Figures f;
    f.per_second = answered / took;
    f.p50_us = percentile(latency, 0.50);
    f.p99_us = percentile(latency, 0.99);
    return f;
}

// The rounds' legs together.
Split joined(const std::vector<Split>& rounds) {
    Split all;
    for (const Split& r : rounds) {
        all.to_server.insert(all.to_server.end(), r.to_server.begin(), r.to_server.end());
        all.in_server.insert(all.in_server.end(), r.in_server.begin(), r.in_server.end());
        all.to_client.insert(all.to_client.end(), r.to_client.begin(), r.to_client.end());
    }
    return all;
}

// The legs' p50, p90 and p99, each under its name.
void print_legs(const char* channel, const char* scenario, const char* title, Split& legs,
                const std::array<const char*, 3>& names) {
    if (legs.in_server.empty()) return;
    for (const double p : {0.5, 0.9, 0.99})
        std::printf("wire: %-4s %-22s %s (p%.0f): %s %.0f us, %s %.0f us, %s %.0f us\n", channel, scenario, title,
                    p * 100, names[0], percentile(legs.to_server, p), names[1], percentile(legs.in_server, p),
                    names[2], percentile(legs.to_client, p));
}

Figures median(std::vector<Figures> runs) {
    auto middle = [&](double Figures::*field) {
        std::vector<double> values;
        for (const Figures& f : runs) values.push_back(f.*field);
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    return {middle(&Figures::per_second), middle(&Figures::p50_us), middle(&Figures::p99_us)};
}

// What VelaLink must reach of the echo answered by a second thread, in the same run.
constexpr double kHandedTarget = 0.95;
// Below this many pairs even their whole range holds the median less than 95% of the time (1 - 2^(1-n)).
constexpr size_t kFewestPairs = 6;

// The IPv4 endpoint the benchmark measures answers without waiting for acknowledgements.
const char kEndpointList[] =
    "<?xml version=\"1.0\"?>\n<Document><Endpoint><Protocol>IPv4</Protocol><Scope>local</Scope>"
    "<Port>0</Port><DisableNagle>true</DisableNagle></Endpoint></Document>\n";

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--echo") return run_echo();
    setvbuf(stdout, nullptr, _IONBF, 0);
    const double seconds = argc > 1 ? std::atof(argv[1]) : 1.5;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    // Only the measurements whose "channel scenario" name holds this text (all without it).
    const std::string only = argc > 3 ? argv[3] : "";
    // The length of a turn in the 1-client rows taken in turns.
    const char* slice_text = std::getenv("WIRE_BENCH_SLICE");
    const double slice = slice_text && std::atof(slice_text) > 0 ? std::atof(slice_text) : 0.1;

    PROCESS_INFORMATION echo{};
    unsigned echo_ports[kEchoModes] = {};
    if (!start_echo(&echo, echo_ports)) return std::printf("wire: the bare echo did not start\n"), 1;
    vlwire::HostProcess host;
    host.add_settings_file("VelaLink.xml", kEndpointList);
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string folder = self;
    folder.resize(folder.rfind('\\') + 1);
    const char* host_arguments = std::getenv("WIRE_BENCH_HOST_ARGS");
    if (!host.start(folder + "host.exe", host_arguments ? host_arguments : "") || !host.wait_ready(180000))
        return std::printf("wire: the host did not start: %s\n", host.error().c_str()), 1;
    const unsigned port = host.port_v4();
    std::printf("wire: bare echo at port %u, VelaLink at port %u; %.1f s per measurement, median of %d rounds; "
                "load average %s\n", echo_ports[ECHO_WHOLE], port, seconds, rounds, bench::load_average().c_str());

    struct Channel {
        const char* name;
        Connect bare, bare_each, bare_handed, server;
    };
    const Channel channels[] = {
        {"TCP", [&] { return vlwire::connect_tcp(AF_INET, echo_ports[ECHO_WHOLE]); },
         [&] { return vlwire::connect_tcp(AF_INET, echo_ports[ECHO_PER_MESSAGE]); },
         [&] { return vlwire::connect_tcp(AF_INET, echo_ports[ECHO_HANDED_OVER]); },
         [&] { return vlwire::connect_tcp(AF_INET, port); }},
        {"pipe", [] { return vlwire::connect_pipe(echo_pipe_name(ECHO_WHOLE)); },
         [] { return vlwire::connect_pipe(echo_pipe_name(ECHO_PER_MESSAGE)); },
         [] { return vlwire::connect_pipe(echo_pipe_name(ECHO_HANDED_OVER)); },
         [] { return vlwire::connect_pipe(vlwire::kDefaultPipe); }},
    };
    struct Scenario {
        const char* name;
        std::function<Figures(const Connect&, bool, Split*)> run;
    };
    const Scenario scenarios[] = {
        {"ping-pong, 1 client", [&](const Connect& c, bool s, Split* split) { return ping_pong(c, s, 1, seconds, split); }},
        {"ping-pong, 8 clients", [&](const Connect& c, bool s, Split*) { return ping_pong(c, s, 8, seconds, nullptr); }},
        {"64 in flight, 1 client", [&](const Connect& c, bool s, Split* split) { return in_flight(c, s, 64, seconds, split); }},
    };
    for (const Channel& channel : channels) {
        for (const Scenario& scenario : scenarios) {
            if (!only.empty() && (std::string(channel.name) + " " + scenario.name).find(only) == std::string::npos)
                continue;
            const bool pipelined = scenario.name[0] == '6';
            std::vector<Figures> bare, each, handed, server;
            std::vector<Split> round_splits(static_cast<size_t>(rounds)), echo_splits(static_cast<size_t>(rounds));
            std::vector<std::string> round_loads;
            for (int round = 0; round < rounds; ++round) {  // interleaved
                round_loads.push_back(bench::load_average());
                bare.push_back(scenario.run(channel.bare, false, nullptr));
                if (pipelined) each.push_back(scenario.run(channel.bare_each, false, nullptr));
                handed.push_back(scenario.run(channel.bare_handed, false, &echo_splits[static_cast<size_t>(round)]));
                server.push_back(scenario.run(channel.server, true, &round_splits[static_cast<size_t>(round)]));
            }
            Split split = joined(round_splits), echo_split = joined(echo_splits);
            const Figures b = median(bare), v = median(server);
            std::printf("wire: %-4s %-22s bare echo %8.0f msg/s p50 %6.0f us p99 %6.0f us | VelaLink %8.0f msg/s "
                        "p50 %6.0f us p99 %6.0f us | ratio %.2fx, p99 ratio %.2fx\n",
                        channel.name, scenario.name, b.per_second, b.p50_us, b.p99_us, v.per_second, v.p50_us,
                        v.p99_us, b.per_second > 0 ? v.per_second / b.per_second : 0.0,
                        b.p99_us > 0 ? v.p99_us / b.p99_us : 0.0);
            const Figures h = median(handed);
            const double to_handed = h.per_second > 0 ? v.per_second / h.per_second : 0.0;
            std::printf("wire: %-4s %-22s bare echo answered by a second thread (posted message) %8.0f msg/s p50 %6.0f us"
                        " p99 %6.0f us | ratio %.2fx (target %.2fx: %s)\n",
                        channel.name, scenario.name, h.per_second, h.p50_us, h.p99_us, to_handed, kHandedTarget,
                        to_handed >= kHandedTarget ? "met" : "NOT met");
            // Each round's own ratio (its VelaLink run against its second-thread echo): how far the load swings it.
            std::string each_round;
            double lowest = 0, highest = 0;
            for (size_t r = 0; r < server.size(); ++r) {
                const double ratio = handed[r].per_second > 0 ? server[r].per_second / handed[r].per_second : 0.0;
                lowest = r == 0 || ratio < lowest ? ratio : lowest;
                highest = r == 0 || ratio > highest ? ratio : highest;
                char text[16];
                std::snprintf(text, sizeof text, "%s%.2f", r ? " " : "", ratio);
                each_round += text;
            }
            std::printf("wire: %-4s %-22s against the second-thread echo round by round: %s (%.2fx to %.2fx)\n",
                        channel.name, scenario.name, each_round.c_str(), lowest, highest);
            if (std::string(scenario.name) == "ping-pong, 1 client") {
                // The same pair again, taking turns every `slice` seconds: a swing the load made between the
                // rows above leaves this ratio; one the server makes stays in it. Each round's steal beside it:
                // the machine's own swing.
                std::string each_alternated;
                std::vector<double> ratios, pairs, by_order[2];
                for (int round = 0; round < rounds; ++round) {
                    const CpuTimes before = cpu_times();
                    const Alternated a = alternating(channel.bare_handed, channel.server, seconds, slice);
                    const double ratio = a.handed > 0 ? a.server / a.handed : 0.0;
                    ratios.push_back(ratio);
                    pairs.insert(pairs.end(), a.pair_ratios.begin(), a.pair_ratios.end());
                    for (size_t i = 0; i < a.pair_ratios.size(); ++i) by_order[a.server_first[i]].push_back(a.pair_ratios[i]);
                    char text[64];
                    std::snprintf(text, sizeof text, "%s%.2f (%.0f/%.0f, steal %.0f%%)", round ? " " : "", ratio,
                                  a.server, a.handed, steal_percent(before, cpu_times()));
                    each_alternated += text;
                }
                std::sort(ratios.begin(), ratios.end());
                std::printf("wire: %-4s %-22s against the second-thread echo taking turns every %.2g s: median %.2fx "
                            "(target %.2fx: %s); round by round (VelaLink/echo msg/s): %s\n",
                            channel.name, scenario.name, slice, ratios[ratios.size() / 2], kHandedTarget,
                            ratios[ratios.size() / 2] >= kHandedTarget ? "met" : "NOT met", each_alternated.c_str());
                if (!pairs.empty()) {
                    // The median of every pair, with the ranks that hold the true median 95% of the time
                    // (n/2 -+ 0.98 sqrt(n)): the verdict is only told where the interval is on one side.
                    std::sort(pairs.begin(), pairs.end());
                    const double n = static_cast<double>(pairs.size()), half = 0.98 * std::sqrt(n);
                    const auto rank = [&](double at) {
                        return pairs[static_cast<size_t>(std::clamp(at, 0.0, n - 1))];
                    };
                    const double low = rank(std::floor(n / 2 - half)), high = rank(std::ceil(n / 2 + half) - 1);
                    const double middle = rank(n / 2);
                    std::printf("wire: %-4s %-22s the %zu pairs of neighbouring turns: ratio p10 %.2fx, p25 %.2fx, "
                                "median %.2fx (95%% interval %.2fx to %.2fx; target %.2fx: %s), p75 %.2fx, p90 %.2fx\n",
                                channel.name, scenario.name, pairs.size(), rank(n * 0.10), rank(n * 0.25), middle, low,
                                high, kHandedTarget,
                                pairs.size() < kFewestPairs ? "too few pairs to tell"
                                : low >= kHandedTarget      ? "met"
                                : high < kHandedTarget      ? "NOT met"
                                                            : "not told apart from it",
                                rank(n * 0.75), rank(n * 0.90));
                    // An order effect (the second of a pair meeting what the first left) shows as two medians apart.
                    if (!by_order[0].empty() && !by_order[1].empty())
                        std::printf("wire: %-4s %-22s median of the pairs the echo began %.2fx (%zu), the server "
                                    "began %.2fx (%zu)\n",
                                    channel.name, scenario.name, percentile(by_order[0], 0.5), by_order[0].size(),
                                    percentile(by_order[1], 0.5), by_order[1].size());
                }
            }
            if (pipelined) {
                // Ping-pong has one message per read: both echoes are the same there.
                const Figures e = median(each);
                std::printf("wire: %-4s %-22s bare echo, one write per message %8.0f msg/s p50 %6.0f us p99 %6.0f us"
                            " | ratio %.2fx\n",
                            channel.name, scenario.name, e.per_second, e.p50_us, e.p99_us,
                            e.per_second > 0 ? v.per_second / e.per_second : 0.0);
            }
            print_legs(channel.name, scenario.name, "where the time goes", split,
                       {"client to server receipt", "receipt to answer", "answer to client"});
            print_legs(channel.name, scenario.name, "the second-thread echo's hops", echo_split,
                       {"client to its read's return", "read to the second thread's write call",
                        "write call to client"});
            // A slow round against a fast one: which leg of the way grew; with WIRE_BENCH_TRACE=<file> every
            // request's legs too, round by round.
            if (const char* trace = std::getenv("WIRE_BENCH_TRACE")) {
                if (FILE* f = std::fopen(trace, "a")) {
                    for (size_t r = 0; r < round_splits.size(); ++r) {
                        const Split& t = round_splits[r];
                        const double ratio = handed[r].per_second > 0 ? server[r].per_second / handed[r].per_second : 0.0;
                        for (size_t i = 0; i < t.in_server.size(); ++i)
                            std::fprintf(f, "%s;%s;%zu;%.2f;%.0f;%.0f;%.0f;%.0f\n", channel.name, scenario.name, r + 1,
                                         ratio, t.sent[i], t.to_server[i], t.in_server[i], t.to_client[i]);
                    }
                    std::fclose(f);
                }
            }
            for (size_t r = 0; r < round_splits.size(); ++r) {
                Split& each_split = round_splits[r];
                if (each_split.in_server.empty()) continue;
                std::printf("wire: %-4s %-22s round %zu (%.2fx, load average %s): p50/p90 us client to server receipt "
                            "%.0f/%.0f, receipt to answer %.0f/%.0f, answer to client %.0f/%.0f\n",
                            channel.name, scenario.name, r + 1,
                            handed[r].per_second > 0 ? server[r].per_second / handed[r].per_second : 0.0,
                            round_loads[r].c_str(), percentile(each_split.to_server, 0.5),
                            percentile(each_split.to_server, 0.9), percentile(each_split.in_server, 0.5),
                            percentile(each_split.in_server, 0.9), percentile(each_split.to_client, 0.5),
                            percentile(each_split.to_client, 0.9));
            }
        }
    }
    std::printf("wire: done; load average %s\n", bench::load_average().c_str());
    // What the host's main thread was posted: each hand-over event is a wake-up that a client's message paid for.
    host.stop();
    for (const std::string& line : host.lines())
        // And where its Test echoes spent their way from the answer to the write, over each channel.
        if (line.find("main loop ended after") != std::string::npos || line.find("Test echoes written") != std::string::npos ||
            line.find("looks for input after input") != std::string::npos)
            std::printf("wire: %s\n", line.c_str());
    TerminateProcess(echo.hProcess, 0);
    CloseHandle(echo.hProcess);
    CloseHandle(echo.hThread);
    return 0;
}
