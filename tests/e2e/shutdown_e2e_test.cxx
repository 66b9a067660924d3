// End to end: the host ends within a bound of being told to, whatever its clients do: sessions that never read
// what they ask for on every frame, sessions of changed-only requests whose answers never change (their walks
// find nothing to send), and clients that keep connecting and leaving over TCP and the pipe while it stops.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "test_support.hxx"
#include "tests/e2e/test_support/e2e_client.hxx"

namespace e2e {
namespace {

using namespace vlwire;

constexpr uint32_t kChangedOnly = 1;
constexpr uint32_t kDatums = 255;  // the most one definition holds

// A definition of 255 256-byte strings, asked for on every visual frame by `requests` requests.
bool ask_every_frame(Session& s, uint32_t requests, uint32_t flags) {
    Bytes batch;
    for (uint32_t i = 0; i < kDatums; ++i) {
        const Bytes datum = add_to_data_definition(s.next(), 1, "TITLE", "", kString256);
        batch.insert(batch.end(), datum.begin(), datum.end());
    }
    for (uint32_t r = 1; r <= requests; ++r) {
        const Bytes request = request_data_on_sim_object(s.next(), r, 1, kUserObject, kVisualFrame, flags);
        batch.insert(batch.end(), request.begin(), request.end());
    }
    return s.write(batch);
}

// Connects and leaves until told to stop: over TCP with an Open half the time, over the pipe.
void keep_connecting(unsigned port, const std::atomic<bool>& stop, std::atomic<int>& connections) {
    for (unsigned n = 0; !stop; ++n) {
        std::unique_ptr<Connection> c =
            n % 3 == 2 ? connect_pipe(kDefaultPipe, 200) : connect_tcp(AF_INET, port);
        if (!c) {
            Sleep(5);
            continue;
        }
        ++connections;
        if (n % 2) c->write(open_request(1, "comes and goes"));
        c->close();
    }
}

TEST(EndToEndShutDown, TheHostEndsWhileClientsNeverReadKeepConnectingAndWalk) {
    HostProcess* host = shared_host();
    ASSERT_TRUE(host);
    // Sessions that ask for about 260 KiB a frame and never read a byte of it, over TCP and the pipe.
    std::vector<Session> never_read;
    for (Channel channel : {Channel::kIPv4, Channel::kIPv4, Channel::kPipe, Channel::kPipe}) {
        never_read.push_back(open_session_or_fail(channel));
        ASSERT_TRUE(never_read.back().connection);
        ASSERT_TRUE(ask_every_frame(never_read.back(), 4, 0));
    }
    // Sessions whose 40 changed-only requests are walked on every frame and, once the first answers went, find
    // nothing changed; a thread reads what they get.
    std::vector<Session> walkers;
    for (int i = 0; i < 16; ++i) {
        walkers.push_back(open_session_or_fail(Channel::kIPv4));
        ASSERT_TRUE(walkers.back().connection);
        ASSERT_TRUE(ask_every_frame(walkers.back(), 40, kChangedOnly));
    }
    std::atomic<bool> stop{false};
    std::atomic<int> answers{0}, connections{0};
    std::thread reader([&] {
        while (!stop)
            for (Session& s : walkers)
                while (s.connection->read(1)) ++answers;
    });
    std::vector<std::thread> connectors;
    for (int i = 0; i < 2; ++i)
        connectors.emplace_back(keep_connecting, host->port_v4(), std::cref(stop), std::ref(connections));
    // The walks are under way: every walker's first answers came (no assertion from here until the threads are
    // joined).
    for (int waited = 0; waited < 1200 && answers < 16 * 40; ++waited) Sleep(100);
    EXPECT_GE(answers.load(), 16 * 40) << "the walkers' first answers";

    // Told to end (its main window closed) while all of that goes on: a watchdog well past the host's own bound.
    const DWORD code = host->stop(180000);
    const std::vector<std::string> lines = host->lines();
    stop = true;
    for (std::thread& t : connectors) t.join();
    reader.join();
    stop_shared_host();
    EXPECT_EQ(code, 0u) << "the host's exit status (STILL_ACTIVE: it had not ended after three minutes)";
    EXPECT_GT(connections.load(), 0) << "the clients that come and go connected";
    bool complete = false;
    for (const std::string& line : lines) {
        complete = complete || line.find("host: shut-down complete") != std::string::npos;
        EXPECT_EQ(line.find("did not end within"), std::string::npos) << line;
    }
    EXPECT_TRUE(complete) << "the host's shut-down ran to its end";
    // The walkers and the sessions that never read got their quit message, or saw their stream end.
    for (Session& s : walkers) {
        while (s.connection->read(2000)) {
        }
        EXPECT_TRUE(s.connection->closed());
    }
}

// A client of the in-process channel (through the relay, whose writer thread writes the server's messages) that
// asks for about 260 KiB a frame and never reads: once the relay's pipe is full its writes wait, and the relay
// gives the client up rather than hold its queue, and the host's end, for ever.
TEST(EndToEndShutDown, AnInProcessClientThatNeverReadsHoldsNeitherTheFramesNorTheEnd) {
    HostProcess* host = shared_host();
    ASSERT_TRUE(host);
    Session never_reads = open_session_or_fail(Channel::kInProcess);
    ASSERT_TRUE(never_reads.connection);
    ASSERT_TRUE(ask_every_frame(never_reads, 4, 0));
    // Long past the relay pipe's 64 KiB: other clients are answered, and so is a new in-process one.
    Sleep(7000);
    Session watcher = open_session_or_fail(Channel::kIPv4);
    ASSERT_TRUE(watcher.connection);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(watcher.write(test_request(watcher.next(), 8 + i)));
        EXPECT_TRUE(watcher.wait_for(kReplyTestEcho, 30000)) << "the host answered nobody beside the client";
        Sleep(500);
    }
    // The relay gave the client up, and serves the next one.
    Session next = open_session_or_fail(Channel::kInProcess);
    ASSERT_TRUE(next.connection);
    ASSERT_TRUE(next.write(test_request(next.next(), 11)));
    EXPECT_TRUE(next.wait_for(kReplyTestEcho, 30000)) << "a new in-process client after the one given up";
    const DWORD code = host->stop(180000);
    stop_shared_host();
    EXPECT_EQ(code, 0u) << "the host's exit status (STILL_ACTIVE: it had not ended after three minutes)";
}

// Told to stop while it is still starting, before it named its main window (as a busy machine can leave its
// line unread when a quick test is done): the close waits for the window, and the host ends through its main loop.
TEST(EndToEndShutDown, AHostStoppedWhileItStartsEndsThroughItsMainLoop) {
    stop_shared_host();  // one host in the prefix at a time
    HostProcess host;
    ASSERT_TRUE(host.start(test_support::bin_dir() + "host.exe", "", stdout, "    starting| ")) << host.error();
    const DWORD code = host.stop(180000);
    EXPECT_EQ(code, 0u) << "the host's exit status (STILL_ACTIVE: it had not ended after three minutes)";
    bool loop_ended = false;
    for (const std::string& line : host.lines()) loop_ended |= line.find("host: main loop ended") != std::string::npos;
    EXPECT_TRUE(loop_ended) << "the host ran its main loop and ended it";
}

}  // namespace
}  // namespace e2e
