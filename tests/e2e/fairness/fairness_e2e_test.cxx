// The transport under load, end to end: host.exe -SERVE and clients of this
// program over TCP and a named pipe, in bytes only. Clients that flood the
// server must not starve another's requests, a client that streams requests
// and reads every reply must keep getting them (and never be taken for one
// that does not read), and pipe clients that come and go must keep finding
// instances of the pipe.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "clients/wire/host_process.hxx"
#include "clients/wire/wire_connection.hxx"
#include "test_support.hxx"
#include "test_thread.hxx"

namespace {

using namespace vlwire;

constexpr char kChurnPipeName[] = "appframe fairness churn";
constexpr char kChurnPipe[] = "\\\\.\\pipe\\appframe fairness churn";
constexpr DWORD kChurnSlots = 16;

// The IPv4 endpoint answers without waiting for acknowledgements; the churn pipe has few instances.
std::string endpoint_list() {
    char text[1024];
    std::snprintf(text, sizeof text,
                  "<?xml version=\"1.0\"?>\n<Document>"
                  "<Endpoint><Protocol>IPv4</Protocol><Scope>local</Scope><Port>0</Port>"
                  "<DisableNagle>true</DisableNagle></Endpoint>"
                  "<Endpoint><Protocol>Pipe</Protocol><Scope>local</Scope><Port>%s</Port>"
                  "<MaxClients>%lu</MaxClients></Endpoint></Document>\n",
                  kChurnPipeName, kChurnSlots);
    return text;
}

HostProcess* host() {
    static std::unique_ptr<HostProcess> running;
    if (running && running->running()) return running.get();
    running = std::make_unique<HostProcess>();
    running->add_settings_file("VelaLink.xml", endpoint_list());
    if (!running->start(test_support::bin_dir() + "host.exe", "", stdout, "    host| ") || !running->wait_ready(180000)) {
        std::printf("fairness: the host did not come up: %s\n", running->error().c_str());
        running.reset();
    }
    return running.get();
}

double now_ms() {
    LARGE_INTEGER counter, frequency;
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(counter.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

double counts_to_ms(uint64_t counts) {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(counts) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

std::unique_ptr<Connection> open_tcp(const char* name) {
    std::string error;
    auto c = connect_tcp(AF_INET, host()->port_v4(), &error);
    if (!c) return ADD_FAILURE() << error, nullptr;
    auto reply = exchange(*c, open_request(1, name), 10000);
    if (!reply || reply->id() != kReplyOpen) return ADD_FAILURE() << "no Open reply", nullptr;
    return c;
}

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<size_t>(p * static_cast<double>(values.size())))];
}

class Fairness : public testing::Test {
protected:
    void SetUp() override {
        if (!host()) FAIL() << "the host did not start";
    }
};

// Three and four clients write as fast as they can (messages of a connection
// without a session, which the server drops): every read of theirs completes
// at once. A watcher's Tests must still be received within tens of
// milliseconds, as the server's receive time in each echo shows (the
// performance counter is one clock for every process here).
TEST_F(Fairness, FloodingClientsDoNotStarveAWatchersRequests) {
    constexpr double kFloodBytes = 10e6;
    for (int flooders : {3, 4}) {
        SCOPED_TRACE(flooders);
        std::atomic<bool> stop{false};
        std::atomic<long long> flooded{0};
        std::vector<test_support::Thread> floods;
        for (int i = 0; i < flooders; ++i) {
            floods.emplace_back([&] {
                std::string error;
                auto c = connect_tcp(AF_INET, host()->port_v4(), &error);
                if (!c) return;
                Bytes batch;
                const Bytes filler(4000, 0x5A);
                const Bytes one = RequestBuilder(0x7F000001, 1).raw(filler.data(), filler.size()).finish();
                while (batch.size() < 64 * 1024) batch.insert(batch.end(), one.begin(), one.end());
                while (!stop && c->write(batch)) flooded += static_cast<long long>(batch.size());
            });
        }
        auto watcher = open_tcp("fairness watcher");
        ASSERT_TRUE(watcher);
        Sleep(300);  // the flood is under way
        const long long flooded_before = flooded;
        std::vector<double> receipt_ms;
        // Three seconds, and on a busy machine (whose flooders write slower) until they have written enough to
        // load the server, within a watchdog.
        const double began = now_ms(), end = began + 3000, most = began + 30000;
        const auto loaded = [&] { return static_cast<double>(flooded - flooded_before) > kFloodBytes; };
        uint32_t send_id = 1;
        while (now_ms() < end || (!loaded() && now_ms() < most)) {
            LARGE_INTEGER sent;
            QueryPerformanceCounter(&sent);
            ASSERT_TRUE(watcher->write(test_request(++send_id, 1)));
            auto echo = watcher->read(20000);
            ASSERT_TRUE(echo) << "no echo of Test " << send_id;
            ASSERT_EQ(echo->id(), uint32_t(kReplyTestEcho));
            receipt_ms.push_back(counts_to_ms(echo->u64(32) - static_cast<uint64_t>(sent.QuadPart)));
            Sleep(5);
        }
        const double flood_mb = static_cast<double>(flooded - flooded_before) / 1e6, took_s = (now_ms() - began) / 1000;
        stop = true;
        for (test_support::Thread& t : floods) t.join();
        std::printf("%d flooders wrote %.0f MB in %.1f s; watcher: %zu Tests, receipt p50 %.1f ms, p99 %.1f ms, max %.1f ms\n",
                    flooders, flood_mb, took_s, receipt_ms.size(), percentile(receipt_ms, 0.5),
                    percentile(receipt_ms, 0.99), percentile(receipt_ms, 1.0));
        // Enough that the flooders' bytes are always waiting for the server's reads, even on a busy machine.
        EXPECT_GT(flood_mb, kFloodBytes / 1e6) << "the flood did not load the server: this run shows nothing";
        EXPECT_GE(receipt_ms.size(), 50u);
        EXPECT_LT(percentile(receipt_ms, 0.99), 100.0);
    }
}

// One client streams Tests as fast as the server takes them and reads every
// echo; the replies of a drain that keeps finding its requests must leave
// while it goes on: the client is never closed as one that does not read, and
// a second client's Tests keep being answered within a bound.
TEST_F(Fairness, AStreamingClientThatReadsIsServedAndASecondClientKeepsGettingAnswers) {
    auto streamer = open_tcp("fairness streamer");
    ASSERT_TRUE(streamer);
    // More than the send queue may hold for a client (16 MiB of echoes) may be outstanding.
    constexpr long long kWindow = 400000;
    std::atomic<long long> sent{0}, echoed{0};
    std::atomic<bool> stop{false}, lost{false};
    test_support::Thread reader([&] {
        while (!lost) {
            auto m = streamer->read(20000);
            if (!m) {
                if (!stop || echoed < sent) lost = true;  // closed, or silent for 20 s
                return;
            }
            if (m->id() == kReplyTestEcho) ++echoed;
            else if (m->id() == kReplyQuit) lost = true;
            if (stop && echoed == sent) return;
        }
    });
    test_support::Thread writer([&] {
        Bytes batch;
        for (int i = 0; i < 256; ++i) {
            const Bytes one = test_request(static_cast<uint32_t>(i + 2), 1);
            batch.insert(batch.end(), one.begin(), one.end());
        }
        while (!stop && !lost) {
            if (sent - echoed > kWindow) {
                Sleep(0);
                continue;
            }
            if (!streamer->write(batch)) return void(lost = true);
            sent += 256;
        }
    });
    auto second = open_tcp("fairness second");
    ASSERT_TRUE(second);
    Sleep(300);
    std::vector<double> round_trip_ms;
    const long long echoed_before = echoed;
    const double end = now_ms() + 4000;
    for (uint32_t id = 2; now_ms() < end && !lost; ++id) {
        const double start = now_ms();
        ASSERT_TRUE(second->write(test_request(id, 1)));
        auto echo = second->read(20000);
        ASSERT_TRUE(echo) << "no echo of Test " << id;
        round_trip_ms.push_back(now_ms() - start);
        Sleep(5);
    }
    const long long streamed = echoed - echoed_before;
    stop = true;
    writer.join();
    reader.join();
    std::printf("streamer: %lld echoes in 4 s, %lld sent in all; second client: %zu Tests, p50 %.1f ms, p99 %.1f ms, "
                "max %.1f ms\n",
                streamed, static_cast<long long>(sent), round_trip_ms.size(), percentile(round_trip_ms, 0.5),
                percentile(round_trip_ms, 0.99), percentile(round_trip_ms, 1.0));
    EXPECT_FALSE(lost) << "the streaming client was closed or lost its echoes";
    EXPECT_EQ(echoed, sent) << "every Test is answered";
    // About 390,000 on a quiet machine, 87,000 once beside a whole CI run: the floor only says the stream was real.
    EXPECT_GT(streamed, 40000) << "the stream did not load the server: this run shows nothing";
    EXPECT_GE(round_trip_ms.size(), 50u);
    EXPECT_LT(percentile(round_trip_ms, 0.99), 250.0);
}

// A client that sends part of a message and then nothing would hold its slot
// for ever: it is closed once the message has waited 30 seconds for its rest
// (found by the four-second scan). A client idle after its Open is kept.
TEST_F(Fairness, AClientThatStopsHalfWayThroughAMessageIsClosedAndAnIdleOneIsKept) {
    auto half = open_tcp("half a message");
    auto idle = open_tcp("idle after its Open");
    ASSERT_TRUE(half && idle);
    const Bytes test = test_request(2, 7);
    ASSERT_TRUE(half->write(test.data(), test.size() / 2));
    const DWORD began = GetTickCount();
    while (!half->closed() && GetTickCount() - began < 120000) {
        auto message = half->read(1000);
        if (message) ADD_FAILURE() << "half a message was answered: " << describe(*message);
    }
    const DWORD waited = GetTickCount() - began;
    ASSERT_TRUE(half->closed()) << "still open after " << waited << " ms";
    EXPECT_GE(waited, 29000u) << "closed before its time";
    std::printf("fairness: half a message closed after %lu ms\n", waited);
    auto echo = exchange(*idle, test_request(3, 8), 10000);
    ASSERT_TRUE(echo) << "the idle client was closed too";
    EXPECT_EQ(echo->id(), uint32_t(kReplyTestEcho));
    EXPECT_EQ(echo->u32(28), 8u);
}

// Four pipe clients connect, open, are answered and close, over and over, on
// a pipe of 16 instances: closed slots are armed again at the next frame, all
// of them (the scanning poll comes only every four seconds).
TEST_F(Fairness, PipeClientsThatComeAndGoKeepFindingInstances) {
    std::atomic<bool> stop{false};
    std::atomic<long> served{0}, no_instance{0}, busy{0}, attempts{0};
    std::vector<test_support::Thread> clients;
    for (int i = 0; i < 4; ++i) {
        clients.emplace_back([&] {
            while (!stop) {
                ++attempts;
                HANDLE pipe = CreateFileA(kChurnPipe, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
                if (pipe == INVALID_HANDLE_VALUE) {
                    const DWORD error = GetLastError();
                    if (error != ERROR_PIPE_BUSY && error != ERROR_FILE_NOT_FOUND) ADD_FAILURE() << "open: error " << error;
                    (error == ERROR_PIPE_BUSY ? busy : no_instance)++;
                    Sleep(1);
                    continue;
                }
                const Bytes open = open_request(1, "fairness churn");
                DWORD done = 0;
                char reply[512];
                if (WriteFile(pipe, open.data(), static_cast<DWORD>(open.size()), &done, nullptr) &&
                    ReadFile(pipe, reply, sizeof reply, &done, nullptr) && done >= 12)
                    ++served;
                CloseHandle(pipe);
            }
        });
    }
    Sleep(4000);
    stop = true;
    for (test_support::Thread& t : clients) t.join();
    std::printf("pipe churn: %ld attempts, %ld served, %ld found no instance, %ld found all busy\n",
                static_cast<long>(attempts), static_cast<long>(served), static_cast<long>(no_instance),
                static_cast<long>(busy));
    EXPECT_GT(served, 200);
    // A client that finds no instance takes it for no server, one that finds all
    // busy must wait. Between two frames the slots that closed stay closed, so
    // some of that depends on the frame rate; with one slot armed again per
    // frame it happened several times as often as a client was served.
    EXPECT_LT(no_instance + busy, served);
    // Once the churn stops, the next frames have armed every slot again: all
    // 16 instances take a client at once, long before the scanning poll.
    Sleep(300);
    std::vector<HANDLE> held;
    const DWORD start = GetTickCount();
    while (held.size() < kChurnSlots && GetTickCount() - start < 500) {
        HANDLE pipe = CreateFileA(kChurnPipe, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (pipe != INVALID_HANDLE_VALUE)
            held.push_back(pipe);
        else
            Sleep(1);
    }
    EXPECT_EQ(held.size(), kChurnSlots) << "instances armed again";
    for (HANDLE h : held) CloseHandle(h);
}

}  // namespace
