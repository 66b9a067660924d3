// Connections over real loopback sockets and pipes: framing across reads,
// close reasons, the send queue and completions of an earlier tenure.
#include <gtest/gtest.h>

#include "velalink/transport/connections/test_support/connection_fixture.hxx"
#include "velalink/transport/connections/transport_state.hxx"
#include "test_thread.hxx"

using namespace connection_test;

namespace {

// The counts a frame's hand-over moves for a slot lie together on one line, which nothing else shares: the
// main thread's read of the slot's state and tenure for every message does not fetch it, and the send
// threads' writes of the queue and the write in flight do not take it from the main thread.
TEST_F(ConnectionTest, TheHandOversCountsShareOneLineOfTheirOwn) {
    SOCKET client;
    RecordingConnection* c = socket_connection(100, &client);
    const auto at = [c](const volatile void* field) {
        return static_cast<const volatile char*>(field) - reinterpret_cast<const volatile char*>(c);
    };
    const auto held = at(&c->held_bytes), refs = at(&c->io_ref_count);
    EXPECT_EQ(refs, held + LONG(sizeof(LONG)));
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(&c->held_bytes) % 8) << "the pair may straddle two lines";
    for (const auto other : {at(&c->state), at(&c->generation), at(&c->queued_bytes), at(&c->write_progress_tick),
                             at(&c->write_in_flight), at(&c->close_reason), at(&c->send_queue)})
        EXPECT_TRUE(other + 64 <= held || other >= refs + 64) << "a field at " << other << " shares their line";
}

TEST_F(ConnectionTest, MessagesSplitOrSharedAcrossReadsArriveWholeAndInOrder) {
    SOCKET client;
    RecordingConnection* c = socket_connection(65535, &client);
    const Bytes a = message(8, 1), b = message(40, 2), big = message(9000, 3);
    send_all(client, a + b);
    Sleep(50);
    // The size word itself split, then the rest in pieces.
    send_all(client, big.substr(0, 2));
    Sleep(50);
    send_all(client, big.substr(2, 3000));
    Sleep(50);
    send_all(client, big.substr(3002));
    ASSERT_TRUE(wait_until([&] { return c->messages().size() == 3; }));
    EXPECT_EQ(c->messages(), (std::vector<Bytes>{a, b, big}));
    EXPECT_EQ(c->receive_capacity, 10240u);
    EXPECT_EQ(c->current_state(), velalink::CONNECTION_CONNECTED);
}

// A reset is seen through a pipe whose client went away (below): Wine's
// abortive socket close on loopback comes through as a graceful one at times.
TEST_F(ConnectionTest, FailuresCloseWithTheirReasonAndStatus) {
    struct Case {
        const char* name;
        Bytes sent;
        velalink::ConnectionCloseReason reason;
        DWORD status;
    };
    const Case cases[] = {
        {"size word 3", size_word(3) + "xxxx", velalink::CLOSE_TOO_SMALL, velalink::kStatusAbort},
        {"above the limit", message(8) + size_word(101), velalink::CLOSE_TOO_LARGE, velalink::kStatusAbort},
        {"peer closed", message(8), velalink::CLOSE_PEER_CLOSED, velalink::kStatusGracefulDisconnect},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        velalink::take_closed_flag();
        SOCKET client;
        RecordingConnection* c = socket_connection(100, &client);
        send_all(client, t.sent);
        if (t.reason == velalink::CLOSE_PEER_CLOSED) shutdown(client, SD_SEND);
        ASSERT_TRUE(wait_until([&] { return c->close_reason != velalink::CLOSE_BY_TRANSPORT; }));
        EXPECT_EQ(c->current_state(), velalink::CONNECTION_IDLE);
        EXPECT_EQ(c->close_reason, t.reason);
        EXPECT_EQ(c->status, t.status);
        EXPECT_EQ(c->current_generation(), 0u);
        EXPECT_TRUE(velalink::take_closed_flag());
        EXPECT_TRUE(c->CheckClosed());
        EXPECT_EQ(c->take_close_reason(), t.reason);
        EXPECT_FALSE(c->CheckClosed());
        // Nothing refused was delivered.
        for (const Bytes& m : c->messages()) EXPECT_EQ(m, message(8));
    }
}

TEST_F(ConnectionTest, QueuedMessagesAreWrittenOneAtATimeInOrder) {
    SOCKET client;
    RecordingConnection* c = socket_connection(1024, &client);
    Bytes expected;
    // Holding the state lock keeps the first write's completion from starting
    // the next one until all are queued.
    EnterCriticalSection(&c->state_lock);
    for (int i = 0; i < 300; ++i) {
        const Bytes m = message(16 + i % 50, i);
        expected += m;
        void* block = velalink::alloc_send_block(static_cast<DWORD>(m.size()));
        memcpy(block, m.data(), m.size());
        ASSERT_TRUE(c->Enqueue(velalink::send_buffer(block, static_cast<DWORD>(m.size()), c->current_generation())));
    }
    EXPECT_EQ(c->writes_posted, 1u);
    EXPECT_EQ(c->send_queue.count(), 299u);
    LeaveCriticalSection(&c->state_lock);
    EXPECT_EQ(recv_exactly(client, expected.size()), expected);
    ASSERT_TRUE(wait_until([&] { return !c->write_in_flight; }));
    EXPECT_EQ(c->send_queue.count(), 0u);
    // Messages that waited behind a write leave together, up to 64 a write.
    EXPECT_EQ(c->writes_posted, 1u + (299u + velalink::kMaxGather - 1) / velalink::kMaxGather);
}

TEST_F(ConnectionTest, AMessageForAConnectionThatIsNotConnectedIsDropped) {
    SOCKET client;
    RecordingConnection* c = socket_connection(1024, &client);
    c->Close(velalink::CLOSE_BY_TRANSPORT, 0);
    void* block = velalink::alloc_send_block(8);
    memcpy(block, message(8).data(), 8);
    velalink::IntrusiveRef<velalink::MessageBuffer> m = velalink::send_buffer(block, 8, 0);
    EXPECT_FALSE(c->Enqueue(m));
    EXPECT_EQ(m->ref_count(), 1) << "the queue kept a reference";
    EXPECT_EQ(c->close_reason, velalink::CLOSE_BY_TRANSPORT);
}

// A read of the previous client, cancelled by its close, must not close the
// slot's next client when its completion comes late.
TEST_F(ConnectionTest, ACompletionOfAnEarlierTenureLeavesTheNextClientAlone) {
    SOCKET first_client;
    RecordingConnection* c = socket_connection(1024, &first_client);
    c->Close(velalink::CLOSE_BY_TRANSPORT, 0);  // its read is still pending
    SOCKET second_client = INVALID_SOCKET, server = INVALID_SOCKET;
    socket_pair(&second_client, &server);
    clients.push_back(second_client);
    c->Adopt(reinterpret_cast<HANDLE>(server));
    Sleep(200);
    EXPECT_EQ(c->current_state(), velalink::CONNECTION_CONNECTED);
    EXPECT_EQ(c->close_reason, velalink::CLOSE_BY_TRANSPORT);
    send_all(second_client, message(12, 9));
    ASSERT_TRUE(wait_until([&] { return c->messages().size() == 1; }));
    EXPECT_EQ(c->messages()[0], message(12, 9));
}

TEST_F(ConnectionTest, ReleasingTheOwnerWithAReadPendingFreesTheConnectionWhenItCompletes) {
    SOCKET client;
    RecordingConnection* c = socket_connection(1024, &client);
    connections.clear();
    EXPECT_EQ(velalink::live_connection_count(), baseline + 1);
    c->Close(velalink::CLOSE_BY_TRANSPORT, 0);
    c->release_io();  // the read's reference keeps it until the cancelled read completes
    EXPECT_TRUE(wait_until([&] { return velalink::live_connection_count() == baseline; }));
}

// A pipe whose client does not read: writes stop completing, the rest waits
// in the queue and leaves in order, in as few writes as it can, once the client reads.
TEST_F(ConnectionTest, APipeWriteInFlightHoldsBackTheQueue) {
    const char* name = "\\\\.\\pipe\\connection_test_queue";
    HANDLE server = CreateNamedPipeA(name, PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED, 0, 1, 512, 512, 0, nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);
    HANDLE client = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(client, INVALID_HANDLE_VALUE);
    auto* c = new RecordingConnection(velalink::CONNECTION_PIPE);
    c->Init(true, server, 0, 1024, false);
    c->Adopt(server);
    connections.push_back(c);
    Bytes expected;
    for (int i = 0; i < 40; ++i) {
        const Bytes m = message(700, i);
        expected += m;
        void* block = velalink::alloc_send_block(700);
        memcpy(block, m.data(), 700);
        ASSERT_TRUE(c->Enqueue(velalink::send_buffer(block, 700, c->current_generation())));
    }
    Sleep(100);
    EXPECT_TRUE(c->write_in_flight);
    EXPECT_GT(c->send_queue.count(), 30u);
    Bytes got(expected.size(), '\0');
    DWORD total = 0;
    while (total < got.size()) {
        DWORD n = 0;
        ASSERT_TRUE(ReadFile(client, &got[total], static_cast<DWORD>(got.size() - total), &n, nullptr));
        total += n;
    }
    EXPECT_EQ(got, expected);
    ASSERT_TRUE(wait_until([&] { return !c->write_in_flight; }));
    // The first message alone, then the 39 queued behind it copied into one write.
    EXPECT_EQ(c->writes_posted, 2u);
    // And the pipe reads: a message from the client is framed like a socket's.
    DWORD written = 0;
    const Bytes m = message(30, 7);
    ASSERT_TRUE(WriteFile(client, m.data(), 30, &written, nullptr));
    ASSERT_TRUE(wait_until([&] { return c->messages().size() == 1; }));
    EXPECT_EQ(c->messages()[0], m);
    CloseHandle(client);
    ASSERT_TRUE(wait_until([&] { return c->current_state() == velalink::CONNECTION_IDLE; }));
    // The state is read without the connection's lock, so the reason may follow it by a moment.
    EXPECT_TRUE(wait_until([&] { return c->close_reason == velalink::CLOSE_RESET; })) << c->close_reason;
}

}  // namespace

namespace {

// A read completion that is still handing its message on while the main thread
// closes and re-arms the slot: the close waits for the cut under way, and the
// message carries the read's own tenure, never the new client's (nor
// generation 0 of the closed slot).
TEST_F(ConnectionTest, AMessageCarriesTheGenerationOfTheReadThatReceivedIt) {
    for (bool rearm : {true, false}) {
        SCOPED_TRACE(rearm ? "closed and re-armed" : "closed");
        SOCKET client;
        RecordingConnection* c = socket_connection(1024, &client);
        const DWORD first = c->current_generation();
        ASSERT_NE(first, 0u);
        HANDLE entered = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        HANDLE closed = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        c->on_deliver = [&] {
            SetEvent(entered);
            WaitForSingleObject(release, 5000);
        };
        send_all(client, message(16, 1));
        ASSERT_EQ(WaitForSingleObject(entered, 5000), WAIT_OBJECT_0);
        DWORD now = 0;
        test_support::Thread closer([&] {
            c->Close(velalink::CLOSE_BY_TRANSPORT, 0);
            if (rearm) c->Rearm();
            now = c->current_generation();
            SetEvent(closed);
        });
        EXPECT_EQ(WaitForSingleObject(closed, 200), static_cast<DWORD>(WAIT_TIMEOUT)) << "closed during the cut";
        SetEvent(release);
        closer.join();
        ASSERT_TRUE(wait_until([&] { return c->messages().size() == 1; }));
        std::lock_guard<std::mutex> hold(c->lock);
        EXPECT_EQ(c->generations[0], first);
        EXPECT_NE(c->generations[0], now);
        CloseHandle(entered);
        CloseHandle(release);
        CloseHandle(closed);
    }
}

}  // namespace
