// What sessions make of the transport's memory is theirs alone and goes with
// them, end to end over TCP: rounds of sessions that each send messages larger
// than a slot's first receive buffer and leave their answers of every frame
// unread (their send queues fill up to their share), then close. After every
// round the transport holds what it held before the first (its own figure, on
// the host's stats lines), each round's sessions get the room the first round
// got, and the host's memory ends where the first round left it.
#include <gtest/gtest.h>

#include <winsock2.h>  // before windows.h
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "clients/wire/host_process.hxx"
#include "clients/wire/wire_connection.hxx"
#include "host_resources.hxx"
#include "test_support.hxx"

namespace {

using namespace vlwire;

constexpr int kSessions = 6;
constexpr int kRounds = 3;
constexpr int kTitles = 240;            // STRING256 each: a 61,480-byte answer every frame
constexpr uint32_t kAreaBytes = 8192;   // the size of each large message's data
constexpr int kLargeMessages = 4;
constexpr DWORD kFillMs = 4000;         // within the 10 s after which a slot that takes nothing is closed
constexpr long kKeptKib = 8 * 1024;     // what the host's heaps may keep beyond the first round's end

std::string endpoint_list() {
    return "<?xml version=\"1.0\"?>\n<Document>"
           "<Endpoint><Protocol>IPv4</Protocol><Scope>local</Scope><Port>0</Port><MaxClients>16</MaxClients>"
           "<DisableNagle>true</DisableNagle></Endpoint></Document>\n";
}

// The transport's held KiB on each stats line after the first `from` lines.
std::vector<long> held_kib(const HostProcess& host, size_t from) {
    std::vector<long> held;
    const std::vector<std::string> lines = host.lines();
    for (size_t i = from; i < lines.size(); ++i)
        if (const size_t at = lines[i].find("velalink_held_kib="); at != std::string::npos)
            held.push_back(std::atol(lines[i].c_str() + at + 18));
    return held;
}

// The held figure of the first stats line printed after this call (-1: none within the time).
long next_held_kib(const HostProcess& host, DWORD timeout_ms = 30000) {
    const size_t from = host.lines().size();
    for (const DWORD start = GetTickCount(); GetTickCount() - start < timeout_ms; Sleep(100))
        if (const std::vector<long> held = held_kib(host, from); !held.empty()) return held.front();
    return -1;
}

// A session that writes large messages into an area of its own and asks for 240 STRING256 datums at every
// visual frame, reading nothing after its Open reply; null on failure.
std::unique_ptr<Connection> open_filling(const HostProcess& host, int round, int n, std::string* error) {
    auto c = connect_tcp(AF_INET, host.port_v4(), error);
    if (!c) return nullptr;
    auto reply = exchange(*c, open_request(1, "rounds"), 20000);
    if (!reply || reply->id() != kReplyOpen) {
        *error = "no Open reply";
        return nullptr;
    }
    uint32_t send_id = 1;
    Bytes batch;
    auto add = [&](const Bytes& b) { batch.insert(batch.end(), b.begin(), b.end()); };
    const std::string area = "Rounds " + std::to_string(round) + " " + std::to_string(n);
    add(RequestBuilder(0xF0000037, ++send_id).text(area, 256).u32(1).finish());  // MapClientDataNameToID
    add(RequestBuilder(0xF0000038, ++send_id).u32(1).u32(kAreaBytes).u32(0).finish());  // CreateClientData
    add(RequestBuilder(0xF0000039, ++send_id).u32(1).u32(0).u32(kAreaBytes).f32(0).u32(0xFFFFFFFF).finish());
    const std::vector<BYTE> data(kAreaBytes, BYTE(round));
    for (int k = 0; k < kLargeMessages; ++k)  // SetClientData: each message some 8 KiB
        add(RequestBuilder(0xF000003C, ++send_id).u32(1).u32(1).u32(0).u32(0).u32(kAreaBytes)
                .raw(data.data(), kAreaBytes).finish());
    for (int i = 0; i < kTitles; ++i) add(add_to_data_definition(++send_id, 1, "TITLE", "", kString256));
    add(request_data_on_sim_object(++send_id, 1, 1, 0, kVisualFrame));
    if (!c->write(batch)) {
        *error = "the requests could not be written";
        return nullptr;
    }
    return c;
}

TEST(SessionRounds, EachRoundOfSessionsGetsTheSameRoomAndGivesItAllBackWhenItEnds) {
    HostProcess host;
    host.add_settings_file("VelaLink.xml", endpoint_list());
    ASSERT_TRUE(host.start(test_support::bin_dir() + "host.exe", "-FRAMESTATS", nullptr) && host.wait_ready(180000))
        << host.error();
    const long held_at_start = next_held_kib(host);
    ASSERT_GE(held_at_start, 0) << "the host printed no stats line";

    long first_room = 0, first_end_kib = 0;
    for (int round = 1; round <= kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const size_t lines_before = host.lines().size();
        std::vector<std::unique_ptr<Connection>> sessions;
        for (int n = 0; n < kSessions; ++n) {
            std::string error;
            sessions.push_back(open_filling(host, round, n, &error));
            ASSERT_TRUE(sessions.back()) << "session " << n << ": " << error;
        }
        Sleep(kFillMs);
        const std::vector<long> during = held_kib(host, lines_before);
        const long room = during.empty() ? 0 : *std::max_element(during.begin(), during.end());
        sessions.clear();  // the sessions end with their connections

        // The transport's figure comes back to the start (a line or two after the closes reach the host).
        long held = -1;
        for (const DWORD start = GetTickCount(); GetTickCount() - start < 30000;)
            if ((held = next_held_kib(host)) == held_at_start || held < 0) break;
        Sleep(1000);
        const long end_kib = host_resources::process_kib(host.process_id());
        std::printf("  round %d: held at most %ld KiB, %ld KiB after the closes (%ld at the start); host memory "
                    "%ld KiB\n", round, room, held, held_at_start, end_kib);
        ASSERT_TRUE(host.running()) << "the host ended with " << host.exit_code();
        EXPECT_EQ(held, held_at_start) << "what the transport still holds for the ended sessions, KiB";
        if (round == 1) {
            first_room = room;
            first_end_kib = end_kib;
            // Each session's queue reached a good part of its share (8 MiB beside 6 sessions).
            EXPECT_GT(room, kSessions * 2 * 1024) << "the sessions' unread answers, KiB";
            continue;
        }
        EXPECT_GT(room, first_room / 2) << "the room this round's sessions got, against the first round's";
        if (end_kib >= 0 && first_end_kib >= 0) {
            EXPECT_LT(end_kib - first_end_kib, kKeptKib) << "the host's memory against the first round's end";
        }
    }
    host.stop();
}

}  // namespace
