// A storm of connections on a VelaLink pipe, from a client under Wine in the
// host's own prefix (the pipes are the prefix's): threads that connect and
// close in a loop, with or without a session each (Open, its reply, Close).
//
//   storm_client.exe <pipe name> <threads> <with Open: 0|1> <seconds> [connections a second, 0: as fast as they go]
//                    [the host's handles to wait for]
//
// Prints "storm: connections=<n> failed=<n> seconds=<s> per_second=<r>" and
// what the host held before the storm and after it, once its slots have given
// back what their clients took: its handles are awaited (at most 30 s) down to
// the count given, or to the count before the storm:
// "storm: host handles <before> -> <after>, wineserver <before> -> <after> KiB".
// Exit status 0, or 2 for bad arguments or no host process to be found.
#include <winsock2.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "clients/wire/wire_connection.hxx"
#include "host_resources.hxx"

namespace {

struct Storm {
    std::string pipe;
    bool with_open = false;
    double per_thread_gap_ms = 0;  // 0: no pause
    DWORD end_tick = 0;
    volatile LONG made = 0, failed = 0;
};

bool one_connection(const Storm& storm) {
    auto connection = vlwire::connect_pipe(storm.pipe, 2000);
    if (!connection) return false;
    if (!storm.with_open) return true;  // closed unread as it goes
    if (!connection->write(vlwire::open_request(1, "storm"))) return false;
    auto reply = connection->read(10000);
    if (!reply || reply->id() != vlwire::kReplyOpen) return false;
    return connection->write(vlwire::close_request(2));
}

DWORD WINAPI storm_thread(void* given) {
    auto* storm = static_cast<Storm*>(given);
    LARGE_INTEGER frequency, now;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&now);
    double next_ms = double(now.QuadPart) * 1000.0 / double(frequency.QuadPart);
    while (static_cast<LONG>(GetTickCount() - storm->end_tick) < 0) {
        if (storm->per_thread_gap_ms > 0) {
            QueryPerformanceCounter(&now);
            const double at = double(now.QuadPart) * 1000.0 / double(frequency.QuadPart);
            if (at < next_ms) {
                Sleep(static_cast<DWORD>(next_ms - at) + 1);
                continue;
            }
            next_ms = next_ms + storm->per_thread_gap_ms < at - 1000.0 ? at - 1000.0 : next_ms + storm->per_thread_gap_ms;
        }
        InterlockedIncrement(one_connection(*storm) ? &storm->made : &storm->failed);
    }
    return 0;
}


}  // namespace

int main(int argc, char** argv) {
    setvbuf(stdout, nullptr, _IONBF, 0);
    if (argc < 5) {
        std::printf("usage: storm_client.exe <pipe name> <threads> <with Open: 0|1> <seconds> [per second] "
                    "[handles]\n");
        return 2;
    }
    Storm storm;
    storm.pipe = argv[1];
    const int threads = std::atoi(argv[2]);
    storm.with_open = std::atoi(argv[3]) != 0;
    const double seconds = std::atof(argv[4]);
    const double per_second = argc > 5 ? std::atof(argv[5]) : 0;
    if (threads < 1 || threads > 256 || seconds <= 0) {
        std::printf("storm: bad arguments\n");
        return 2;
    }
    if (per_second > 0) storm.per_thread_gap_ms = 1000.0 * threads / per_second;
    const DWORD host = host_resources::process_id_of("host.exe");
    if (!host) {
        std::printf("storm: no host.exe in this prefix\n");
        return 2;
    }
    const long handles_before = host_resources::handle_count(host);
    const long handles_wanted = argc > 6 ? std::atol(argv[6]) : handles_before;
    const long server_before = host_resources::wineserver_kib();
    const DWORD started = GetTickCount();
    storm.end_tick = started + static_cast<DWORD>(seconds * 1000);
    std::vector<HANDLE> running;
    for (int i = 0; i < threads; ++i)
        if (HANDLE t = CreateThread(nullptr, 0, storm_thread, &storm, 0, nullptr)) running.push_back(t);
    for (HANDLE t : running) {
        WaitForSingleObject(t, INFINITE);
        CloseHandle(t);
    }
    const double took = (GetTickCount() - started) / 1000.0;
    std::printf("storm: connections=%ld failed=%ld seconds=%.2f per_second=%.1f\n", storm.made, storm.failed, took,
                storm.made / took);
    // The slots the storm closed give back their handles once the server has re-armed them.
    long handles_after = host_resources::handle_count(host);
    for (int waits = 0; waits < 120 && handles_wanted >= 0 && handles_after > handles_wanted; ++waits) {
        Sleep(250);
        handles_after = host_resources::handle_count(host);
    }
    std::printf("storm: host handles %ld -> %ld, wineserver %ld -> %ld KiB\n", handles_before, handles_after,
                server_before, host_resources::wineserver_kib());
    return 0;
}
