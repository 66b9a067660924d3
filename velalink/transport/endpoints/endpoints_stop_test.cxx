// The transport stop and the completion threads over real pipes and sockets:
// one set of completion ports however the first clients come, a stop that takes what
// the slots take, and a read of an earlier client that never reaches the next.
#include <winsock2.h>
#include <windows.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "test_thread.hxx"
#include "velalink/transport/connections/test_support/connection_fixture.hxx"
#include "velalink/transport/connections/transport_state.hxx"
#include "velalink/transport/endpoints/comm_server.hxx"
#include "velalink/transport/handover/received_queue.hxx"

using namespace connection_test;
using velalink::EndpointConfig;

namespace {

// Threads of this process, as the system lists them.
int thread_count() {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return -1;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof(entry);
    int count = 0;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
        if (entry.th32OwnerProcessID == GetCurrentProcessId()) ++count;
    CloseHandle(snapshot);
    return count;
}

EndpointConfig endpoint_config(const char* protocol, const char* port, DWORD clients) {
    EndpointConfig c;
    c.Protocol = protocol;
    c.Scope = "global";
    c.MaxClients = clients;
    c.Port = port;
    c.MaxRecvSize = 8192;
    return c;
}
EndpointConfig pipe_config(const char* name, DWORD clients) { return endpoint_config("Pipe", name, clients); }

std::mutex g_lock;
std::vector<std::pair<int, Bytes>> g_dispatched;
void record(int index, const BYTE* data, DWORD size) {
    std::lock_guard<std::mutex> hold(g_lock);
    g_dispatched.emplace_back(index, Bytes(reinterpret_cast<const char*>(data), size));
}
size_t dispatched_count() {
    std::lock_guard<std::mutex> hold(g_lock);
    return g_dispatched.size();
}

class StopTest : public testing::Test {
protected:
    void SetUp() override {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 0), &data);
        CommServer_SetDispatcher(record);
        std::lock_guard<std::mutex> hold(g_lock);
        g_dispatched.clear();
    }
    void TearDown() override {
        CommServer_StopTransport();
        velalink::read_cut_hook = nullptr;
        velalink::normal_queue().clear();
        CommServer_SetDispatcher(nullptr);
        velalink::take_closed_flag();
        WSACleanup();
    }
    // Wall time of one transport stop, in milliseconds.
    static DWORD timed_stop() {
        const DWORD start = GetTickCount();
        CommServer_StopTransport();
        return GetTickCount() - start;
    }
};

// Clients that come at once to a pipe-only endpoint that has just started are
// taken by the slots' connect callbacks together, each binding its pipe to a
// completion port: one set of ports and their threads is made, and the stop ends them.
TEST_F(StopTest, ClientsConnectingAtOnceAtStartMakeOneSetOfCompletionPortsAndTheStopEndsItsThreads) {
    const char* path = "\\\\.\\pipe\\endpoints_stop_test_start";
    constexpr int kClients = 32;
    const int threads_before = thread_count();
    ASSERT_GT(threads_before, 0);
    for (int cycle = 0; cycle < 8; ++cycle) {
        SCOPED_TRACE(cycle);
        CommServer_StartEndpoint(pipe_config("endpoints_stop_test_start", kClients));
        ASSERT_EQ(CommServer_SlotCount(), kClients);
        HANDLE go = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        std::atomic<int> ready{0}, connected{0};
        std::vector<HANDLE> handles(kClients, INVALID_HANDLE_VALUE);
        std::vector<test_support::Thread> clients;
        for (int i = 0; i < kClients; ++i) {
            clients.emplace_back([&, i] {
                ++ready;
                WaitForSingleObject(go, 10000);
                handles[i] = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
                if (handles[i] == INVALID_HANDLE_VALUE) return;
                DWORD written = 0;
                const Bytes hello = message(16, i);
                if (WriteFile(handles[i], hello.data(), 16, &written, nullptr)) ++connected;
            });
        }
        ASSERT_TRUE(wait_until([&] { return ready == kClients; }));
        Sleep(10);  // all of them wait on the event
        SetEvent(go);
        for (test_support::Thread& t : clients) t.join();
        EXPECT_EQ(connected, kClients);
        EXPECT_TRUE(wait_until([&] {
            while (CommServer_DispatchOne()) {
            }
            return dispatched_count() == static_cast<size_t>(kClients * (cycle + 1));
        }, 10000)) << dispatched_count();
        EXPECT_EQ(velalink::completion_thread_count(), 3);
        const DWORD took = timed_stop();
        // A second set's threads would hold the stop 2 s each, and never end.
        EXPECT_LT(took, 1000u);
        EXPECT_EQ(velalink::live_connection_count(), 0);
        EXPECT_TRUE(wait_until([] { return velalink::completion_thread_count() == 0; }, 5000))
            << velalink::completion_thread_count() << " completion threads still run";
        for (HANDLE h : handles)
            if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
        CloseHandle(go);
    }
    // The system's pool ends its idle workers after some seconds; its wait thread stays once made.
    EXPECT_TRUE(wait_until([&] { return thread_count() <= threads_before + 1; }, 20000))
        << thread_count() << " threads, " << threads_before << " before";
}

// Armed pipe slots go within milliseconds of the stop's close: the stop takes
// about that, not a fixed sleep.
TEST_F(StopTest, AStopWithArmedPipeSlotsTakesWhatTheSlotsTake) {
    std::vector<DWORD> took;
    for (int i = 0; i < 5; ++i) {
        CommServer_StartEndpoint(pipe_config("endpoints_stop_test_armed", 16));
        ASSERT_EQ(CommServer_SlotCount(), 16);
        took.push_back(timed_stop());
        EXPECT_EQ(velalink::live_connection_count(), 0);
    }
    std::sort(took.begin(), took.end());
    EXPECT_LT(took[took.size() / 2], 125u) << "median of five stops, in ms";
}

HANDLE g_cut_entered = nullptr, g_cut_release = nullptr;
velalink::CommConnection* g_cut_slot = nullptr;
void hold_cut(velalink::CommConnection* connection) {
    if (connection != g_cut_slot) return;
    g_cut_slot = nullptr;  // once
    SetEvent(g_cut_entered);
    WaitForSingleObject(g_cut_release, 500);
}

// A read of the slot's client is being cut while the main thread closes the
// slot (a reply past the send-queue limit), the poll re-arms it and the next
// client connects and writes: the old read must neither frame the new client's
// bytes nor post a second read for it. The new client's messages all arrive,
// in order and whole, and its slot stays open.
TEST_F(StopTest, AReadOfTheLastClientBeingCutNeverActsForTheNext) {
    CommServer_StartEndpoint(endpoint_config("IPv4", "0", 1));
    ASSERT_EQ(CommServer_SlotCount(), 1);
    const int index = velalink::next_connection_index() - 1;
    velalink::CommServerConnection* slot = CommServer_FindConnection(index);
    ASSERT_NE(slot, nullptr);
    sockaddr_in bound{};
    int length = sizeof(bound);
    ASSERT_EQ(getsockname(slot->listening_socket, reinterpret_cast<sockaddr*>(&bound), &length), 0);
    const WORD port = ntohs(bound.sin_port);

    SOCKET first = connect_loopback(port);
    ASSERT_NE(first, INVALID_SOCKET);
    send_all(first, message(16, 1));
    ASSERT_TRUE(wait_until([] {
        CommServer_DispatchOne();
        return dispatched_count() == 1;
    }));
    g_cut_entered = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    g_cut_release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    g_cut_slot = slot;
    velalink::read_cut_hook = hold_cut;
    send_all(first, message(40, 2) + message(40, 3));
    ASSERT_EQ(WaitForSingleObject(g_cut_entered, 5000), WAIT_OBJECT_0);

    // The close and re-arm run beside the held cut, as the main thread's would.
    HANDLE rearmed = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    test_support::Thread closer([&] {
        const DWORD over = velalink::kSendQueueLimit + 1;
        void* block = velalink::alloc_message_block(over);
        memset(block, 0, over);
        CommServer_SendToConnection(index, block, over);  // closes the slot: the client does not read that much
        wait_until([&] {
            // What the first client sent before the close goes to it first: only then is the slot re-armed.
            while (CommServer_DispatchOne()) {
            }
            int closed = -1;
            if (CommServer_NextClosed(false, &closed, nullptr, nullptr)) CommServer_Rearm(closed);
            return slot->current_state() == velalink::CONNECTION_ACCEPTING;
        });
        SetEvent(rearmed);
    });
    SOCKET second = INVALID_SOCKET;
    Bytes expected;
    auto second_writes = [&] {
        second = connect_loopback(port);
        ASSERT_NE(second, INVALID_SOCKET);
        for (int i = 0; i < 10; ++i) expected += message(24 + i, 10 + i);
        send_all(second, expected);
    };
    if (WaitForSingleObject(rearmed, 300) == WAIT_OBJECT_0) {
        // The close did not wait for the cut: let the next client in while it is held.
        second_writes();
        wait_until([&] { return slot->current_state() == velalink::CONNECTION_CONNECTED; });
        Sleep(50);
        SetEvent(g_cut_release);
        closer.join();
    } else {
        SetEvent(g_cut_release);
        closer.join();
        second_writes();
    }
    velalink::read_cut_hook = nullptr;
    const DWORD second_generation = slot->current_generation();
    // Everything of the second client's tenure is dispatched, in order, and nothing else of it.
    Bytes got;
    wait_until([&] {
        while (CommServer_DispatchOne()) {
        }
        std::lock_guard<std::mutex> hold(g_lock);
        got.clear();
        for (const auto& [i, bytes] : g_dispatched)
            if (bytes.size() >= 24 && bytes.size() < 34) got += bytes;  // the second client's sizes
        return got.size() >= expected.size();
    }, 5000);
    EXPECT_EQ(got, expected);
    EXPECT_EQ(slot->current_state(), velalink::CONNECTION_CONNECTED);
    EXPECT_EQ(slot->current_generation(), second_generation);
    EXPECT_EQ(slot->close_reason, velalink::CLOSE_BY_TRANSPORT);
    // And it is still heard: one read of its own is posted.
    const Bytes later = message(32, 10);
    send_all(second, later);
    EXPECT_TRUE(wait_until([&] {
        while (CommServer_DispatchOne()) {
        }
        std::lock_guard<std::mutex> hold(g_lock);
        return !g_dispatched.empty() && g_dispatched.back().second == later;
    }, 5000));
    closesocket(first);
    closesocket(second);
    CloseHandle(rearmed);
    CloseHandle(g_cut_entered);
    CloseHandle(g_cut_release);
}

std::mutex g_cut_lock;
std::map<velalink::CommConnection*, std::set<DWORD>> g_cut_threads;
void note_cut_thread(velalink::CommConnection* connection) {
    std::lock_guard<std::mutex> hold(g_cut_lock);
    g_cut_threads[connection].insert(GetCurrentThreadId());
}

// Every read of a connection is cut on the one completion thread its handle is
// bound to (the thread that posted the read takes its completion, and no other
// is woken for it), and the endpoint's connections are spread over the threads.
TEST_F(StopTest, EachConnectionsReadsAreCutOnOneCompletionThreadAndConnectionsSpreadOverThem) {
    CommServer_StartEndpoint(endpoint_config("IPv4", "0", velalink::kCompletionThreads));
    ASSERT_EQ(CommServer_SlotCount(), velalink::kCompletionThreads);
    velalink::CommServerConnection* slot = CommServer_FindConnection(velalink::next_connection_index() - 1);
    ASSERT_NE(slot, nullptr);
    sockaddr_in bound{};
    int length = sizeof(bound);
    ASSERT_EQ(getsockname(slot->listening_socket, reinterpret_cast<sockaddr*>(&bound), &length), 0);
    velalink::read_cut_hook = note_cut_thread;
    std::vector<SOCKET> clients;
    for (int i = 0; i < velalink::kCompletionThreads; ++i) {
        clients.push_back(connect_loopback(ntohs(bound.sin_port)));
        ASSERT_NE(clients.back(), INVALID_SOCKET);
    }
    constexpr int kRounds = 12;
    for (int round = 0; round < kRounds; ++round) {
        for (SOCKET c : clients) send_all(c, message(16, round));
        // One read each: the next round is sent once this one was taken.
        ASSERT_TRUE(wait_until([&] {
            while (CommServer_DispatchOne()) {
            }
            return dispatched_count() == clients.size() * (round + 1);
        })) << dispatched_count();
    }
    velalink::read_cut_hook = nullptr;
    std::set<DWORD> all;
    {
        std::lock_guard<std::mutex> hold(g_cut_lock);
        ASSERT_EQ(g_cut_threads.size(), clients.size());
        for (const auto& [connection, threads] : g_cut_threads) {
            EXPECT_EQ(threads.size(), 1u) << "slot " << connection->connection_index;
            all.insert(threads.begin(), threads.end());
        }
        g_cut_threads.clear();
    }
    EXPECT_EQ(all.size(), clients.size()) << "three connections, three threads";
    for (SOCKET c : clients) closesocket(c);
}

}  // namespace
