// A slot's tenure over real loopback sockets: what was meant for a client that
// has gone never reaches the slot's next client, and a close waits for every
// read call still under way, however many threads are inside one.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "test_thread.hxx"
#include "velalink/transport/connections/test_support/connection_fixture.hxx"
#include "velalink/transport/connections/transport_state.hxx"
#include "velalink/transport/endpoints/comm_server.hxx"
#include "velalink/transport/endpoints/send_threads.hxx"
#include "velalink/transport/handover/received_queue.hxx"

using namespace connection_test;

namespace {

std::mutex g_lock;
std::vector<Bytes> g_dispatched;
void record(int, const BYTE* data, DWORD size) {
    std::lock_guard<std::mutex> hold(g_lock);
    g_dispatched.emplace_back(reinterpret_cast<const char*>(data), size);
}
// Dispatches until that message was handed on.
bool dispatched(const Bytes& wanted) {
    return wait_until([&] {
        while (CommServer_DispatchOne()) {
        }
        std::lock_guard<std::mutex> hold(g_lock);
        for (const Bytes& b : g_dispatched)
            if (b == wanted) return true;
        return false;
    });
}

// Holds the first call of a hook on the chosen slot (and thread, when one is chosen) until released.
struct Gate {
    HANDLE entered = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::atomic<void*> slot{nullptr};
    std::atomic<DWORD> thread{0};
    std::atomic<int> calls{0};
    ~Gate() {
        CloseHandle(entered);
        CloseHandle(release);
    }
    void pass(void* connection) {
        if (connection != slot.load()) return;
        if (thread.load() != 0 && thread.load() != GetCurrentThreadId()) return;
        if (calls.fetch_add(1) != 0) return;
        SetEvent(entered);
        WaitForSingleObject(release, 10000);
    }
};
Gate* g_gate = nullptr;
// The two read calls of the race below: one held once returned, the next held before its call.
struct ReadCalls {
    Gate returned, before;
};
ReadCalls* g_calls = nullptr;

class TenureTest : public testing::Test {
protected:
    void SetUp() override {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 0), &data);
        CommServer_SetDispatcher(record);
        std::lock_guard<std::mutex> hold(g_lock);
        g_dispatched.clear();
    }
    void TearDown() override {
        if (g_gate) SetEvent(g_gate->release);
        if (g_calls) SetEvent(g_calls->returned.release), SetEvent(g_calls->before.release);
        velalink::send_handoff_hook = nullptr;
        velalink::read_call_hook = nullptr;
        velalink::arm_call_hook = nullptr;
        CommServer_StopTransport();
        velalink::normal_queue().clear();
        CommServer_SetDispatcher(nullptr);
        velalink::take_closed_flag();
        for (SOCKET s : clients) closesocket(s);
        WSACleanup();
    }
    // One TCP slot; its index and the port it listens on.
    void start_one_slot() {
        velalink::EndpointConfig c;
        c.Protocol = "IPv4";
        c.Scope = "global";
        c.MaxClients = 1;
        c.Port = "0";
        c.MaxRecvSize = 8192;
        CommServer_StartEndpoint(c);
        ASSERT_EQ(CommServer_SlotCount(), 1);
        index = velalink::next_connection_index() - 1;
        slot = CommServer_FindConnection(index);
        ASSERT_NE(slot, nullptr);
        sockaddr_in bound{};
        int length = sizeof(bound);
        ASSERT_EQ(getsockname(slot->listening_socket, reinterpret_cast<sockaddr*>(&bound), &length), 0);
        port = ntohs(bound.sin_port);
    }
    // A client that has been heard: the slot is Connected for it.
    SOCKET heard_client(int seed) {
        SOCKET s = connect_loopback(port);
        EXPECT_NE(s, INVALID_SOCKET);
        clients.push_back(s);
        const Bytes hello = message(20, seed);
        send_all(s, hello);
        EXPECT_TRUE(dispatched(hello));
        return s;
    }
    int index = -1;
    WORD port = 0;
    // The first client leaves; true once the poll's look finds its slot closed.
    bool first_client_left() {
        closesocket(clients.front());
        clients.erase(clients.begin());
        int closed = -1;
        return wait_until([&] { return CommServer_NextClosed(true, &closed, nullptr, nullptr); }) && closed == index;
    }
    velalink::CommServerConnection* slot = nullptr;
    std::vector<SOCKET> clients;
};

// A reply handed to the send threads for the first client waits there while
// that client leaves, the poll re-arms its slot and a second client is heard
// on it: the reply is dropped, and the second client's first bytes are its own.
TEST_F(TenureTest, AHandedOffReplyOfAClientThatWentNeverReachesTheSlotsNextClient) {
    start_one_slot();
    SOCKET first = heard_client(1);
    Gate gate;
    g_gate = &gate;
    gate.slot = slot;
    velalink::send_handoff_hook = [](velalink::CommServerConnection* s) { g_gate->pass(s); };
    const Bytes for_first = message(48, 7);
    CommServer_SendToConnection(index, block_of(for_first), DWORD(for_first.size()));
    ASSERT_EQ(WaitForSingleObject(gate.entered, 5000), WAIT_OBJECT_0);

    closesocket(first);
    clients.erase(clients.begin());
    int closed = -1;
    ASSERT_TRUE(wait_until([&] { return CommServer_NextClosed(true, &closed, nullptr, nullptr); }));
    ASSERT_EQ(closed, index);
    CommServer_Rearm(index);
    SOCKET second = heard_client(2);

    SetEvent(gate.release);
    ASSERT_TRUE(wait_until([] { return velalink::send_threads_pending() == 0; }));
    const Bytes for_second = message(32, 9);
    CommServer_SendToConnection(index, block_of(for_second), DWORD(for_second.size()));
    EXPECT_EQ(recv_exactly(second, for_second.size()), for_second);
    g_gate = nullptr;
}

// The poll's re-arm begins the slot's next tenure at once, and the socket and
// its accept are made on the slot's completion thread: under Wine those calls
// are several wineserver round trips each, and a storm of connections held
// the main thread in them for seconds.
std::atomic<DWORD> g_arming_thread{0};
TEST_F(TenureTest, TheNextTenureBeginsAtOnceAndItsSocketIsMadeOffTheMainThread) {
    start_one_slot();
    heard_client(1);
    const DWORD old_tenure = slot->current_generation();
    velalink::arm_call_hook = [](velalink::CommServerConnection*) { g_arming_thread = GetCurrentThreadId(); };
    ASSERT_TRUE(first_client_left());
    CommServer_Rearm(index);
    EXPECT_NE(slot->current_generation(), 0u);
    EXPECT_NE(slot->current_generation(), old_tenure);
    ASSERT_TRUE(wait_until([] { return g_arming_thread.load() != 0; }));
    EXPECT_NE(g_arming_thread.load(), GetCurrentThreadId()) << "the socket was made on the main thread";
    heard_client(2);  // the slot serves its next client
}

// A stop that comes while a re-arm waits for its completion thread closes the
// slot; the arm, when it runs, sees the tenure gone and leaves nothing open, and
// the stop finds every slot gone within its wait.
TEST_F(TenureTest, AStopBetweenTheReArmAndItsArmLeavesNoSlotBehind) {
    start_one_slot();
    heard_client(1);
    Gate gate;
    g_gate = &gate;
    gate.slot = slot;
    velalink::arm_call_hook = [](velalink::CommServerConnection* s) { g_gate->pass(s); };
    ASSERT_TRUE(first_client_left());
    CommServer_Rearm(index);
    ASSERT_EQ(WaitForSingleObject(gate.entered, 5000), WAIT_OBJECT_0);
    HANDLE stopped = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    test_support::Thread stopper([&] {
        CommServer_StopTransport();
        SetEvent(stopped);
    });
    Sleep(100);  // the stop has closed the slot and waits for it
    SetEvent(gate.release);
    EXPECT_EQ(WaitForSingleObject(stopped, 10000), WAIT_OBJECT_0);
    stopper.join();
    EXPECT_EQ(velalink::live_connection_count(), 0) << "a slot outlived the stop";
    CloseHandle(stopped);
    g_gate = nullptr;
}

// Two read calls of the slot under way at once: the main thread, taking what
// waited while the client's reads were paused, has made the call that resumes
// them and is held before it counts the read as posted, while that read
// completes on the slot's completion thread, which prepares the next read and
// is held before its own call. The first then goes on. A close must wait for
// the second call before it lets the socket go: otherwise the slot is re-armed
// and its next client accepted meanwhile, and the old tenure's read is posted
// on the new client's socket, into a receive buffer that is no longer its own,
// and takes bytes of that client's stream.
void hold_read_calls(velalink::CommConnection* c, bool returned) {
    if (returned)
        g_calls->returned.pass(c);
    else if (g_calls->returned.calls.load() > 0)
        g_calls->before.pass(c);
}

TEST_F(TenureTest, ACloseWaitsForEveryReadCallUnderWayAndTheNextClientKeepsItsStream) {
    start_one_slot();
    SOCKET first = heard_client(1);
    ReadCalls calls;
    g_calls = &calls;
    calls.returned.slot = slot;
    calls.before.slot = slot;
    // Messages that wait for the main thread until the slot's reads pause, each read whole before the next is sent.
    constexpr DWORD kLarge = 4096;
    const DWORD count = velalink::kReceiveWaitLimit / kLarge;
    for (DWORD i = 0; i < count; ++i) {
        send_all(first, message(kLarge, 100 + int(i)));
        ASSERT_TRUE(wait_until([&] { return velalink::normal_queue().count() == i + 1; }));
    }
    ASSERT_TRUE(wait_until([&] { return slot->read_paused == 1; }));
    velalink::read_call_hook = hold_read_calls;
    // The main thread takes them; the read that resumes the slot is posted there, and held once its call returned.
    test_support::Thread main_thread([&] {
        calls.returned.thread = GetCurrentThreadId();
        const DWORD until = GetTickCount() + 5000;
        while (calls.returned.calls.load() == 0 && GetTickCount() < until) CommServer_DispatchOne();
    });
    ASSERT_EQ(WaitForSingleObject(calls.returned.entered, 5000), WAIT_OBJECT_0);
    // That read completes on the completion thread, which prepares the next and is held before its call.
    const Bytes third = message(28, 3);
    send_all(first, third);
    ASSERT_EQ(WaitForSingleObject(calls.before.entered, 5000), WAIT_OBJECT_0);
    SetEvent(calls.returned.release);
    main_thread.join();
    ASSERT_TRUE(dispatched(third));
    Sleep(50);  // the first call has counted its read as posted

    // The main thread's close and the poll's re-arm.
    HANDLE rearmed = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    test_support::Thread closer([&] {
        slot->Close(velalink::CLOSE_BY_TRANSPORT, 0);
        CommServer_Rearm(index);
        SetEvent(rearmed);
    });
    const bool closed_while_held = WaitForSingleObject(rearmed, 300) == WAIT_OBJECT_0;
    SOCKET second = INVALID_SOCKET;
    if (closed_while_held) {
        // The next client is accepted while the old read call is still to be made.
        second = heard_client(20);
        SetEvent(calls.before.release);
        closer.join();
    } else {
        SetEvent(calls.before.release);
        closer.join();
        second = heard_client(20);
    }
    EXPECT_FALSE(closed_while_held) << "the close let the socket go while a read call was under way";
    const DWORD tenure = slot->current_generation();
    // Its stream arrives whole, in order, in several writes.
    std::vector<Bytes> sent;
    for (int i = 0; i < 9; ++i) {
        sent.push_back(message(40 + i, 30 + i));
        send_all(second, sent.back());
        Sleep(20);
    }
    EXPECT_TRUE(dispatched(sent.back()));
    std::vector<Bytes> got;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        for (const Bytes& b : g_dispatched)
            if (b.size() >= 40 && b.size() < 49) got.push_back(b);
    }
    EXPECT_EQ(got, sent);
    EXPECT_EQ(slot->current_state(), velalink::CONNECTION_CONNECTED);
    EXPECT_EQ(slot->current_generation(), tenure);
    CloseHandle(rearmed);
    g_calls = nullptr;
}

}  // namespace
