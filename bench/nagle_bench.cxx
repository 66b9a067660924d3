// What Nagle's algorithm on the server's sockets costs a client that streams
// periodic data and sends requests on the same connection: the round trip of a
// Test request (sent, its echo received) over TCP IPv4, with and without a data
// request answered at every visual frame on the same connection, against the
// host with its default endpoints (Nagle on) and with a "VelaLink.xml" whose
// endpoint sets DisableNagle. One host per endpoint list, 60 frames a second.
//
// The reply to a request is a small write; with Nagle on it waits while an
// earlier small write to the same client (the frame's data) is not yet
// acknowledged, and the client acknowledges late (delayed acknowledgement)
// because it has nothing to send back.
//
//   nagle_bench [Tests per measurement, default 200]
#include <winsock2.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_timing.hxx"
#include "clients/wire/host_process.hxx"
#include "clients/wire/wire_connection.hxx"

namespace {

struct Figures {
    double p50_ms = 0, p99_ms = 0, mean_ms = 0;
    int answered = 0;
    int delayed = 0;  // round trips above 30 ms: a reply held for the client's delayed acknowledgement
};

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

// One session on the port: Open, optionally the frame's data stream, then Tests one after another.
Figures measure(unsigned port, bool stream, int tests) {
    Figures f;
    std::string error;
    auto c = vlwire::connect_tcp(AF_INET, port, &error);
    if (!c) return std::printf("nagle: no connection: %s\n", error.c_str()), f;
    uint32_t send_id = 0;
    auto open = vlwire::exchange(*c, vlwire::open_request(++send_id, "nagle bench"), 10000);
    if (!open || open->id() != vlwire::kReplyOpen) return std::printf("nagle: no Open reply\n"), f;
    if (stream) {
        c->write(vlwire::add_to_data_definition(++send_id, 1, "PLANE ALTITUDE", "feet", vlwire::kFloat64));
        c->write(vlwire::request_data_on_sim_object(++send_id, 1, 1, vlwire::kUserObject, vlwire::kVisualFrame));
        // The stream has begun.
        for (DWORD start = GetTickCount(); GetTickCount() - start < 5000;) {
            auto m = c->read(1000);
            if (m && m->id() == vlwire::kReplyObjectData) break;
        }
    }
    std::vector<double> rtt;
    for (int i = 0; i < tests; ++i) {
        const uint32_t type = 0x4E000000u + uint32_t(i);
        const double sent = bench::now_ns();
        if (!c->write(vlwire::test_request(++send_id, type))) break;
        bool answered = false;
        while (!answered) {
            auto m = c->read(5000);
            if (!m) break;
            answered = m->id() == vlwire::kReplyTestEcho && m->u32(28) == type;
        }
        if (!answered) break;
        rtt.push_back((bench::now_ns() - sent) / 1e6);
        Sleep(1 + i % 7);  // requests at no fixed phase of the frames
    }
    c->write(vlwire::close_request(++send_id));
    f.answered = int(rtt.size());
    f.p50_ms = percentile(rtt, 0.5);
    f.p99_ms = percentile(rtt, 0.99);
    for (double ms : rtt) f.mean_ms += ms / double(rtt.size()), f.delayed += ms > 30;
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    setvbuf(stdout, nullptr, _IONBF, 0);
    const int tests = argc > 1 ? std::atoi(argv[1]) : 200;
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string folder = self;
    folder.resize(folder.rfind('\\') + 1);
    std::printf("nagle: %d Tests per measurement, host at 60 frames a second; load average %s\n", tests,
                bench::load_average().c_str());
    std::printf("%-34s %-10s %8s %8s %8s %9s %9s\n", "endpoints", "stream", "p50 ms", "p99 ms", "mean ms", "> 30 ms",
                "answered");
    Figures with_nagle_stream;
    Figures without_nagle_stream;
    for (int disable = 0; disable < 2; ++disable) {
        vlwire::HostProcess host;
        if (disable)
            host.add_settings_file("VelaLink.xml",
                                   "<?xml version=\"1.0\"?>\n<Document><Endpoint><Protocol>IPv4</Protocol>"
                                   "<Scope>local</Scope><Port>0</Port><DisableNagle>true</DisableNagle>"
                                   "</Endpoint></Document>\n");
        if (!host.start(folder + "host.exe", "-FPS:60") || !host.wait_ready(180000) || !host.port_v4())
            return std::printf("nagle: the host did not start: %s\n", host.error().c_str()), 1;
        for (int stream = 0; stream < 2; ++stream) {
            const Figures f = measure(host.port_v4(), stream != 0, tests);
            std::printf("%-34s %-10s %8.2f %8.2f %8.2f %9d %5d/%d\n",
                        disable ? "VelaLink.xml, DisableNagle true" : "default (Nagle on)",
                        stream ? "per frame" : "none", f.p50_ms, f.p99_ms, f.mean_ms, f.delayed, f.answered, tests);
            if (stream) (disable ? without_nagle_stream : with_nagle_stream) = f;
        }
        host.stop();
    }
    if (without_nagle_stream.p50_ms > 0)
        std::printf("nagle: with the frame's data on the connection, Nagle on / off: mean x%.1f, p99 x%.1f, round "
                    "trips above 30 ms %d / %d; load average %s\n",
                    with_nagle_stream.mean_ms / without_nagle_stream.mean_ms,
                    with_nagle_stream.p99_ms / without_nagle_stream.p99_ms, with_nagle_stream.delayed,
                    without_nagle_stream.delayed, bench::load_average().c_str());
    return 0;
}
