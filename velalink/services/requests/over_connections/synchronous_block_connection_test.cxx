// The synchronous block over real connections of the running server: a blocked
// client that goes away must not hold the main thread in its wait. The server
// starts and stops the transport, so the test runs in a child process of its own.
#include <winsock2.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>

#include "appframe/chains.h"
#include "platform/threads/chains.hxx"
#include "test_support.hxx"
#include "test_thread.hxx"
#include "velalink/services/requests/requests_service.hxx"
#include "velalink/services/requests/synchronous_block.hxx"
#include "velalink/services/sysevents/system_events.hxx"
#include "velalink/transport/dispatch/send.hxx"
#include "velalink/transport/endpoints/comm_server.hxx"
#include "velalink/transport/server/client_versions.hxx"
#include "velalink/transport/server/transport_points.hxx"
#include "velalink/transport/server/velalink_server.hxx"
#include "velalink/transport/trace/trace_settings.hxx"

namespace {

using Bytes = std::string;

// A program of its own: its server takes connection slots that the other request
// tests' fixture expects to be its own. Naming the families it serves links them in.
void (*volatile g_families[])(velalink::SessionMethods&) = {velalink::requests_service_fill,
                                                             velalink::system_events_fill};

constexpr char kPipeName[] = "VelaLinkBlockTest\\closing";
constexpr char kPipePath[] = "\\\\.\\pipe\\VelaLinkBlockTest\\closing";

uint32_t word_at(const Bytes& b, size_t offset) {
    uint32_t v = 0;
    if (offset + 4 <= b.size()) std::memcpy(&v, b.data() + offset, 4);
    return v;
}

Bytes message(uint32_t id, uint32_t size, uint32_t send_id) {
    Bytes m(size, '\0');
    const uint32_t words[4] = {size, 21, id, send_id};
    std::memcpy(&m[0], words, 16);
    return m;
}
template <typename T>
void put(Bytes& m, size_t offset, T value) {
    std::memcpy(&m[offset], &value, sizeof value);
}

// The server's main-thread work: received messages, then one frame.
void pump() {
    while (velalink::server_dispatch_one()) {
    }
    chain_execute(1, 0, nullptr);
}

// A client on the server's pipe, reading whole messages.
class PipeClient {
public:
    PipeClient() {
        for (int tries = 0; tries < 100 && pipe_ == INVALID_HANDLE_VALUE; ++tries) {
            pipe_ = CreateFileA(kPipePath, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
            if (pipe_ == INVALID_HANDLE_VALUE) Sleep(10);
        }
    }
    ~PipeClient() { close(); }
    bool connected() const { return pipe_ != INVALID_HANDLE_VALUE; }
    bool send(const Bytes& bytes) {
        DWORD written = 0;
        return WriteFile(pipe_, bytes.data(), DWORD(bytes.size()), &written, nullptr) && written == bytes.size();
    }
    // Bytes waiting now; -1 when the pipe is gone.
    int available() {
        DWORD count = 0;
        if (!PeekNamedPipe(pipe_, nullptr, 0, nullptr, &count, nullptr)) return -1;
        return int(count);
    }
    // The next whole message, blocking.
    Bytes read_message() {
        Bytes size = read(4);
        const uint32_t n = word_at(size, 0);
        if (size.size() < 4 || n < 4 || n > 65536) return size;
        return size + read(n - 4);
    }
    void close() {
        if (pipe_ != INVALID_HANDLE_VALUE) CloseHandle(pipe_);
        pipe_ = INVALID_HANDLE_VALUE;
    }

private:
    Bytes read(size_t count) {
        Bytes out(count, '\0');
        size_t got = 0;
        while (got < count) {
            DWORD n = 0;
            if (!ReadFile(pipe_, &out[got], DWORD(count - got), &n, nullptr) || n == 0) break;
            got += n;
        }
        out.resize(got);
        return out;
    }
    HANDLE pipe_ = INVALID_HANDLE_VALUE;
};

Bytes open_request() {
    Bytes m = message(0xF0000001, 296, 1);
    std::memcpy(&m[16], "Block test client", 18);
    const uint32_t tail[6] = {0, velalink::kTagVLX, 3, 0, 0, 0};
    std::memcpy(&m[272], tail, sizeof tail);
    return m;
}

bool wait_until(const std::function<bool()>& done, DWORD ms = 5000) {
    for (DWORD waited = 0; waited < ms; waited += 5) {
        pump();
        if (done()) return true;
        Sleep(5);
    }
    return done();
}

class BlockOverConnectionChild : public testing::Test {
protected:
    void SetUp() override {
        if (!test_support::is_child()) GTEST_SKIP() << "runs only as a child process";
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
        platform::chain_system_init();
        folder_ = test_support::make_temp_dir("block");
        ASSERT_TRUE(test_support::write_file(folder_ + "VelaLink.ini", "[VelaLink]\r\n"));
        velalink::trace_settings_path_set((folder_ + "VelaLink.ini").c_str());
        velalink::EndpointConfig endpoint;
        endpoint.Protocol = "Pipe";
        endpoint.Scope = "local";
        endpoint.Port = kPipeName;
        endpoint.MaxClients = 4;
        endpoint.MaxRecvSize = 41088;
        velalink::server_start(endpoint);
    }
    void TearDown() override {
        if (!test_support::is_child()) return;
        velalink::server_stop();
        velalink::trace_settings_path_set(nullptr);
        platform::chain_system_shutdown();
        WSACleanup();
    }
    // Opens the client; the index of its connection.
    static int open(PipeClient& client) {
        EXPECT_TRUE(client.connected());
        EXPECT_TRUE(client.send(open_request()));
        EXPECT_TRUE(wait_until([&] { return client.available() >= 308; }));
        EXPECT_EQ(2u, word_at(client.read_message(), 8));
        return velalink::current_client_index();
    }
    std::string folder_;
};

TEST(BlockOverConnection, AClientThatClosesWhileBlockedEndsItsBlockAndItsSession) {
    EXPECT_EQ(0u, test_support::run_self("--gtest_filter=BlockOverConnectionChild.* --child", 60000));
}

TEST_F(BlockOverConnectionChild, ClosingWhileBlocked) {
    PipeClient blocked, watcher;
    const int blocked_index = open(blocked);
    open(watcher);
    velalink::ClientSession* session = velalink::velalink_server()->FindClient(blocked_index);
    ASSERT_NE(nullptr, session);
    const int32_t blocked_client = session->client_number();

    // The other client watches the frames.
    Bytes frame = message(0xF0000017, 276, 2);
    put(frame, 16, uint32_t{7});
    std::memcpy(&frame[20], "Frame", 6);
    ASSERT_TRUE(watcher.send(frame));

    // A block that never times out, and the client closes as soon as it is told of it.
    Bytes timeout = message(0xF0000060, 20, 2);
    put(timeout, 16, 1e30f);
    Bytes block = message(0xF000005E, 40, 3);
    put(block, 16, uint32_t{9});
    put(block, 20, uint32_t{1});  // once
    ASSERT_TRUE(blocked.send(timeout));
    ASSERT_TRUE(blocked.send(block));
    std::atomic<bool> told{false}, returned{false}, rescued{false};
    test_support::Thread client([&] {
        while (word_at(blocked.read_message(), 8) != 29) {
        }
        told = true;
        blocked.close();
        // Bounded: a wait that never ends is ended from here, and the test fails.
        for (int waited = 0; waited < 1000 && !returned; ++waited) Sleep(10);
        if (!returned) {
            rescued = true;
            velalink::synchronous_block_forget(blocked_client);
        }
    });
    ASSERT_TRUE(wait_until([&] { return told.load(); }));
    returned = true;
    client.join();
    EXPECT_FALSE(rescued) << "the wait held the main thread until it was ended from outside";
    EXPECT_FALSE(velalink::synchronous_block_is_blocked(blocked_client));

    // The frames go on for the other client, and the closed client's session ends at the poll.
    int frames = 0;
    EXPECT_TRUE(wait_until([&] {
        while (watcher.available() >= 36) {
            const Bytes m = watcher.read_message();
            if (word_at(m, 8) == 7 && word_at(m, 16) == 7) ++frames;
        }
        return frames >= 5 && !velalink::velalink_server()->FindClient(blocked_index);
    }));
    EXPECT_GE(frames, 5);
    EXPECT_EQ(nullptr, velalink::velalink_server()->FindClient(blocked_index));
    EXPECT_EQ(0u, velalink::velalink_server()->clients().count(blocked_client));
}

}  // namespace
