// No client can take the host's memory, end to end over the named pipe:
// host.exe -SERVE and 255 pipe clients of this program that each ask for a
// 61,480-byte answer at every visual frame and read nothing, beside a watcher
// over TCP. The host keeps serving, its memory stays within what the transport
// may hold for its clients plus a margin, every reader is closed with the trace
// line, and the watcher keeps its data of every frame.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "clients/wire/host_process.hxx"
#include "clients/wire/wire_connection.hxx"
#include "host_resources.hxx"
#include "test_support.hxx"
#include "test_thread.hxx"

namespace {

using namespace vlwire;

constexpr int kReaders = 255;
constexpr int kTitles = 240;  // STRING256 each: a 61,480-byte answer
constexpr long kBoundKib = 256 * 1024;  // what the transport may hold for all its clients
constexpr long kMarginKib = 64 * 1024;  // the host's own growth beside it
// Readers that take nothing are closed 10 s after their writes stopped moving.
constexpr DWORD kWindowMs = 20000;
// The trace file the test's prefix was prepared with (tests.cmake writes its VelaLink.ini).
constexpr char kTracePath[] = "C:\\memory-trace.txt";
constexpr char kTraceLine[] = "Send queue over its limit";

std::string endpoint_list() {
    return "<?xml version=\"1.0\"?>\n<Document>"
           "<Endpoint><Protocol>IPv4</Protocol><Scope>local</Scope><Port>0</Port><MaxClients>8</MaxClients>"
           "<DisableNagle>true</DisableNagle></Endpoint>"
           "<Endpoint><Protocol>Pipe</Protocol><Scope>local</Scope><Port>0</Port><MaxClients>255</MaxClients>"
           "</Endpoint></Document>\n";
}

double now_ms() {
    LARGE_INTEGER counter, frequency;
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(counter.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

// Opens a session and sends its definition and its request of every visual frame; null on failure.
std::unique_ptr<Connection> open_asking(std::unique_ptr<Connection> c, const char* name, int datums,
                                        uint32_t type, const char* datum, const char* units) {
    if (!c) return nullptr;
    auto reply = exchange(*c, open_request(1, name), 20000);
    if (!reply || reply->id() != kReplyOpen) return nullptr;
    Bytes batch;
    for (int i = 0; i < datums; ++i) {
        const Bytes one = add_to_data_definition(uint32_t(2 + i), 1, datum, units, type);
        batch.insert(batch.end(), one.begin(), one.end());
    }
    const Bytes request = request_data_on_sim_object(uint32_t(2 + datums), 1, 1, 0, 2);
    batch.insert(batch.end(), request.begin(), request.end());
    return c->write(batch) ? std::move(c) : nullptr;
}

// The frames the host counted in its stats lines after the first `from` lines (one line a second).
double frames_counted(const HostProcess& host, size_t from, size_t* lines_seen) {
    const std::vector<std::string> lines = host.lines();
    double frames = 0;
    size_t seen = 0;
    for (size_t i = from; i < lines.size(); ++i) {
        const size_t at = lines[i].find("frame stats: frames=");
        if (at == std::string::npos) continue;
        frames += std::atof(lines[i].c_str() + at + 20);
        ++seen;
    }
    *lines_seen = seen;
    return frames;
}

int count_of(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST(MemoryBound, PipeReadersThatReadNothingCannotTakeTheHostsMemory) {
    HostProcess host;
    host.add_settings_file("VelaLink.xml", endpoint_list());
    ASSERT_TRUE(host.start(test_support::bin_dir() + "host.exe", "-FRAMESTATS", nullptr) && host.wait_ready(180000))
        << host.error();
    Sleep(1000);
    const long start_kib = host_resources::process_kib(host.process_id());

    std::string error;
    auto watcher = open_asking(connect_tcp(AF_INET, host.port_v4(), &error), "watcher", 10, kFloat64,
                               "PLANE ALTITUDE", "feet");
    ASSERT_TRUE(watcher) << error;
    std::atomic<bool> watching{true};
    std::atomic<double> window_from{1e300}, window_to{1e300};
    std::atomic<int> answers{0}, others{0};
    test_support::Thread reader([&] {
        while (watching) {
            auto m = watcher->read(200);
            if (watcher->closed()) return;
            if (!m) continue;
            const double at = now_ms();
            if (m->id() != kReplyObjectData)
                ++others;
            else if (at >= window_from && at < window_to)
                ++answers;
        }
    });

    std::vector<std::unique_ptr<Connection>> readers;
    for (int i = 0; i < kReaders; ++i) {
        auto c = open_asking(connect_pipe(kDefaultPipe, 20000, &error), "slow", kTitles, kString256, "TITLE", "");
        ASSERT_TRUE(c) << "reader " << i << ": " << error;
        readers.push_back(std::move(c));
    }
    window_from = now_ms() + 2000;
    window_to = window_from + kWindowMs;
    long peak_kib = start_kib;
    size_t lines_before = 0;
    while (now_ms() < window_to) {
        if (lines_before == 0 && now_ms() >= window_from) lines_before = host.lines().size();
        peak_kib = std::max(peak_kib, host_resources::process_kib(host.process_id()));
        Sleep(250);
    }
    size_t stats_lines = 0;
    const double host_frames = frames_counted(host, lines_before, &stats_lines);
    const double seconds = (window_to - window_from) / 1000.0;
    Sleep(500);
    watching = false;
    reader.join();

    // A reader the host closed finds its pipe disconnected: what it had not read was discarded. On a busy machine
    // the host makes fewer frames, and the last readers' queues pass their limit later: a watchdog, not a time.
    int closed = 0;
    std::vector<bool> seen(readers.size(), false);
    for (const DWORD until = GetTickCount() + 60000; closed < kReaders && GetTickCount() < until;) {
        for (size_t i = 0; i < readers.size(); ++i) {
            if (seen[i]) continue;
            readers[i]->read(20);
            if (readers[i]->closed()) seen[i] = true, ++closed;
        }
        if (closed < kReaders) Sleep(500);  // a message a pass: what the host queues grows far faster
    }
    std::ifstream trace_file(kTracePath, std::ios::binary);
    std::stringstream trace;
    trace << trace_file.rdbuf();
    const double rate = answers / seconds;
    const double host_fps = stats_lines ? host_frames / static_cast<double>(stats_lines) : 0.0;
    std::printf("  host %.1f frames/s, watcher %.1f answers/s; %d of %d readers closed, %d trace lines; host memory %ld MiB at the "
                "start, %ld at the peak\n", host_fps, rate, closed, kReaders, count_of(trace.str(), kTraceLine),
                start_kib / 1024, peak_kib / 1024);

    EXPECT_TRUE(host.running()) << "the host ended with " << host.exit_code();
    EXPECT_FALSE(watcher->closed()) << "the watcher lost its session";
    EXPECT_EQ(others, 0) << "the watcher got other replies (exceptions)";
    EXPECT_LT(peak_kib - start_kib, kBoundKib + kMarginKib) << "the host's growth, KiB";
    EXPECT_EQ(closed, kReaders) << "readers the host closed";
    ASSERT_TRUE(trace_file.is_open() || !trace.str().empty())
        << kTracePath << " is missing: the test's prefix is prepared with the trace at level ERROR by tests.cmake";
    EXPECT_GE(count_of(trace.str(), kTraceLine), kReaders) << "closes traced";
    // Every frame's data, against the frames the host made (a busy machine slows both).
    EXPECT_GT(rate, 0.9 * host_fps) << "the watcher's data of every visual frame, per second";
    EXPECT_GT(host_fps, 25.0) << "the host's frames a second";
    host.stop();
}

}  // namespace
