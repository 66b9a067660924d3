// Periodic data at scale: N clients over TCP (N = 1, 8, 64, 256), each with one
// data definition of M float64 datums of the user aircraft (M = 10, 100), asked
// for at every visual frame, served by host.exe -SERVE -FRAMESTATS. The host
// prints once a second how long its frame chain (where the periodic requests
// are answered) and the VelaLink hand-overs held the main thread; this program
// sums those lines over a measuring window, counts the replies each client
// received in the same window and prints, per configuration: the main thread's
// VelaLink time per frame, the cost per client-datum, the replies per second of
// the slowest and of the average client against the host's frame rate, and
// whether every client got a reply for every frame (a client that receives one
// reply per frame cannot have a growing send queue: what the server queued for
// it in the window, it received in the window). Beside it, the platform
// primitive the send path stands on: this program itself writing one such reply
// per client with one send each, to as many loopback sockets, timed per frame.
//
// The clients run inside Wine, as Windows clients of the simulator would, one
// thread each, through the project's client-side wire library.
//
//   periodic_bench [seconds per measurement, default 4] [rounds, default 3] [only: 64x100,256x10,...]
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_timing.hxx"
#include "clients/wire/host_process.hxx"
#include "clients/wire/wire_connection.hxx"

namespace {

constexpr int kFramesPerSecond = 60;
constexpr DWORD kMaxClients = 300;  // the benchmark's endpoint takes 256 clients and some room
// Moving values of the host's user aircraft (name, units): datum i of a definition is row i % 10.
const char* const kDatums[][2] = {
    {"PLANE ALTITUDE", "feet"},      {"PLANE ALTITUDE", "meters"},   {"PLANE LATITUDE", "degrees"},
    {"PLANE LATITUDE", "radians"},   {"PLANE LONGITUDE", "degrees"}, {"PLANE LONGITUDE", "radians"},
    {"PLANE HEADING DEGREES TRUE", "degrees"}, {"PLANE HEADING DEGREES TRUE", "radians"},
    {"AIRSPEED TRUE", "knots"},      {"AIRSPEED INDICATED", "knots"},
};

// ---- the clients -----------------------------------------------------------

struct Client {
    std::unique_ptr<vlwire::Connection> connection;
    HANDLE thread = nullptr;
    uint32_t datums = 0;
    std::atomic<long> replies{0}, wrong{0}, unchanged{0};
    std::atomic<bool> stop{false}, lost{false};
    double last_first = 0;
};

DWORD WINAPI read_replies(void* context) {
    auto& c = *static_cast<Client*>(context);
    const uint32_t size = vlwire::kObjectDataHeaderSize + 8 * c.datums;
    while (!c.stop.load()) {
        auto m = c.connection->read(200);
        if (!m) {
            if (c.connection->closed()) {
                c.lost = true;
                return 1;
            }
            continue;
        }
        if (m->id() != vlwire::kReplyObjectData || m->size() != size) {
            ++c.wrong;
            continue;
        }
        const double first = m->f64(40);
        if (first == c.last_first) ++c.unchanged;
        c.last_first = first;
        ++c.replies;
    }
    return 0;
}

// Open, the definition and the request in one write; false when the server refused or went.
bool set_up(Client& c, unsigned port, uint32_t datums, std::string* error) {
    c.connection = vlwire::connect_tcp(AF_INET, port, error);
    if (!c.connection) return false;
    auto open = vlwire::exchange(*c.connection, vlwire::open_request(1, "periodic bench"), 20000);
    if (!open || open->id() != vlwire::kReplyOpen) return *error = open ? vlwire::describe(*open) : "no Open reply", false;
    vlwire::Bytes batch;
    uint32_t send_id = 1;
    for (uint32_t i = 0; i < datums; ++i) {
        const auto* d = kDatums[i % (sizeof kDatums / sizeof kDatums[0])];
        const vlwire::Bytes add = vlwire::add_to_data_definition(++send_id, 1, d[0], d[1], vlwire::kFloat64);
        batch.insert(batch.end(), add.begin(), add.end());
    }
    const vlwire::Bytes request = vlwire::request_data_on_sim_object(++send_id, 1, 1, vlwire::kUserObject,
                                                                     vlwire::kVisualFrame);
    batch.insert(batch.end(), request.begin(), request.end());
    if (!c.connection->write(batch)) return false;
    c.datums = datums;
    c.thread = CreateThread(nullptr, 64 * 1024, read_replies, &c, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    return c.thread != nullptr;
}

void tear_down(std::vector<std::unique_ptr<Client>>& clients) {
    for (auto& c : clients) c->stop = true;
    for (auto& c : clients)
        if (c->thread) WaitForSingleObject(c->thread, 10000), CloseHandle(c->thread);
    for (auto& c : clients)
        if (c->connection) c->connection->close();
    clients.clear();
}

// ---- the host's figures ----------------------------------------------------

double median_of(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

struct HostStats {
    double frames = 0, frame_chain_us = 0, message_chain_us = 0, max_frame_chain_us = 0;
    std::vector<double> medians;  // each line's median frame
};

bool parse_stats(const std::string& line, HostStats* into) {
    const size_t at = line.find("frame stats: ");
    if (at == std::string::npos) return false;
    unsigned frames = 0;
    double chain = 0, max_chain = 0, message = 0, median = 0;
    if (std::sscanf(line.c_str() + at, "frame stats: frames=%u frame_chain_us=%lf max_frame_chain_us=%lf "
                                       "message_chain_us=%lf median_frame_chain_us=%lf",
                    &frames, &chain, &max_chain, &message, &median) != 5)
        return false;
    into->medians.push_back(median);
    into->frames += frames;
    into->frame_chain_us += chain;
    into->message_chain_us += message;
    into->max_frame_chain_us = std::max(into->max_frame_chain_us, max_chain);
    return true;
}

// The number of stats lines printed so far.
size_t stats_lines(const vlwire::HostProcess& host) {
    size_t n = 0;
    for (const std::string& line : host.lines()) n += line.find("frame stats: ") != std::string::npos;
    return n;
}

// Waits for the next stats line after `seen` of them; false when the host stopped printing them.
bool next_stats_line(const vlwire::HostProcess& host, size_t seen) {
    for (int waited = 0; waited < 10000; waited += 2) {
        if (stats_lines(host) > seen) return true;
        Sleep(2);
    }
    return false;
}

HostStats stats_between(const vlwire::HostProcess& host, size_t first, size_t last) {
    HostStats stats;
    size_t n = 0;
    for (const std::string& line : host.lines()) {
        if (line.find("frame stats: ") == std::string::npos) continue;
        ++n;
        if (n > first && n <= last) parse_stats(line, &stats);
    }
    return stats;
}

struct Row {
    int clients = 0, datums = 0;
    bool ok = false;
    double frames_per_second = 0, chain_us = 0, median_us = 0, message_us = 0, max_chain_us = 0;
    double slowest_per_second = 0, mean_per_second = 0;
    long fewest_replies = 0, frames = 0, unchanged = 0, wrong = 0;
    bool all_served = false;
    std::string failure;
};

Row measure(vlwire::HostProcess& host, unsigned port, int n, int datums, double seconds) {
    Row row;
    row.clients = n, row.datums = datums;
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < n; ++i) {
        clients.push_back(std::make_unique<Client>());
        std::string error;
        if (!set_up(*clients.back(), port, uint32_t(datums), &error)) {
            row.failure = "client " + std::to_string(i) + " could not be set up: " + error;
            tear_down(clients);
            return row;
        }
    }
    // Every client served before measuring.
    for (int waited = 0;; waited += 10) {
        bool all = true;
        for (auto& c : clients) all = all && c->replies.load() >= 10;
        if (all) break;
        if (waited > 60000) {
            row.failure = "not every client was served within 60 s";
            tear_down(clients);
            return row;
        }
        Sleep(10);
    }
    const size_t first = stats_lines(host);
    if (!next_stats_line(host, first)) return row.failure = "the host printed no stats", tear_down(clients), row;
    std::vector<long> at_start;
    for (auto& c : clients) at_start.push_back(c->replies.load());
    const long unchanged_start = [&] { long u = 0; for (auto& c : clients) u += c->unchanged.load(); return u; }();
    const double start = bench::now_ns();
    Sleep(DWORD(seconds * 1000));
    const size_t before_end = stats_lines(host);
    if (!next_stats_line(host, before_end)) return row.failure = "the host printed no stats", tear_down(clients), row;
    std::vector<long> got;
    for (size_t i = 0; i < clients.size(); ++i) got.push_back(clients[i]->replies.load() - at_start[i]);
    const double took = (bench::now_ns() - start) / 1e9;
    const HostStats stats = stats_between(host, first + 1, before_end + 1);
    for (auto& c : clients) {
        row.unchanged += c->unchanged.load();
        row.wrong += c->wrong.load();
        if (c->lost.load()) row.failure = "a client lost its connection";
    }
    row.unchanged -= unchanged_start;
    tear_down(clients);
    row.frames = long(stats.frames);
    row.frames_per_second = stats.frames / took;
    row.chain_us = stats.frames ? stats.frame_chain_us / stats.frames : 0;
    row.median_us = median_of(stats.medians);
    row.max_chain_us = stats.max_frame_chain_us;
    row.message_us = stats.frames ? stats.message_chain_us / stats.frames : 0;
    row.fewest_replies = *std::min_element(got.begin(), got.end());
    double sum = 0;
    for (long g : got) sum += double(g);
    row.slowest_per_second = double(row.fewest_replies) / took;
    row.mean_per_second = sum / double(got.size()) / took;
    // The window's two ends are read a little after the host's lines: two frames of slack.
    row.all_served = row.fewest_replies + 2 >= row.frames;
    row.ok = row.failure.empty();
    return row;
}

// A host with no client, for the frame chain's own cost.
Row idle(vlwire::HostProcess& host, double seconds) {
    Row row;
    const size_t first = stats_lines(host);
    if (!next_stats_line(host, first)) return row;
    Sleep(DWORD(seconds * 1000));
    const size_t before_end = stats_lines(host);
    if (!next_stats_line(host, before_end)) return row;
    const HostStats stats = stats_between(host, first + 1, before_end + 1);
    row.frames = long(stats.frames);
    row.chain_us = stats.frames ? stats.frame_chain_us / stats.frames : 0;
    row.median_us = median_of(stats.medians);
    row.ok = true;
    return row;
}

// ---- the platform primitive: one send per client per frame -----------------

DWORD WINAPI drain(void* context) {
    const SOCKET s = reinterpret_cast<SOCKET>(context);
    static thread_local char buffer[65536];
    while (recv(s, buffer, sizeof buffer, 0) > 0) {
    }
    return 0;
}

// Microseconds per frame of writing one reply of the size to each of n loopback
// sockets with one send each (readers drain them on threads of their own).
double bare_sends(int n, int datums, double seconds) {
    const SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener, 512) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return 0;
    std::vector<SOCKET> writers, readers;
    std::vector<HANDLE> threads;
    for (int i = 0; i < n; ++i) {
        const SOCKET r = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        if (connect(r, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return 0;
        const SOCKET w = accept(listener, nullptr, nullptr);
        BOOL on = TRUE;
        setsockopt(w, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
        readers.push_back(r), writers.push_back(w);
        threads.push_back(CreateThread(nullptr, 64 * 1024, drain, reinterpret_cast<void*>(r),
                                       STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr));
    }
    std::vector<char> reply(vlwire::kObjectDataHeaderSize + 8 * size_t(datums), 1);
    const int frames = std::max(1, int(seconds * kFramesPerSecond));
    double total_us = 0;
    for (int frame = 0; frame < frames; ++frame) {
        const double start = bench::now_ns();
        for (SOCKET w : writers) send(w, reply.data(), int(reply.size()), 0);
        total_us += (bench::now_ns() - start) / 1000;
        Sleep(1000 / kFramesPerSecond);
    }
    for (SOCKET w : writers) closesocket(w);
    WaitForMultipleObjects(DWORD(threads.size()), threads.data(), TRUE, 10000);
    for (HANDLE t : threads) CloseHandle(t);
    for (SOCKET r : readers) closesocket(r);
    closesocket(listener);
    return total_us / frames;
}

// The benchmark's endpoint: IPv4 on loopback with room for 256 clients, Nagle off.
std::string endpoint_list() {
    return "<?xml version=\"1.0\"?>\n<Document><Endpoint><Protocol>IPv4</Protocol><Scope>local</Scope>"
           "<Port>0</Port><MaxClients>" + std::to_string(kMaxClients) + "</MaxClients>"
           "<DisableNagle>true</DisableNagle></Endpoint></Document>\n";
}

}  // namespace

int main(int argc, char** argv) {
    setvbuf(stdout, nullptr, _IONBF, 0);
    const double seconds = argc > 1 ? std::atof(argv[1]) : 4.0;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
    vlwire::HostProcess host;
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string folder = self;
    folder.resize(folder.rfind('\\') + 1);
    const std::string arguments = "-FRAMESTATS -FPS:" + std::to_string(kFramesPerSecond);
    // PERIODIC_BENCH_ECHO=1 shows what the host prints (on the standard error).
    FILE* echo = std::getenv("PERIODIC_BENCH_ECHO") ? stderr : nullptr;
    host.add_settings_file("VelaLink.xml", endpoint_list());
    if (!host.start(folder + "host.exe", arguments, echo, "| ") ||
        !host.wait_ready(180000))
        return std::printf("periodic: the host did not start: %s\n", host.error().c_str()), 1;
    const unsigned port = host.port_v4();
    std::printf("periodic: host.exe -SERVE %s at port %u; %.1f s per measurement, %d rounds\n", arguments.c_str(),
                port, seconds, rounds);

    const Row empty = idle(host, seconds);
    std::printf("periodic: no client: %.0f frames/s, frame chain %.1f us per frame (median %.1f us)\n",
                empty.frames / seconds, empty.chain_us, empty.median_us);

    struct Config {
        int clients, datums;
    };
    std::vector<Config> configs = {{1, 10}, {8, 10}, {64, 10}, {256, 10}, {1, 100}, {8, 100}, {64, 100}, {256, 100}};
    if (argc > 3) {  // only these, as clients x datums ("64x100,256x10")
        configs.clear();
        for (const char* at = argv[3]; *at;) {
            Config c{};
            int used = 0;
            if (std::sscanf(at, "%dx%d%n", &c.clients, &c.datums, &used) != 2) break;
            configs.push_back(c);
            at += used;
            if (*at == ',') ++at;
        }
    }
    const int kConfigs = int(configs.size());
    std::vector<std::vector<Row>> runs(kConfigs);
    std::vector<std::vector<double>> bare(kConfigs);
    for (int round = 0; round < rounds; ++round) {
        for (int i = 0; i < kConfigs; ++i) {
            runs[i].push_back(measure(host, port, configs[i].clients, configs[i].datums, seconds));
            const Row& r = runs[i].back();
            if (!r.ok) std::printf("periodic: %d x %d: %s\n", r.clients, r.datums, r.failure.c_str());
            bare[i].push_back(bare_sends(configs[i].clients, configs[i].datums, seconds / 2));
            Sleep(1000);  // the sessions of the closed clients end
        }
    }

    std::printf("\nperiodic: %d rounds of %.1f s; per configuration the median round (the spread of the rounds in\n"
                "brackets). VelaLink time: the frame chain's time per frame less its time with no client, as the\n"
                "median frame and as the mean (the mean holds the frames the thread spent preempted)\n",
                rounds, seconds);
    std::printf("%7s %6s %6s %19s %8s %8s %11s %8s %7s %9s %9s %6s %9s\n", "clients", "datums", "fps",
                "median us/frame", "mean us", "max us", "ns/cl-datum", "bare us", "x bare", "slowest/s", "mean/s",
                "served", "unchanged");
    std::vector<double> per_datum(kConfigs, 0), chain(kConfigs, 0), mean_chain(kConfigs, 0);
    std::vector<bool> served(kConfigs, true);
    for (int i = 0; i < kConfigs; ++i) {
        std::vector<double> medians, means, fps, slowest, average, max_us;
        long unchanged = 0;
        for (const Row& r : runs[i]) {
            served[i] = served[i] && r.ok && r.all_served;
            if (!r.ok) continue;
            medians.push_back(r.median_us - empty.median_us), means.push_back(r.chain_us - empty.chain_us);
            fps.push_back(r.frames_per_second), slowest.push_back(r.slowest_per_second);
            average.push_back(r.mean_per_second), max_us.push_back(r.max_chain_us);
            unchanged += r.unchanged;
        }
        if (medians.empty()) {
            std::printf("%7d %6d  no successful round\n", configs[i].clients, configs[i].datums);
            continue;
        }
        const double t = median_of(medians), b = median_of(bare[i]);
        chain[i] = t, mean_chain[i] = median_of(means);
        per_datum[i] = t * 1000 / (double(configs[i].clients) * configs[i].datums);
        char spread[40];
        std::snprintf(spread, sizeof spread, "%.0f (%.0f-%.0f)", t, *std::min_element(medians.begin(), medians.end()),
                      *std::max_element(medians.begin(), medians.end()));
        std::printf("%7d %6d %6.1f %19s %8.0f %8.0f %11.1f %8.0f %7.2f %9.1f %9.1f %6s %9ld\n", configs[i].clients,
                    configs[i].datums, median_of(fps), spread, mean_chain[i], median_of(max_us), per_datum[i], b,
                    b > 0 ? t / b : 0.0, median_of(slowest), median_of(average), served[i] ? "yes" : "NO", unchanged);
    }
    std::printf("\n(ns/cl-datum: the median frame's VelaLink time per client and datum; bare us: this program\n"
                " writing the same replies with one send per client, per frame; slowest/s and mean/s: replies per\n"
                " second of the slowest and of the average client; served: every client got a reply for every frame\n"
                " of the window, two frames of slack; unchanged: replies whose first datum had not changed since the\n"
                " client's previous reply)\n\n");
    auto at = [&](int clients, int datums) {
        for (int i = 0; i < kConfigs; ++i)
            if (configs[i].clients == clients && configs[i].datums == datums) return i;
        return -1;
    };
    if (at(64, 100) >= 0)
        std::printf("target: 64 x 100 at most 1670 us per frame: median %.0f us, mean %.0f us (%s)\n", chain[at(64, 100)],
                    mean_chain[at(64, 100)], chain[at(64, 100)] <= 1670 ? "met" : "NOT met");
    for (int datums : {10, 100}) {
        double low = 1e300, high = 0;
        for (int clients : {8, 64, 256}) {
            if (at(clients, datums) < 0) continue;
            low = std::min(low, per_datum[at(clients, datums)]);
            high = std::max(high, per_datum[at(clients, datums)]);
        }
        if (high > 0)
            std::printf("target: cost per client-datum within 1.5x from 8 to 256 clients, %d datums: highest %.2fx "
                        "the lowest (%s)\n",
                        datums, low > 0 ? high / low : 0.0, low > 0 && high / low <= 1.5 ? "met" : "NOT met");
    }
    if (at(256, 10) >= 0)
        std::printf("target: 256 x 10 all served every frame: %s\n", served[at(256, 10)] ? "met" : "NOT met");
    host.stop();
    WSACleanup();
    return 0;
}
