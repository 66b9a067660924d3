// Load over the pipe and the in-process channel for the frames benchmark: a
// client under Wine in the host's own prefix (the pipes are the prefix's),
// with sessions that repeat one request with many outstanding, or ask for
// heavy data every visual frame, and read everything.
//
//   channel_load.exe <pipe|inproc> <facilities|ground|heavy> <sessions> <seconds> [outstanding rounds]
//
// pipe: the server's default pipe; inproc: the host's in-process relay add-on
// (velalink_inproc_relay.dll, one session at a time), whose session goes
// through the in-process channel. A round is one request (facilities: the
// waypoints' list; ground: a grid of 100 points) followed by a Test; heavy:
// 4 requests of 255 STRING256 datums every visual frame. Prints
// "load: sessions=<n> rounds=<n> replies=<n> bytes=<n> seconds=<s> exceptions=<n> closed=<n>"
// (exit status 0), or "load: bad arguments" (exit status 2).
#include <winsock2.h>
#include <windows.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "clients/wire/wire_connection.hxx"

namespace {

constexpr uint32_t kRequestFacilitiesList = 0xF0000043;
constexpr uint32_t kRequestGroundInfo = 0xF0000054;

struct Load {
    std::string channel, kind;
    int outstanding = 1000;
    DWORD end_tick = 0;
    DWORD host = 0;
    volatile LONG rounds = 0, replies = 0, bytes = 0, exceptions = 0, closed = 0, sessions = 0;
};

DWORD host_process_id() {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return 0;
    PROCESSENTRY32 entry{};
    entry.dwSize = sizeof entry;
    DWORD found = 0;
    for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry))
        if (_stricmp(entry.szExeFile, "host.exe") == 0) found = entry.th32ProcessID;
    CloseHandle(snapshot);
    return found;
}

std::unique_ptr<vlwire::Connection> connect(const Load& load) {
    if (load.channel == "pipe") return vlwire::connect_pipe(vlwire::kDefaultPipe, 10000);
    char relay[96];
    std::snprintf(relay, sizeof relay, "\\\\.\\pipe\\velalink-inproc-relay-%lu", load.host);
    return vlwire::connect_pipe(relay, 10000);
}

vlwire::Bytes round_bytes(const Load& load, uint32_t n) {
    vlwire::Bytes request;
    if (load.kind == "facilities") {
        request = vlwire::RequestBuilder(kRequestFacilitiesList, n).u32(1).u32(n).finish();
    } else {
        request = vlwire::RequestBuilder(kRequestGroundInfo, n)
                      .u32(n).f64(52.0).f64(-2.0).f64(0.0).f64(53.0).f64(-1.0).f64(10000.0)
                      .u32(10).u32(10).u32(1).u32(0).u32(0x70000)
                      .finish();
    }
    const vlwire::Bytes test = vlwire::test_request(n + 1000000, n);
    request.insert(request.end(), test.begin(), test.end());
    return request;
}

DWORD WINAPI session_thread(void* given) {
    auto* load = static_cast<Load*>(given);
    auto connection = connect(*load);
    if (!connection || !connection->write(vlwire::open_request(1, "channel load"))) {
        InterlockedIncrement(&load->closed);
        return 0;
    }
    auto reply = connection->read(20000);
    if (!reply || reply->id() != vlwire::kReplyOpen) {
        InterlockedIncrement(&load->closed);
        return 0;
    }
    InterlockedIncrement(&load->sessions);
    uint32_t sent = 0;
    const bool heavy = load->kind == "heavy";
    if (heavy) {
        vlwire::Bytes setup;
        for (int i = 0; i < 255; ++i) {
            const vlwire::Bytes add = vlwire::add_to_data_definition(2 + i, 1, "TITLE", "", vlwire::kString256);
            setup.insert(setup.end(), add.begin(), add.end());
        }
        for (uint32_t r = 1; r <= 4; ++r) {
            const vlwire::Bytes ask = vlwire::request_data_on_sim_object(300 + r, r, 1, vlwire::kUserObject,
                                                                         vlwire::kVisualFrame);
            setup.insert(setup.end(), ask.begin(), ask.end());
        }
        connection->write(setup);
    } else {
        vlwire::Bytes first;
        for (int i = 0; i < load->outstanding; ++i) {
            const vlwire::Bytes round = round_bytes(*load, ++sent);
            first.insert(first.end(), round.begin(), round.end());
        }
        connection->write(first);
    }
    while (static_cast<LONG>(GetTickCount() - load->end_tick) < 0) {
        auto m = connection->read(200);
        if (!m) {
            if (connection->closed()) {
                InterlockedIncrement(&load->closed);
                break;
            }
            continue;
        }
        InterlockedExchangeAdd(&load->bytes, static_cast<LONG>(m->bytes().size()));
        if (m->id() == vlwire::kReplyException) {
            InterlockedIncrement(&load->exceptions);
        } else if (m->id() == vlwire::kReplyTestEcho) {
            InterlockedIncrement(&load->rounds);
            if (!connection->write(round_bytes(*load, ++sent))) break;
        } else {
            InterlockedIncrement(&load->replies);
        }
    }
    connection->write(vlwire::close_request(sent + 2000000));
    connection->close();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    setvbuf(stdout, nullptr, _IONBF, 0);
    Load load;
    if (argc >= 5) {
        load.channel = argv[1];
        load.kind = argv[2];
    }
    const int sessions = argc >= 5 ? std::atoi(argv[3]) : 0;
    const double seconds = argc >= 5 ? std::atof(argv[4]) : 0;
    if (argc > 5) load.outstanding = std::atoi(argv[5]);
    if ((load.channel != "pipe" && load.channel != "inproc") ||
        (load.kind != "facilities" && load.kind != "ground" && load.kind != "heavy") || sessions < 1 ||
        sessions > 64 || seconds <= 0 || load.outstanding < 1 || load.outstanding > 100000) {
        std::printf("load: bad arguments\n"
                    "usage: channel_load.exe <pipe|inproc> <facilities|ground|heavy> <sessions> <seconds> "
                    "[outstanding rounds]\n");
        return 2;
    }
    load.host = host_process_id();
    const DWORD started = GetTickCount();
    load.end_tick = started + static_cast<DWORD>(seconds * 1000);
    std::vector<HANDLE> running;
    for (int i = 0; i < sessions; ++i)
        if (HANDLE t = CreateThread(nullptr, 0, session_thread, &load, 0, nullptr)) running.push_back(t);
    for (HANDLE t : running) {
        WaitForSingleObject(t, INFINITE);
        CloseHandle(t);
    }
    std::printf("load: sessions=%ld rounds=%ld replies=%ld bytes=%ld seconds=%.2f exceptions=%ld closed=%ld\n",
                load.sessions, load.rounds, load.replies, load.bytes, (GetTickCount() - started) / 1000.0,
                load.exceptions, load.closed);
    return 0;
}
