// The hand-over to the main thread: the processing switch, the urgent queue
// and the hidden window, dropped messages of an earlier client, and the
// in-process channel's handshake, direct replies and injected requests.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <mutex>
#include <set>

#include "velalink/transport/connections/test_support/connection_fixture.hxx"

#include "appframe/application.h"
#include "appframe/chains.h"
#include "platform/threads/chains.hxx"
#include "platform/threads/main_turn.hxx"
#include "shell/application/application_state.hxx"
#include "velalink/transport/connections/transport_state.hxx"
#include "velalink/transport/endpoints/comm_server.hxx"
#include "velalink/transport/handover/received_queue.hxx"
#include "velalink/transport/handover/session_queues.hxx"
#include "velalink/transport/handover/transport_window.hxx"

using namespace connection_test;

namespace {

struct Dispatched {
    int index;
    Bytes bytes;
    LONGLONG receive_time;
};
std::vector<Dispatched> g_dispatched;  // main thread only

void record(int index, const BYTE* data, DWORD size) {
    g_dispatched.push_back({index, Bytes(reinterpret_cast<const char*>(data), size), CommServer_CurrentReceiveTime()});
}

// A request: size word, version, request id, send id, then a pattern.
Bytes request(DWORD size, DWORD id, int seed = 0) {
    Bytes m = message(size, seed);
    memcpy(&m[8], &id, 4);
    return m;
}

// What the host does with every application event: chain 8 with the event's data as the fourth word.
void host_event(DWORD data) {
    DWORD record[4] = {velalink::kTransportEvent, 0, 0, data};
    chain_execute(8, velalink::kTransportEvent, record);
}

void pump() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
}

HANDLE open_pipe() {
    for (int tries = 0; tries < 100; ++tries) {
        HANDLE h = CreateFileA("\\\\.\\pipe\\handover_test", GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                               OPEN_EXISTING, 0, nullptr);
        if (h != INVALID_HANDLE_VALUE) return h;
        Sleep(10);
    }
    return INVALID_HANDLE_VALUE;
}

void write_pipe(HANDLE h, const Bytes& bytes) {
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
}

class HandoverTest : public testing::Test {
protected:
    // The chains run as after the application's start-up.
    static void SetUpTestSuite() { platform::chain_system_init(); }
    static void TearDownTestSuite() { platform::chain_system_shutdown(); }
    void SetUp() override {
        g_dispatched.clear();
        VelaLink_DisableProcessing();
        CommServer_SetInProcAllowed(TRUE);
        CommServer_SetDispatcher(record);
        velalink::EndpointConfig config;
        config.Protocol = "Pipe";
        config.Scope = "local";
        config.MaxClients = 2;
        config.Port = "handover_test";
        config.MaxRecvSize = 4096;
        CommServer_Start(config);
        ASSERT_NE(CommServer_GetWindow(), nullptr);
    }
    void TearDown() override {
        for (HANDLE h : clients) CloseHandle(h);
        const DWORD start = GetTickCount();
        CommServer_Stop();
        EXPECT_LT(GetTickCount() - start, 2000u) << "the stop waited for connections that stayed";
        EXPECT_EQ(velalink::live_connection_count(), 0);
        EXPECT_EQ(CommServer_GetWindow(), nullptr);
        EXPECT_EQ(velalink::normal_queue().count(), 0u);
        EXPECT_EQ(velalink::inproc_dispatch_count(), 0);
        CommServer_SetDispatcher(nullptr);
        VelaLink_DisableProcessing();
    }
    HANDLE client() {
        HANDLE h = open_pipe();
        EXPECT_NE(h, INVALID_HANDLE_VALUE);
        clients.push_back(h);
        return h;
    }
    // Waits until the normal queue holds count messages.
    static bool queued(DWORD count) {
        return wait_until([&] { return velalink::normal_queue().count() >= count; });
    }
    // A connected client whose first message told the slot's index; processing is enabled.
    int connected_index(HANDLE* out) {
        *out = client();
        write_pipe(*out, request(16, 1));
        EXPECT_TRUE(queued(1));
        VelaLink_EnableProcessing();
        host_event(0);
        EXPECT_EQ(g_dispatched.size(), 1u);
        const int index = g_dispatched.empty() ? -1 : g_dispatched[0].index;
        g_dispatched.clear();
        return index;
    }
    // A main window that the wake-ups are posted to (the thread's queue emptied of them) and a connected client.
    HWND window_for_wake_ups(HANDLE* client) {
        HWND window = CreateWindowA("STATIC", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
        shell::app_state().main_window = window;
        connected_index(client);
        MSG msg;
        while (PeekMessageA(&msg, nullptr, WM_COMMAND, WM_COMMAND, PM_REMOVE)) {
        }
        return window;
    }
    // A connected client that completed the in-process handshake (context 0x55, its offer in g_client);
    // its generation.
    DWORD inproc_connected(HANDLE* c, int* index);
    std::vector<HANDLE> clients;
};

TEST_F(HandoverTest, RequestsWaitUntilProcessingIsEnabledAndKeepTheirReceiveTime) {
    HANDLE c = client();
    LARGE_INTEGER before;
    QueryPerformanceCounter(&before);
    const Bytes test = request(20, velalink::kRequestTest), other = request(16, 0xF0000001);
    write_pipe(c, test + other);
    ASSERT_TRUE(queued(2));
    host_event(0);
    EXPECT_TRUE(g_dispatched.empty());
    LARGE_INTEGER arrived;
    QueryPerformanceCounter(&arrived);
    Sleep(30);
    VelaLink_EnableProcessing();
    host_event(0);
    ASSERT_EQ(g_dispatched.size(), 2u);
    EXPECT_EQ(g_dispatched[0].bytes, test);
    EXPECT_GE(g_dispatched[0].receive_time, before.QuadPart);
    EXPECT_LE(g_dispatched[0].receive_time, arrived.QuadPart);
    EXPECT_EQ(g_dispatched[1].bytes, other);
    EXPECT_EQ(g_dispatched[1].receive_time, 0);
    // Other events and codes do not drain.
    write_pipe(c, other);
    ASSERT_TRUE(queued(1));
    DWORD record[4] = {0x20029, 0, 0, 0};
    chain_execute(8, 0x20029, record);
    EXPECT_EQ(g_dispatched.size(), 2u);
}

TEST_F(HandoverTest, A28ByteNotificationGroupRequestIsServedByTheWindowAtOnce) {
    HANDLE c = client();
    const Bytes urgent = request(28, velalink::kRequestNotificationGroup, 1);
    const Bytes longer = request(32, velalink::kRequestNotificationGroup, 2);
    write_pipe(c, longer + urgent);
    ASSERT_TRUE(queued(1));
    ASSERT_TRUE(wait_until([&] {
        pump();
        return !g_dispatched.empty();
    }));
    ASSERT_EQ(g_dispatched.size(), 1u);
    EXPECT_EQ(g_dispatched[0].bytes, urgent);
    EXPECT_EQ(velalink::normal_queue().count(), 1u);
}

// Posted messages of one kind waiting in this thread's queue, taken out.
int take_posted(UINT message) {
    int n = 0;
    MSG msg;
    while (PeekMessageA(&msg, nullptr, message, message, PM_REMOVE)) ++n;
    return n;
}

// The same once one is there: the reading thread posts its wake-up just after it queued the message.
int take_posted_once_there(UINT message) {
    MSG msg;
    wait_until([&] { return PeekMessageA(&msg, nullptr, message, message, PM_NOREMOVE) != FALSE; });
    return take_posted(message);
}

// A drain ends after its budget of time: on a busy machine what is left waits for the next event, which the
// drain posted itself. Events handled until that many messages were dispatched.
void handle_events_until(size_t dispatched) {
    wait_until([&] {
        host_event(0);
        return g_dispatched.size() >= dispatched;
    });
}

// However many messages arrive while the main thread is busy, one wake-up waits
// for it (the event to the main window, WM_USER to the hidden window); handling
// it lets the next one be posted.
TEST_F(HandoverTest, AtMostOneWakeUpOfEachKindWaitsForTheMainThread) {
    HWND window = CreateWindowA("STATIC", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    shell::app_state().main_window = window;
    VelaLink_EnableProcessing();
    EXPECT_EQ(take_posted(WM_COMMAND), 1);
    host_event(0);
    HANDLE c = client();
    Bytes many, urgent;
    for (int i = 0; i < 50; ++i) many += request(16, 0xF0000001, i);
    for (int i = 0; i < 20; ++i) urgent += request(28, velalink::kRequestNotificationGroup, i);
    write_pipe(c, many + urgent);
    ASSERT_TRUE(queued(50));
    ASSERT_TRUE(wait_until([] { return velalink::urgent_queue().count() >= 20; }));
    EXPECT_EQ(take_posted_once_there(WM_COMMAND), 1) << "one event for 50 messages";
    EXPECT_EQ(take_posted_once_there(WM_USER), 1) << "one wake-up of the hidden window for 20 urgent messages";
    handle_events_until(50);
    EXPECT_EQ(g_dispatched.size(), 50u);
    take_posted(WM_COMMAND);  // what drains that ended with messages left posted for the rest
    write_pipe(c, request(16, 0xF0000001, 99));
    ASSERT_TRUE(queued(1));
    EXPECT_EQ(take_posted_once_there(WM_COMMAND), 1) << "the handled event lets the next one go";
    host_event(0);
    SendMessageA(CommServer_GetWindow(), WM_USER, 0, 0);
    handle_events_until(71);
    EXPECT_EQ(g_dispatched.size(), 71u);
    shell::app_state().main_window = nullptr;
    DestroyWindow(window);
}

// A handler after which its client's next request arrives (injected, as an in-process client's does).
void record_and_send_again(int index, const BYTE* data, DWORD size) {
    record(index, data, size);
    if (g_dispatched.size() > 1) return;
    const Bytes next = request(16, 0xF0000001, 2);
    void* block = velalink::alloc_message_block(16);
    memcpy(block, next.data(), 16);
    EXPECT_EQ(CommServer_InjectMessage(CommServer_LookupGeneration(index), 1, 16, block), velalink::kInjectTaken);
}

// What arrives while the posted wake-up's drain runs is that drain's to take: it posts no second wake-up,
// and once the drain is done the next request posts one again.
TEST_F(HandoverTest, WhatArrivesDuringTheWakeUpsDrainIsTakenByItWithoutAnotherWakeUp) {
    HANDLE c = nullptr;
    const HWND window = window_for_wake_ups(&c);
    CommServer_SetDispatcher(record_and_send_again);
    write_pipe(c, request(16, 0xF0000001, 1));
    EXPECT_EQ(take_posted_once_there(WM_COMMAND), 1);
    host_event(0);
    ASSERT_EQ(g_dispatched.size(), 2u) << "the drain took what came while it ran";
    EXPECT_EQ(take_posted(WM_COMMAND), 0) << "no wake-up for what the drain took";
    write_pipe(c, request(16, 0xF0000001, 3));
    EXPECT_EQ(take_posted_once_there(WM_COMMAND), 1) << "the next request posts its wake-up";
    host_event(0);
    EXPECT_EQ(g_dispatched.size(), 3u);
    shell::app_state().main_window = nullptr;
    DestroyWindow(window);
}

// While the host's pacing says the main thread is awake and looking, what arrives posts no wake-up and the
// look dispatches it; once the thread is about to wait (or goes on to a frame), a request posts its wake-up
// at once again, and what came after the last look posts one, so that the wait ends at once.
TEST_F(HandoverTest, AnAwakeMainThreadTakesRequestsWithoutAWakeUpAndAWaitingOneIsWokenAtOnce) {
    HANDLE c = nullptr;
    const HWND window = window_for_wake_ups(&c);
    EXPECT_FALSE(VelaLink_MainThreadAwake(10000)) << "nothing waits";
    Bytes many;
    for (int i = 0; i < 20; ++i) many += request(16, 0xF0000001, i);
    write_pipe(c, many);
    ASSERT_TRUE(queued(20));
    Sleep(200);  // the reading thread is done with what it queued: a wake-up it would post is there by now
    EXPECT_EQ(take_posted(WM_COMMAND), 0) << "no wake-up for an awake main thread";
    EXPECT_TRUE(VelaLink_MainThreadAwake(10000));
    while (g_dispatched.size() < 20 && VelaLink_MainThreadAwake(10000)) {
        // the drain's budget ran out on a busy machine: the next look takes the rest
    }
    EXPECT_EQ(g_dispatched.size(), 20u) << "the look dispatched what waited";
    VelaLink_MainThreadWaits();
    EXPECT_EQ(take_posted(WM_COMMAND), 0) << "nothing came after the last look";

    EXPECT_FALSE(VelaLink_MainThreadAwake(10000));
    write_pipe(c, request(16, 0xF0000001, 50));
    ASSERT_TRUE(queued(1));
    Sleep(200);
    VelaLink_MainThreadWaits();
    EXPECT_EQ(take_posted(WM_COMMAND), 1) << "one wake-up for what came after the last look";
    host_event(0);
    EXPECT_EQ(g_dispatched.size(), 21u);

    // Waiting, or busy in a frame: each request posts its wake-up as it comes, one at most.
    write_pipe(c, many);
    ASSERT_TRUE(queued(20));
    EXPECT_EQ(take_posted_once_there(WM_COMMAND), 1);
    handle_events_until(41);
    EXPECT_EQ(g_dispatched.size(), 41u);
    shell::app_state().main_window = nullptr;
    DestroyWindow(window);
}

// When the host's look returns to the main loop for what it dispatched and looks again on the loop's next
// turn, the look is held over the turn: what arrives meanwhile posts no wake-up and the next look takes it.
// Where the loop goes elsewhere (a window message, an idle step without a frame) it ends the look, and what
// came over the turn is asked for then; a look that resumed or ended has nothing left for the loop to end.
TEST_F(HandoverTest, ALookHeldOverTheLoopsTurnLeavesArrivalsToTheNextLookAndTheLoopsLeaveAsksForThem) {
    HANDLE c = nullptr;
    const HWND window = window_for_wake_ups(&c);
    // Sent, queued and given time to post what it would: no wake-up while the look is held.
    auto arrives_unposted = [&](int seed, const char* what) {
        write_pipe(c, request(16, 0xF0000001, seed));
        ASSERT_TRUE(queued(1));
        Sleep(200);
        EXPECT_EQ(take_posted(WM_COMMAND), 0) << what;
    };
    EXPECT_FALSE(VelaLink_MainThreadAwake(10000));
    VelaLink_MainThreadTurns();
    ASSERT_NO_FATAL_FAILURE(arrives_unposted(1, "held over the turn"));
    EXPECT_TRUE(VelaLink_MainThreadAwake(10000)) << "the next look takes it";
    EXPECT_EQ(g_dispatched.size(), 1u);
    platform::main_look_leave();  // the look resumed: the loop has nothing to end
    ASSERT_NO_FATAL_FAILURE(arrives_unposted(2, "a resumed look is not ended by the loop"));
    EXPECT_TRUE(VelaLink_MainThreadAwake(10000));
    EXPECT_EQ(g_dispatched.size(), 2u);

    VelaLink_MainThreadTurns();
    ASSERT_NO_FATAL_FAILURE(arrives_unposted(3, "held over the turn"));
    platform::main_look_leave();  // the loop goes elsewhere
    EXPECT_EQ(take_posted(WM_COMMAND), 1) << "what came over the turn is asked for as the look ends";
    host_event(0);
    EXPECT_EQ(g_dispatched.size(), 3u);
    platform::main_look_leave();
    EXPECT_EQ(take_posted(WM_COMMAND), 0) << "the look ends once";
    write_pipe(c, request(16, 0xF0000001, 4));
    EXPECT_EQ(take_posted_once_there(WM_COMMAND), 1) << "after the look each request posts again";
    host_event(0);

    // Outside a look there is nothing to hold; a look ended by the host itself leaves nothing to the loop.
    VelaLink_MainThreadTurns();
    write_pipe(c, request(16, 0xF0000001, 5));
    EXPECT_EQ(take_posted_once_there(WM_COMMAND), 1) << "no look, no hold";
    host_event(0);
    EXPECT_FALSE(VelaLink_MainThreadAwake(10000));
    VelaLink_MainThreadTurns();
    VelaLink_MainThreadWaits();
    write_pipe(c, request(16, 0xF0000001, 6));
    EXPECT_EQ(take_posted_once_there(WM_COMMAND), 1) << "the host ended the held look";
    host_event(0);
    platform::main_look_leave();
    EXPECT_EQ(take_posted(WM_COMMAND), 0);
    EXPECT_EQ(g_dispatched.size(), 6u);
    shell::app_state().main_window = nullptr;
    DestroyWindow(window);
}

// A request that takes a millisecond and a half of the main thread.
// A slot's requests spent their share of the interval: the next interval gives it again.
void next_share_interval() { Sleep(DWORD(velalink::kRequestShareIntervalUs / 1000 + 2)); }

// The turns of the main loop until n messages went (a busy machine may hold a handler up past a slot's share:
// the rest then goes in the next interval), and no more.
void drain_until(size_t n) {
    ASSERT_TRUE(wait_until([&] {
        host_event(0);
        return g_dispatched.size() >= n;
    }));
    EXPECT_EQ(g_dispatched.size(), n);
}

void slow_record(int index, const BYTE* data, DWORD size) {
    record(index, data, size);
    LARGE_INTEGER start, now, frequency;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    do QueryPerformanceCounter(&now);
    while ((now.QuadPart - start.QuadPart) * 1000000 < 1500 * frequency.QuadPart);
}

// Within a look the main thread sleeps until a request comes, in place of turning without rest: the
// reading thread ends the sleep, no wake-up is posted, and the next look dispatches it. A notification-group
// request ends it too (its window message waits for the loop); outside a look there is no sleep.
TEST_F(HandoverTest, TheLooksSleepEndsWhenARequestArrivesWithoutAPostedWakeUp) {
    HANDLE c = nullptr;
    const HWND window = window_for_wake_ups(&c);
    EXPECT_FALSE(VelaLink_MainThreadAwait(10000)) << "no sleep outside a look";
    EXPECT_FALSE(VelaLink_MainThreadAwake(10000));
    EXPECT_FALSE(VelaLink_MainThreadAwait(20)) << "nothing came within its time";

    struct Late {
        HANDLE pipe;
        Bytes bytes;
    };
    const LPTHREAD_START_ROUTINE write_late = [](void* context) -> DWORD WINAPI {
        auto* late = static_cast<Late*>(context);
        Sleep(100);
        DWORD written = 0;
        return WriteFile(late->pipe, late->bytes.data(), static_cast<DWORD>(late->bytes.size()), &written, nullptr);
    };
    for (const DWORD id : {DWORD{0xF0000001u}, velalink::kRequestNotificationGroup}) {
        Late late{c, request(id == 0xF0000001u ? 16 : 28, id, 7)};
        const HANDLE writer = CreateThread(nullptr, 0, write_late, &late, 0, nullptr);
        const DWORD slept_from = GetTickCount();
        // Woken well before its time by the request (a watchdog of a minute on a busy machine).
        const BOOL came = VelaLink_MainThreadAwait(60000000);
        const DWORD slept = GetTickCount() - slept_from;
        WaitForSingleObject(writer, INFINITE);
        CloseHandle(writer);
        EXPECT_TRUE(came) << std::hex << id;
        EXPECT_LT(slept, 60000u) << std::hex << id;
        EXPECT_TRUE(VelaLink_MainThreadAwait(10000)) << "one that waits ends the sleep at once";
        EXPECT_TRUE(VelaLink_MainThreadAwake(10000));
        if (id == 0xF0000001u) {
            EXPECT_EQ(g_dispatched.size(), 1u) << "the look dispatched it";
            EXPECT_EQ(take_posted(WM_COMMAND), 0) << "no wake-up for a look that sleeps";
        } else {
            EXPECT_EQ(g_dispatched.size(), 1u) << "the urgent request is the window's";
            EXPECT_EQ(take_posted_once_there(WM_USER), 1);
            SendMessageA(CommServer_GetWindow(), WM_USER, 0, 0);
            EXPECT_EQ(g_dispatched.size(), 2u);
        }
    }
    VelaLink_MainThreadWaits();
    EXPECT_FALSE(VelaLink_MainThreadAwait(10000)) << "the look ended";
    shell::app_state().main_window = nullptr;
    DestroyWindow(window);
}

// The look's drain ends by the host's frame, not by the drain's own budget: with half a millisecond left it
// dispatches the one request that spends it; the rest is asked for when the look ends and waits for the frame.
// Inside a turn of the main loop that is spent it ends as the turn does.
TEST_F(HandoverTest, TheAwakeMainThreadsDrainEndsWhenTheFrameIsDue) {
    HANDLE c = nullptr;
    const HWND window = window_for_wake_ups(&c);
    CommServer_SetDispatcher(slow_record);
    EXPECT_FALSE(VelaLink_MainThreadAwake(500));
    write_pipe(c, request(16, 0xF0000001, 1) + request(16, 0xF0000001, 2) + request(16, 0xF0000001, 3));
    ASSERT_TRUE(queued(3));
    EXPECT_TRUE(VelaLink_MainThreadAwake(500));
    EXPECT_EQ(g_dispatched.size(), 1u) << "the frame was due after the first";
    EXPECT_FALSE(platform::main_turn_spent(LLONG_MAX)) << "the look's deadline ends with it";
    VelaLink_MainThreadWaits();
    EXPECT_EQ(take_posted(WM_COMMAND), 1) << "what is left is asked for";
    drain_until(3);
    next_share_interval();
    // A drain of those turns that a busy machine ended early asked for the rest itself: that wake-up is not
    // the one looked for below.
    take_posted(WM_COMMAND);

    write_pipe(c, request(16, 0xF0000001, 4) + request(16, 0xF0000001, 5));
    ASSERT_TRUE(queued(2));
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    platform::main_turn_begin(now.QuadPart - platform::kTurnMessageBudgetUs * frequency.QuadPart / 1000000);
    EXPECT_TRUE(VelaLink_MainThreadAwake(100000));
    EXPECT_EQ(g_dispatched.size(), 4u) << "the spent turn ends it first";
    EXPECT_TRUE(platform::main_turn_spent(now.QuadPart)) << "the turn's own end stays";
    platform::main_turn_end();
    VelaLink_MainThreadWaits();
    EXPECT_EQ(take_posted(WM_COMMAND), 1);
    drain_until(5);
    shell::app_state().main_window = nullptr;
    DestroyWindow(window);
}

// The host says when its next frame is due: the next turn of the main loop ends its messages by then (or
// after its least, kTurnLeastMessageUs), the drain with them, though the turn's budget would allow more; the
// turn after has its whole budget again.
TEST_F(HandoverTest, ATurnsDrainEndsWhenTheHostsFrameIsDue) {
    HANDLE c = nullptr;
    const HWND window = window_for_wake_ups(&c);
    CommServer_SetDispatcher(slow_record);
    write_pipe(c, request(16, 0xF0000001, 1) + request(16, 0xF0000001, 2) + request(16, 0xF0000001, 3));
    ASSERT_TRUE(queued(3));
    LARGE_INTEGER now;
    application_frame_due(500);
    QueryPerformanceCounter(&now);
    platform::main_turn_begin(now.QuadPart);
    host_event(0);
    platform::main_turn_end();
    EXPECT_EQ(g_dispatched.size(), 1u) << "the frame was due after the first";
    CommServer_SetDispatcher(record);
    next_share_interval();  // a busy machine may stretch the slow handler past the slot's share
    QueryPerformanceCounter(&now);
    platform::main_turn_begin(now.QuadPart);
    host_event(0);
    platform::main_turn_end();
    EXPECT_EQ(g_dispatched.size(), 3u) << "a turn with no frame due has its budget";
    // A frame already due (frames longer than their interval) still leaves the turn its least.
    write_pipe(c, request(16, 0xF0000001, 4) + request(16, 0xF0000001, 5));
    ASSERT_TRUE(queued(2));
    next_share_interval();
    application_frame_due(0);
    QueryPerformanceCounter(&now);
    platform::main_turn_begin(now.QuadPart);
    EXPECT_FALSE(platform::main_turn_spent(now.QuadPart));
    host_event(0);
    platform::main_turn_end();
    EXPECT_EQ(g_dispatched.size(), 5u);
    shell::app_state().main_window = nullptr;
    DestroyWindow(window);
}

// The seeds of the dispatched requests of one connection, in the order they went.
std::vector<int> seeds_of(int index) {
    std::vector<int> seeds;
    for (const Dispatched& d : g_dispatched)
        if (d.index == index) seeds.push_back(static_cast<unsigned char>(d.bytes[16]) - 16);
    return seeds;
}

// Each client's messages wait in a queue of their own, each message's time charged to its client: one with
// many requests waiting delays another's by one of its own, each client's keep their order, and a held
// client's (its later ones too) wait while the other's go on, until the hold ends.
TEST_F(HandoverTest, EachClientsMessagesWaitInAQueueOfTheirOwnServedFairly) {
    HANDLE a = client(), b = client();
    Bytes many;
    for (int i = 0; i < 6; ++i) many += request(20, 0xF0000001, i);
    write_pipe(a, many);
    ASSERT_TRUE(queued(6));
    write_pipe(b, request(20, 0xF0000002, 50) + request(20, 0xF0000002, 51));
    ASSERT_TRUE(queued(8));
    CommServer_SetDispatcher(slow_record);
    VelaLink_EnableProcessing();
    ASSERT_TRUE(wait_until([&] {
        host_event(0);
        return g_dispatched.size() >= 8;
    }));
    ASSERT_EQ(g_dispatched.size(), 8u);
    // The second went as soon as its client had been given less than the other: when depends on the clock.
    const int index_a = g_dispatched[0].index, index_b = g_dispatched[1].index;
    EXPECT_NE(index_a, index_b) << "the other client's first request went second";
    EXPECT_EQ(seeds_of(index_a), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(seeds_of(index_b), (std::vector<int>{50, 51}));

    g_dispatched.clear();
    CommServer_SetDispatcher(record);
    next_share_interval();
    CommServer_HoldMessages(index_a, CommServer_ConnectionGeneration(index_a));
    write_pipe(a, request(20, 0xF0000001, 7) + request(20, 0xF0000001, 8));
    ASSERT_TRUE(queued(2));
    host_event(0);
    write_pipe(b, request(20, 0xF0000002, 52));
    ASSERT_TRUE(queued(1));
    host_event(0);
    EXPECT_TRUE(seeds_of(index_a).empty()) << "held";
    EXPECT_EQ(seeds_of(index_b), (std::vector<int>{52}));
    CommServer_ReleaseMessages(index_a);
    host_event(0);
    EXPECT_EQ(seeds_of(index_a), (std::vector<int>{7, 8}));
}

// Waits until the slot's close is recorded (the poll could take it but for what still waits).
bool close_recorded(int index) {
    return wait_until([&] {
        velalink::CommServerConnection* slot = CommServer_FindConnection(index);
        return slot && slot->close_reason != velalink::CLOSE_BY_TRANSPORT;
    });
}

// A slot re-armed before the drain serves another client: what the one that left sent goes nowhere.
TEST_F(HandoverTest, MessagesOfAClientThatLeftAReArmedSlotAndShortMessagesAreDropped) {
    HANDLE c;
    const int index = connected_index(&c);
    VelaLink_DisableProcessing();
    write_pipe(c, message(8) + request(16, 5));
    ASSERT_TRUE(queued(2));
    CloseHandle(c);
    clients.clear();
    ASSERT_TRUE(close_recorded(index));
    CommServer_Rearm(index);
    HANDLE next = client();
    write_pipe(next, request(16, 6));
    ASSERT_TRUE(queued(3));
    VelaLink_EnableProcessing();
    host_event(0);
    ASSERT_EQ(g_dispatched.size(), 1u);
    EXPECT_EQ(g_dispatched[0].bytes, request(16, 6));
}

// What a client sent before it closed goes to it, in order, held or not; only then may the poll end its
// session and re-arm the slot. Generation 0 belongs to no client: nothing passes for it.
TEST_F(HandoverTest, WhatAClientSentBeforeItClosedIsDispatchedInOrderBeforeTheCloseIsTaken) {
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held ? "held" : "not held");
        g_dispatched.clear();
        HANDLE c;
        const int index = connected_index(&c);
        const DWORD generation = CommServer_ConnectionGeneration(index);
        if (held) CommServer_HoldMessages(index, generation);
        else VelaLink_DisableProcessing();
        write_pipe(c, request(16, 7, 1) + request(24, 8, 2) + request(16, 9, 3));
        if (held) {
            ASSERT_TRUE(wait_until([&] {
                host_event(0);  // taken into the slot's own queue, where they wait
                return velalink::session_queues().waiting() == 3;
            }));
        } else {
            ASSERT_TRUE(queued(3));
        }
        CloseHandle(c);
        clients.clear();
        ASSERT_TRUE(close_recorded(index));
        ASSERT_EQ(CommServer_ConnectionGeneration(index), 0u);
        CommServer_QueueReceived(velalink::IntrusiveRef<velalink::ReceivedMessage>(
            new velalink::ReceivedMessage(block_of(request(16, 10)), 16, 0, nullptr, index)));
        int closed = -1;
        DWORD reason = 0, status = 0;
        EXPECT_FALSE(CommServer_NextClosed(true, &closed, &reason, &status)) << "its messages still wait";
        EXPECT_TRUE(g_dispatched.empty());
        VelaLink_EnableProcessing();
        host_event(0);
        ASSERT_EQ(g_dispatched.size(), 3u);
        EXPECT_EQ(g_dispatched[0].bytes, request(16, 7, 1));
        EXPECT_EQ(g_dispatched[1].bytes, request(24, 8, 2));
        EXPECT_EQ(g_dispatched[2].bytes, request(16, 9, 3));
        for (const Dispatched& d : g_dispatched) EXPECT_EQ(d.index, index);
        EXPECT_EQ(velalink::normal_queue().count(), 0u);
        // The last one taken noted the close again: the poll without a scan finds it now.
        ASSERT_TRUE(CommServer_NextClosed(false, &closed, &reason, &status));
        EXPECT_EQ(closed, index);
        CommServer_Rearm(index);
    }
}

// A handler that waits for more requests (as the synchronous block does) takes
// them one by one; an event that arrives meanwhile starts no second drain.
int g_depth = 0, g_max_depth = 0;
void nesting_record(int index, const BYTE* data, DWORD size) {
    ++g_depth;
    g_max_depth = std::max(g_max_depth, g_depth);
    record(index, data, size);
    if (g_dispatched.size() == 1) {
        host_event(0);
        EXPECT_TRUE(CommServer_DispatchOne());
    }
    --g_depth;
}

TEST_F(HandoverTest, AHandlerMayDispatchOneMoreButNeverStartsASecondDrain) {
    HANDLE c = client();
    write_pipe(c, request(16, 0xF0000001, 1) + request(16, 0xF0000001, 2) + request(16, 0xF0000001, 3));
    ASSERT_TRUE(queued(3));
    CommServer_SetDispatcher(nesting_record);
    g_depth = g_max_depth = 0;
    VelaLink_EnableProcessing();
    host_event(0);
    ASSERT_EQ(g_dispatched.size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(g_dispatched[i].bytes, request(16, 0xF0000001, i + 1));
    EXPECT_EQ(g_max_depth, 2);  // the one taken by DispatchOne
}

// A handler that waits (as the synchronous block does) and meanwhile dispatches its own client's next message,
// which takes 20 ms: that time is charged once, to the message that took it, not again to the one that waited.
LONGLONG g_waited_us = 0, g_nested_us = 0;
LONGLONG counter_us() {
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return now.QuadPart * 1000000 / frequency.QuadPart;
}
void waiting_record(int index, const BYTE* data, DWORD size) {
    record(index, data, size);
    const LONGLONG began = counter_us();
    if (g_dispatched.size() == 1) {
        EXPECT_TRUE(CommServer_DispatchOne());
        g_waited_us = counter_us() - began;
    } else {
        while (counter_us() - began < 20000) {
        }
        g_nested_us = counter_us() - began;
    }
}

void spin_us(LONGLONG us) {
    LARGE_INTEGER start, now, frequency;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    do QueryPerformanceCounter(&now);
    while ((now.QuadPart - start.QuadPart) * 1000000 < us * frequency.QuadPart);
}

void share_record(int index, const BYTE* data, DWORD size) {
    record(index, data, size);
    spin_us(800);
}

// A client alone whose requests spent its share of the interval waits for the next interval, though the main
// thread has nothing else to do: no wake-up is asked for meanwhile, and the hidden window's timer asks for one
// when the interval has passed. Every request comes once, in order.
TEST_F(HandoverTest, AClientAlonePastItsShareWaitsForTheNextIntervalAndTheWindowsTimerWakesTheMainThread) {
    HANDLE c = nullptr;
    const HWND window = window_for_wake_ups(&c);
    next_share_interval();
    CommServer_SetDispatcher(share_record);
    constexpr int kRequests = 12;  // 9.6 ms of requests: more than the drain's own budget of 4 ms
    Bytes many;
    for (int i = 0; i < kRequests; ++i) many += request(16, 0xF0000001, i);
    write_pipe(c, many);
    ASSERT_TRUE(queued(kRequests));
    take_posted_once_there(WM_COMMAND);
    LARGE_INTEGER before, after, frequency;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&before);
    host_event(0);
    QueryPerformanceCounter(&after);
    // Each at least 0.8 ms: the third at the latest spent the share, sooner on a machine that holds a handler
    // up (one that held the drain up past the interval gives the next share in it).
    if ((after.QuadPart - before.QuadPart) * 1000000 < velalink::kRequestShareIntervalUs * frequency.QuadPart) {
        EXPECT_GE(g_dispatched.size(), 1u);
        EXPECT_LE(g_dispatched.size(), 3u) << "past its share, the rest waits though no one else does";
        LONGLONG in_us = 0;
        EXPECT_TRUE(velalink::session_queues().waiting_for_shares(after.QuadPart, &in_us));
        EXPECT_LE(in_us, velalink::kRequestShareIntervalUs);
        EXPECT_EQ(take_posted(WM_COMMAND), 0) << "no wake-up before the next interval";
    }
    EXPECT_LT(g_dispatched.size(), size_t(kRequests));
    // The rest comes in later intervals, each asked for by the window's timer (the host dispatches it).
    ASSERT_TRUE(wait_until([&] {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE)) DispatchMessageA(&msg);
        if (take_posted(WM_COMMAND)) host_event(0);
        return g_dispatched.size() == size_t(kRequests);
    }));
    for (int i = 0; i < kRequests; ++i) EXPECT_EQ(g_dispatched[i].bytes, request(16, 0xF0000001, i));
    shell::app_state().main_window = nullptr;
    DestroyWindow(window);
}

// The window's timer asked for by one wait can come inside a later interval whose share the client spent
// meanwhile: a drain then asked for no timer of its own (one was set), and the timer that comes finds no
// request allowed yet. It is set again for that interval, or the client's requests would wait until some
// client sent more. Every request comes once, in order, with nothing more sent.
TEST_F(HandoverTest, AWindowsTimerThatComesBeforeTheIntervalTheRequestsWaitForIsSetAgainForIt) {
    HANDLE c = nullptr;
    const HWND window = window_for_wake_ups(&c);
    next_share_interval();
    CommServer_SetDispatcher(share_record);
    constexpr int kRequests = 12;
    Bytes many;
    for (int i = 0; i < kRequests; ++i) many += request(16, 0xF0000001, i);
    write_pipe(c, many);
    ASSERT_TRUE(queued(kRequests));
    take_posted_once_there(WM_COMMAND);
    // The first interval's share spent: the timer is set for its end.
    host_event(0);
    ASSERT_LT(g_dispatched.size(), size_t(kRequests));
    // Past that end (the timer due), a drain spends the next interval's share: its timer is the one set.
    next_share_interval();
    const size_t first = g_dispatched.size();
    LARGE_INTEGER before, after, frequency;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&before);
    host_event(0);
    ASSERT_GT(g_dispatched.size(), first);
    ASSERT_LT(g_dispatched.size(), size_t(kRequests));
    // The timer comes now, within that interval (on a machine that held the test up past it, the requests are
    // allowed again when it comes, and the case below is not met).
    MSG msg;
    while (PeekMessageA(&msg, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE)) DispatchMessageA(&msg);
    QueryPerformanceCounter(&after);
    if ((after.QuadPart - before.QuadPart) * 1000000 < velalink::kRequestShareIntervalUs * frequency.QuadPart / 2) {
        EXPECT_EQ(take_posted(WM_COMMAND), 0) << "no wake-up before the interval the requests wait for";
    }
    // Nothing more is sent: the timers alone bring the rest.
    EXPECT_TRUE(wait_until([&] {
        while (PeekMessageA(&msg, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE)) DispatchMessageA(&msg);
        if (take_posted(WM_COMMAND)) host_event(0);
        return g_dispatched.size() == size_t(kRequests);
    }, 10000)) << g_dispatched.size() << " of " << kRequests << " requests dispatched";
    ASSERT_EQ(g_dispatched.size(), size_t(kRequests));
    for (int i = 0; i < kRequests; ++i) EXPECT_EQ(g_dispatched[i].bytes, request(16, 0xF0000001, i));
    shell::app_state().main_window = nullptr;
    DestroyWindow(window);
}

// The slots' shares on their own clock: within an interval a slot goes while within its share, and all slots
// together while within the total; the next interval serves first those given least. A message a waiting
// handler dispatches inside its own goes whatever the shares say.
TEST_F(HandoverTest, TheSlotsRequestsAreHeldToTheirShareAndTheTotalEachIntervalAndTakeTurns) {
    velalink::SessionQueues queues;
    const LONGLONG frequency = platform::performance_counter_frequency();
    const auto ticks = [&](LONGLONG us) { return us * frequency / 1000000; };
    const auto add = [&](int index, int n) {
        for (int i = 0; i < n; ++i)
            queues.add(velalink::IntrusiveRef<velalink::ReceivedMessage>(
                new velalink::ReceivedMessage(velalink::alloc_message_block(16), 16, 1, nullptr, index)));
    };
    add(0, 6), add(1, 6), add(2, 6), add(3, 6);
    const LONGLONG t = ticks(1000000);
    LONGLONG wait_us = 0;
    // Each slot's first within its share, the first two spending theirs; the four spend the total (2 + 2 +
    // the rest less 0.1 + 0.2 ms).
    std::vector<int> served;
    const LONGLONG cost_us[] = {velalink::kSlotRequestShareUs, velalink::kSlotRequestShareUs,
                                velalink::kAllRequestsShareUs - 2 * velalink::kSlotRequestShareUs - 100, 200};
    for (LONGLONG cost : cost_us) {
        auto message = queues.next(t);
        ASSERT_TRUE(message);
        served.push_back(message->connection_index);
        queues.charge(message->connection_index, ticks(cost));
    }
    EXPECT_EQ(served, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_FALSE(queues.next(t + ticks(velalink::kRequestShareIntervalUs - 1))) << "the total is spent";
    ASSERT_TRUE(queues.waiting_for_shares(t + ticks(1000), &wait_us));
    EXPECT_NEAR(double(wait_us), double(velalink::kRequestShareIntervalUs - 1000), 2.0);
    // Inside a waiting handler's dispatch the shares do not hold it back.
    auto nested = queues.next(t, false);
    ASSERT_TRUE(nested);
    EXPECT_EQ(nested->connection_index, 3);
    queues.charge(nested->connection_index, ticks(10));
    // The next interval: the least given first (slot 3), and every slot within its share or the total.
    served.clear();
    const LONGLONG t2 = t + ticks(velalink::kRequestShareIntervalUs);
    for (auto message = queues.next(t2); message; message = queues.next(t2)) {
        served.push_back(message->connection_index);
        queues.charge(message->connection_index, ticks(1400));
    }
    ASSERT_GE(served.size(), 4u);
    EXPECT_EQ(served.front(), 3);
    EXPECT_EQ(std::set<int>(served.begin(), served.end()), (std::set<int>{0, 1, 2, 3})) << "every slot had its turn";
    EXPECT_LE(std::count(served.begin(), served.end(), 3), velalink::kSlotRequestShareUs / 1400 + 1) << "slot 3's share";
    EXPECT_LE(served.size(), size_t(velalink::kAllRequestsShareUs / 1400 + 1)) << "the total holds";
    EXPECT_GE(queues.waiting(), 1u);
    queues.clear();
}

TEST_F(HandoverTest, AHandlerThatWaitsIsChargedWithoutTheMessagesItDispatchedMeanwhile) {
    HANDLE c;
    const int index = connected_index(&c);
    const LONGLONG given_before = velalink::session_queues().given_us(index);
    CommServer_SetDispatcher(waiting_record);
    write_pipe(c, request(16, 0xF0000001, 1) + request(16, 0xF0000001, 2));
    ASSERT_TRUE(queued(2));
    host_event(0);
    ASSERT_EQ(g_dispatched.size(), 2u);
    ASSERT_GE(g_waited_us, g_nested_us);
    const LONGLONG charged = velalink::session_queues().given_us(index) - given_before;
    EXPECT_GE(charged, g_nested_us);
    // Charged twice it would be the wait's time and the nested message's again: at least 40 ms.
    EXPECT_LT(charged, g_waited_us + g_nested_us / 2) << "waited " << g_waited_us << " us, of which nested "
                                                      << g_nested_us << " us";
}

// A handler that finds its turn of the main loop spent: the message it handles was the turn's last.
void turn_spending_record(int index, const BYTE* data, DWORD size) {
    record(index, data, size);
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    platform::main_turn_begin(now.QuadPart - platform::kTurnMessageBudgetUs * frequency.QuadPart / 1000000);
}

// The drain looks at the turn's budget after every message: once the main loop's turn has spent it, the rest
// waits for the next turn (a wake-up is posted); outside a turn it goes on. Each dispatch is timed, and the
// longest is named with its request id.
TEST_F(HandoverTest, ADrainStopsAfterTheMessageThatSpentTheMainLoopsTurn) {
    HANDLE c = client();
    write_pipe(c, request(16, 0xF0000001, 1) + request(16, 0xF0000002, 2) + request(16, 0xF0000001, 3));
    ASSERT_TRUE(queued(3));
    CommServer_SetDispatcher(turn_spending_record);
    VelaLink_TakeLongestWork(nullptr, 0);
    VelaLink_EnableProcessing();
    host_event(0);
    EXPECT_EQ(g_dispatched.size(), 1u);
    EXPECT_EQ(velalink::normal_queue().count() + velalink::session_queues().waiting(), 2u) << "the rest waits";
    char what[64];
    VelaLink_TakeLongestWork(what, sizeof what);
    EXPECT_STREQ("request 0xF0000001", what);
    platform::main_turn_end();
    CommServer_SetDispatcher(record);
    host_event(0);  // the next turn
    ASSERT_EQ(g_dispatched.size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(g_dispatched[i].bytes, request(16, i == 1 ? 0xF0000002 : 0xF0000001, i + 1));
}

struct InProcClient {
    std::vector<DWORD> kinds;  // records the callback saw
    velalink::InProcOffer offer{};
    velalink::InProcRemoval removal{};
    DWORD callback_answer = 1;
    std::vector<Bytes> received;
    DWORD received_generation = 0, received_context = 0;
};
InProcClient g_client;

DWORD WINAPI client_callback(void* record) {
    const DWORD kind = static_cast<DWORD*>(record)[1];
    g_client.kinds.push_back(kind);
    if (kind == 2) g_client.offer = *static_cast<velalink::InProcOffer*>(record);
    if (kind == 3) g_client.removal = *static_cast<velalink::InProcRemoval*>(record);
    return g_client.callback_answer;
}

DWORD WINAPI client_receive(DWORD generation, DWORD context, DWORD size, void* data) {
    g_client.received.emplace_back(static_cast<char*>(data), size);
    g_client.received_generation = generation;
    g_client.received_context = context;
    auto free_block = reinterpret_cast<void(WINAPI*)(DWORD, DWORD, void*)>(g_client.offer.free);
    free_block(generation, context, data);
    return 7;
}

int g_dispatch_calls = 0;
DWORD g_dispatch_args[3] = {};
void WINAPI client_dispatch(DWORD a, DWORD b, DWORD c) {
    ++g_dispatch_calls;
    g_dispatch_args[0] = a, g_dispatch_args[1] = b, g_dispatch_args[2] = c;
}

DWORD word(const void* p) { return static_cast<DWORD>(reinterpret_cast<DWORD_PTR>(p)); }

TEST_F(HandoverTest, TheInProcessHandshakeTurnsRepliesIntoCallsAndTakesInjectedRequests) {
    HANDLE c;
    const int index = connected_index(&c);
    const DWORD generation = CommServer_GetGeneration(index);
    ASSERT_NE(generation, 0u);
    g_client = InProcClient{};

    velalink::InProcHandshake hello{24, 1, generation, 0, word(reinterpret_cast<void*>(client_callback)),
                                    word(reinterpret_cast<void*>(client_receive))};
    host_event(word(&hello));  // no context: ignored
    EXPECT_TRUE(g_client.kinds.empty());
    hello.context = 0x55;
    hello.size = 20;
    host_event(word(&hello));  // wrong size: ignored
    EXPECT_TRUE(g_client.kinds.empty());
    hello.size = 24;
    host_event(word(&hello));
    ASSERT_EQ(g_client.kinds, (std::vector<DWORD>{2, 3}));
    EXPECT_EQ(g_client.offer.generation, generation);
    EXPECT_EQ(g_client.offer.context, 0x55u);
    EXPECT_EQ(g_client.offer.free, g_client.offer.free_again);
    // The kind-3 record's function takes a registered dispatch function back.
    velalink::InProcHandshake registration{20, 4, 0, 0, word(reinterpret_cast<void*>(client_dispatch)), 0};
    host_event(word(&registration));
    EXPECT_EQ(velalink::inproc_dispatch_count(), 1);
    reinterpret_cast<void(WINAPI*)(void*)>(g_client.removal.remove_dispatch)(reinterpret_cast<void*>(client_dispatch));
    EXPECT_EQ(velalink::inproc_dispatch_count(), 0);

    const Bytes reply = request(24, 0x9);
    EXPECT_EQ(CommServer_SendToConnection(index, block_of(reply), 24), 7u);
    ASSERT_EQ(g_client.received.size(), 1u);
    EXPECT_EQ(g_client.received[0], reply);
    EXPECT_EQ(g_client.received_generation, generation);
    EXPECT_EQ(g_client.received_context, 0x55u);

    auto alloc = reinterpret_cast<void*(WINAPI*)(DWORD, DWORD, DWORD)>(g_client.offer.alloc);
    auto inject = reinterpret_cast<DWORD(WINAPI*)(DWORD, DWORD, DWORD, void*)>(g_client.offer.inject);
    const Bytes injected = request(20, 0xF0000001, 3);
    void* block = alloc(generation, 0x55, 20);
    memcpy(block, injected.data(), 20);
    EXPECT_EQ(inject(generation, 0x55, 20, block), velalink::kInjectTaken);
    // A block shorter than its size word claims is not dispatched.
    const Bytes lying = request(64, 0xF0000001, 4);
    block = alloc(generation, 0x55, 20);
    memcpy(block, lying.data(), 20);
    EXPECT_EQ(inject(generation, 0x55, 20, block), velalink::kInjectTaken);
    // A generation nobody has: freed, nothing queued.
    block = alloc(generation, 0x55, 20);
    EXPECT_EQ(inject(0x7FFFFFFF, 0x55, 20, block), velalink::kInjectNoConnection);
    // Larger than the endpoint takes from a socket (4096 here): freed, nothing queued.
    block = alloc(generation, 0x55, 4097);
    EXPECT_EQ(inject(generation, 0x55, 4097, block), velalink::kInjectRefused);
    // No data: refused before anything reads it.
    EXPECT_EQ(inject(generation, 0x55, 20, nullptr), velalink::kInjectRefused);
    EXPECT_EQ(inject(generation, 0x55, 0, nullptr), velalink::kInjectRefused);
    EXPECT_EQ(velalink::normal_queue().count(), 2u);  // the two injected above
    // More memory than there is: no block, and the process goes on.
    EXPECT_EQ(alloc(generation, 0x55, 0xFFFFFFF0u), nullptr);
    host_event(0);
    ASSERT_EQ(g_dispatched.size(), 1u);
    EXPECT_EQ(g_dispatched[0].index, index);
    EXPECT_EQ(g_dispatched[0].bytes, injected);
}

DWORD HandoverTest::inproc_connected(HANDLE* c, int* index) {
    *index = connected_index(c);
    const DWORD generation = CommServer_GetGeneration(*index);
    g_client = InProcClient{};
    velalink::InProcHandshake hello{24, 1, generation, 0x55, word(reinterpret_cast<void*>(client_callback)),
                                    word(reinterpret_cast<void*>(client_receive))};
    host_event(word(&hello));
    EXPECT_EQ(g_client.kinds, (std::vector<DWORD>{2, 3}));
    return generation;
}
auto offered_alloc() { return reinterpret_cast<void*(WINAPI*)(DWORD, DWORD, DWORD)>(g_client.offer.alloc); }
auto offered_inject() { return reinterpret_cast<DWORD(WINAPI*)(DWORD, DWORD, DWORD, void*)>(g_client.offer.inject); }

// An in-process client's messages are bounded as a socket client's are: past the bytes a socket's reads pause
// at, inject answers "retry" and the block stays the client's; once the main thread has taken what waits, the
// same block goes, and every message is dispatched once, in the order it was taken.
TEST_F(HandoverTest, InjectedMessagesPastTheSlotsBoundAreRefusedForARetryAndNoneIsLostOrReordered) {
    HANDLE c;
    int index = -1;
    const DWORD generation = inproc_connected(&c, &index);
    const auto alloc = offered_alloc();
    const auto inject = offered_inject();
    auto free_block = reinterpret_cast<void(WINAPI*)(DWORD, DWORD, void*)>(g_client.offer.free);

    VelaLink_DisableProcessing();  // nothing is taken meanwhile
    std::vector<Bytes> sent;
    void* block = nullptr;
    DWORD result = velalink::kInjectTaken;
    for (int i = 0; i < 200 && result == velalink::kInjectTaken; ++i) {
        const Bytes m = request(1000, 0xF0000001, i);
        block = alloc(generation, 0x55, 1000);
        ASSERT_NE(block, nullptr);
        memcpy(block, m.data(), m.size());
        result = inject(generation, 0x55, 1000, block);
        if (result == velalink::kInjectTaken) sent.push_back(m);
    }
    ASSERT_EQ(result, velalink::kInjectRetry) << "200 KB taken without a bound";
    EXPECT_EQ(sent.size(), size_t(velalink::kReceiveWaitLimit / 1000));
    EXPECT_EQ(velalink::normal_queue().count(), sent.size());
    EXPECT_EQ(inject(generation, 0x55, 1000, block), velalink::kInjectRetry) << "still full";
    // The refused block is still the client's to write.
    const Bytes retried = request(1000, 0xF0000001, 250);
    memcpy(block, retried.data(), retried.size());

    VelaLink_EnableProcessing();
    ASSERT_TRUE(wait_until([&] {
        host_event(0);
        return g_dispatched.size() >= sent.size();
    }));
    EXPECT_EQ(inject(generation, 0x55, 1000, block), velalink::kInjectTaken);
    sent.push_back(retried);
    ASSERT_TRUE(wait_until([&] {
        host_event(0);
        return g_dispatched.size() >= sent.size();
    }));
    ASSERT_EQ(g_dispatched.size(), sent.size());
    for (size_t i = 0; i < sent.size(); ++i) EXPECT_EQ(g_dispatched[i].bytes, sent[i]) << "message " << i;

    // A block the bound refused and the client gives up is its own to free.
    VelaLink_DisableProcessing();
    result = velalink::kInjectTaken;
    for (int i = 0; i < 100 && result != velalink::kInjectRetry; ++i) {
        block = alloc(generation, 0x55, 1000);
        memcpy(block, retried.data(), retried.size());
        result = inject(generation, 0x55, 1000, block);
    }
    ASSERT_EQ(result, velalink::kInjectRetry);
    free_block(generation, 0x55, block);
}

// An in-process client's injected requests are received messages like a socket's: those taken before its
// connection closed go to its session before the close is taken; after the close nothing more is taken.
TEST_F(HandoverTest, InjectedRequestsTakenBeforeTheCloseAreDispatchedBeforeIt) {
    HANDLE c;
    int index = -1;
    const DWORD generation = inproc_connected(&c, &index);
    auto inject_request = [&](int seed) {
        const Bytes bytes = request(20, 0xF0000001, seed);
        void* block = offered_alloc()(generation, 0x55, 20);
        memcpy(block, bytes.data(), 20);
        return offered_inject()(generation, 0x55, 20, block);
    };
    VelaLink_DisableProcessing();
    EXPECT_EQ(inject_request(1), velalink::kInjectTaken);
    EXPECT_EQ(inject_request(2), velalink::kInjectTaken);
    CloseHandle(c);
    clients.clear();
    ASSERT_TRUE(close_recorded(index));
    EXPECT_EQ(inject_request(3), velalink::kInjectNoConnection);
    int closed = -1;
    DWORD reason = 0, status = 0;
    EXPECT_FALSE(CommServer_NextClosed(true, &closed, &reason, &status));
    VelaLink_EnableProcessing();
    host_event(0);
    ASSERT_EQ(g_dispatched.size(), 2u);
    EXPECT_EQ(g_dispatched[0].bytes, request(20, 0xF0000001, 1));
    EXPECT_EQ(g_dispatched[1].bytes, request(20, 0xF0000001, 2));
    ASSERT_TRUE(CommServer_NextClosed(false, &closed, &reason, &status));
    EXPECT_EQ(closed, index);
}

TEST_F(HandoverTest, AHandshakeWhoseCallbackSaysNoEndsAfterTheOffer) {
    HANDLE c;
    const int index = connected_index(&c);
    g_client = InProcClient{};
    g_client.callback_answer = 0;
    velalink::InProcHandshake hello{24, 1, CommServer_GetGeneration(index), 0x55,
                                    word(reinterpret_cast<void*>(client_callback)),
                                    word(reinterpret_cast<void*>(client_receive))};
    host_event(word(&hello));
    EXPECT_EQ(g_client.kinds, (std::vector<DWORD>{2}));
    const Bytes reply = request(24, 0x9);
    EXPECT_EQ(CommServer_SendToConnection(index, block_of(reply), 24), 1u);  // written to the pipe
    Bytes got(24, '\0');
    DWORD n = 0;
    ASSERT_TRUE(ReadFile(c, &got[0], 24, &n, nullptr));
    EXPECT_EQ(got, reply);
}

TEST_F(HandoverTest, WithTheChannelDisabledThereIsNoGenerationAndNoHandshake) {
    HANDLE c;
    const int index = connected_index(&c);
    const DWORD generation = CommServer_GetGeneration(index);
    CommServer_SetInProcAllowed(FALSE);
    EXPECT_FALSE(CommServer_InprocAllow());
    EXPECT_EQ(CommServer_GetGeneration(index), 0u);
    g_client = InProcClient{};
    velalink::InProcHandshake hello{24, 1, generation, 0x55, word(reinterpret_cast<void*>(client_callback)),
                                    word(reinterpret_cast<void*>(client_receive))};
    host_event(word(&hello));
    EXPECT_TRUE(g_client.kinds.empty());
    velalink::InProcHandshake registration{20, 4, 0, 0, word(reinterpret_cast<void*>(client_dispatch)), 0};
    host_event(word(&registration));
    EXPECT_EQ(velalink::inproc_dispatch_count(), 0);
    CommServer_SetInProcAllowed(TRUE);
    EXPECT_EQ(CommServer_GetGeneration(index), generation);
}

TEST_F(HandoverTest, DispatchFunctionsAreRegisteredOnceAndCalledOnlyWhileProcessing) {
    velalink::InProcHandshake registration{20, 4, 0, 0, word(reinterpret_cast<void*>(client_dispatch)), 0};
    host_event(word(&registration));
    host_event(word(&registration));
    registration.function = 0;
    host_event(word(&registration));
    EXPECT_EQ(velalink::inproc_dispatch_count(), 1);
    // A module handle is not a record; it counts only for a module named VelaLink.dll.
    host_event(word(GetModuleHandleA("kernel32.dll")));
    EXPECT_EQ(velalink::inproc_dispatch_count(), 1);
    g_dispatch_calls = 0;
    chain_execute(1, 0, nullptr);
    server_inproc_pump(0, nullptr);
    EXPECT_EQ(g_dispatch_calls, 0);
    VelaLink_EnableProcessing();
    VelaLink_InProcessDispatch();
    EXPECT_EQ(g_dispatch_calls, 1);
    EXPECT_EQ(g_dispatch_args[0], 0u);
    EXPECT_EQ(g_dispatch_args[1], 0xFFFFFFFEu);
    EXPECT_EQ(g_dispatch_args[2], 0xFFFFFFFDu);
}

}  // namespace
