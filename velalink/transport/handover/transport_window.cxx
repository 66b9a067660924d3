#include "velalink/transport/handover/transport_window.hxx"

#include <cstring>

#include "appframe/application.h"
#include "appframe/chains.h"
#include "appframe/memory.h"
#include "platform/containers/growable_array.hxx"
#include "platform/threads/main_turn.hxx"
#include "velalink/transport/connections/reply_pool.hxx"
#include "velalink/transport/connections/transport_state.hxx"
#include "velalink/transport/endpoints/send_threads.hxx"
#include "velalink/transport/handover/longest_work.hxx"
#include "velalink/transport/handover/received_queue.hxx"
#include "velalink/transport/handover/session_queues.hxx"

namespace velalink {

const char kTransportWindowClass[] = "CD7CFFA8-06F0-416c-A0C7-9061C125D353.Velatrix v3";

namespace {
constexpr CHAINID kMessageChain = 8;
bool g_processing = false;
bool g_draining_normal = false;
void (*g_close_poll)() = nullptr;
bool g_draining_urgent = false;
// Set while a wake-up of the main thread (the event, the window's WM_USER) waits to be
// handled: at most one of each is ever posted, whatever the I/O threads receive.
volatile LONG g_wake_posted = 0;
volatile LONG g_urgent_posted = 0;
// Set while the host says its main thread is awake and looks at the normal queue itself
// (VelaLink_MainThreadAwake, until VelaLink_MainThreadWaits): no wake-up is posted then.
volatile LONG g_main_looking = 0;
// Bumped for every arrival the main thread is not posted for while it looks; its look sleeps on it
// (VelaLink_MainThreadAwait) in place of turning without rest: a thread that never rests is the one the
// system holds back longest on a busy machine, and it takes a processor from the I/O threads it waits for.
volatile LONG g_arrivals = 0;
volatile LONG g_main_sleeping = 0;

using WaitOnAddress = LONG(WINAPI*)(const volatile void* address, const void* compare, SIZE_T size,
                                     const LARGE_INTEGER* timeout);
using WakeAddress = void(WINAPI*)(const volatile void* address);
struct AddressWait {
    WaitOnAddress wait = nullptr;
    WakeAddress wake = nullptr;
    AddressWait() {
        // The system's own: no kernel object, so waking the main thread costs no wineserver call.
        if (HMODULE ntdll = GetModuleHandleA("ntdll.dll")) {
            wait = reinterpret_cast<WaitOnAddress>(reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlWaitOnAddress")));
            wake = reinterpret_cast<WakeAddress>(reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlWakeAddressSingle")));
        }
        if (!wait || !wake) wait = nullptr, wake = nullptr;
    }
};
const AddressWait& address_wait() {
    static const AddressWait functions;
    return functions;
}

// Any thread, after a push the main thread's look is to see: ends its sleep.
void wake_looking_main() {
    InterlockedIncrement(&g_arrivals);
    if (InterlockedCompareExchange(&g_main_sleeping, 0, 0) && address_wait().wake) address_wait().wake(&g_arrivals);
}
bool g_window_started = false;
HWND g_window = nullptr;
// The hidden window's timer for requests that wait for the next interval's shares.
constexpr UINT_PTR kSharesTimer = 1;
bool g_shares_timer = false;
ATOM g_class = 0;
platform::GrowableArray<InProcDispatch> g_dispatch_list;

void add_dispatch(InProcDispatch function) {
    for (int i = 0; i < g_dispatch_list.count; ++i)
        if (g_dispatch_list.data[i] == function) return;
    g_dispatch_list.Append(function);
}

// Null when there is no memory: the client's own request must not end the process.
void* WINAPI inproc_alloc(DWORD, DWORD, DWORD size) { return alloc_message_block(size); }
void WINAPI inproc_free(DWORD, DWORD, void* block) {
    if (block) memory_free(&block);
}
DWORD WINAPI inproc_inject(DWORD generation, DWORD context, DWORD size, void* data) {
    return CommServer_InjectMessage(generation, context, size, data);
}
void WINAPI inproc_remove_dispatch(InProcDispatch function) {
    for (int i = 0; i < g_dispatch_list.count; ++i) {
        if (g_dispatch_list.data[i] == function) {
            g_dispatch_list.RemoveAt(i);
            return;
        }
    }
}

template <typename F>
DWORD word(F function) {
    return static_cast<DWORD>(reinterpret_cast<DWORD_PTR>(function));
}

void handshake(const InProcHandshake* record) {
    if (record->size < 16) return;
    if (record->kind == 1) {
        if (record->size != 24 || !record->generation || !record->context || !record->function || !record->receive)
            return;
        auto callback = reinterpret_cast<InProcCallback>(static_cast<DWORD_PTR>(record->function));
        const DWORD generation = record->generation, context = record->context;
        const auto receive = reinterpret_cast<InProcReceive>(static_cast<DWORD_PTR>(record->receive));
        InProcOffer offer{32, 2, generation, context, word(inproc_alloc), word(inproc_free), word(inproc_inject),
                          word(inproc_free)};
        if (callback(&offer) == 0) return;
        InProcRemoval removal{20, 3, generation, context, word(inproc_remove_dispatch)};
        callback(&removal);
        CommServer_AttachInProcClient(generation, context, receive);
    } else if (record->kind == 4) {
        if (record->size != 20 || !record->function) return;
        add_dispatch(reinterpret_cast<InProcDispatch>(static_cast<DWORD_PTR>(record->function)));
    }
}

bool start_window() {
    g_window_started = true;
    chain_insert(kMessageChain, CommServer_OnApplicationEvent);
    WNDCLASSA window_class{};
    window_class.lpfnWndProc = CommServer_WindowProc;
    window_class.lpszClassName = kTransportWindowClass;
    g_class = RegisterClassA(&window_class);
    g_window = CreateWindowExA(0, kTransportWindowClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    return g_window != nullptr;
}

}  // namespace

int inproc_dispatch_count() { return g_dispatch_list.count; }

}  // namespace velalink

using namespace velalink;

void CommServer_Start(const EndpointConfig& config) {
    if (!g_window_started) start_window();
    reply_blocks_taker();  // the replies this thread takes never wait on the send heap's lock
    CommServer_StartEndpoint(config);
}

void CommServer_Stop() {
    CommServer_StopTransport();
    if (g_window_started) chain_delete(kMessageChain, CommServer_OnApplicationEvent);
    if (g_window) DestroyWindow(g_window);
    g_window = nullptr;
    g_shares_timer = false;
    if (g_class) UnregisterClassA(kTransportWindowClass, nullptr);
    g_class = 0;
    normal_queue().clear();
    urgent_queue().clear();
    session_queues().clear();
    g_window_started = false;
    g_dispatch_list.SetSize(0);
}

HWND CommServer_GetWindow() { return g_window; }

LRESULT CALLBACK CommServer_WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_TIMER && wparam == kSharesTimer) {
        KillTimer(window, kSharesTimer);
        g_shares_timer = false;
        if (!g_processing) return 0;  // the switch's own wake-up asks when processing comes on
        if (CommServer_TakenWaiting()) {
            CommServer_WakeMainThread();
        } else {
            // Set for an earlier wait, the timer may come before the interval the requests wait for now (a
            // drain spent a later interval's share meanwhile, and asked for no timer while this one was set):
            // it is set again for that interval, or nothing would wake the main thread for them.
            LARGE_INTEGER now;
            QueryPerformanceCounter(&now);
            if (LONGLONG in_us = 0; session_queues().waiting_for_shares(now.QuadPart, &in_us))
                CommServer_WakeForShares(in_us);
        }
        return 0;
    }
    if (message != WM_USER) return DefWindowProcA(window, message, wparam, lparam);
    // Cleared before the drain: what arrives during it posts the next wake-up.
    InterlockedExchange(&g_urgent_posted, 0);
    if (!g_draining_urgent) {
        g_draining_urgent = true;
        const bool more = CommServer_DrainQueue(urgent_queue());
        g_draining_urgent = false;
        if (more) CommServer_WakeUrgent();
    }
    return 0;
}

void CommServer_SetClosePoll(void (*poll)()) { g_close_poll = poll; }

void APPFRAME_CALL CommServer_OnApplicationEvent(unsigned code, void* record) {
    if (code != kTransportEvent || !record) return;
    const DWORD data = static_cast<const DWORD*>(record)[3];
    if (data == 0) {
        if (g_draining_normal) {
            // Taken by a handler's own message loop inside a drain: the next one may be posted.
            InterlockedExchange(&g_wake_posted, 0);
            return;
        }
        // A close raises this event too. Inside a drain a session may be at work: the frame's poll ends it then.
        if (g_close_poll && !g_draining_urgent) g_close_poll();
        // The wake-up stays marked posted while its drain runs: what arrives meanwhile is the drain's to take,
        // and posts no second wake-up (a wineserver round trip on the I/O thread, a turn of the main loop).
        // Cleared after it, with a full barrier: what the drain left or did not see asks again now, or its
        // I/O thread sees the mark cleared and posts.
        CommServer_DrainWaiting();
        InterlockedExchange(&g_wake_posted, 0);
        if (g_processing && (!normal_queue().empty() || CommServer_TakenWaiting())) CommServer_WakeMainThread();
        return;
    }
    char path[MAX_PATH] = {};
    if (GetModuleFileNameA(reinterpret_cast<HMODULE>(static_cast<DWORD_PTR>(data)), path, sizeof(path)) > 0) {
        if (strstr(path, "VelaLink.dll")) {
            if (FARPROC function = GetProcAddress(reinterpret_cast<HMODULE>(static_cast<DWORD_PTR>(data)),
                                                  "VelaLink_CallDispatch"))
                add_dispatch(reinterpret_cast<InProcDispatch>(function));
        }
        return;
    }
    if (!inproc_channel_disabled()) handshake(reinterpret_cast<const InProcHandshake*>(static_cast<DWORD_PTR>(data)));
}

void CommServer_DrainWaiting() {
    if (g_processing && !g_draining_normal && (!normal_queue().empty() || CommServer_TakenWaiting())) {
        g_draining_normal = true;
        const bool more = CommServer_DrainQueue(normal_queue());
        g_draining_normal = false;
        // The rest waits for the next turn of the main loop, after its idle step.
        if (more) CommServer_WakeMainThread();
    }
}

void CommServer_WakeMainThread() {
    // A full barrier after the caller's push: either the main thread, leaving its look, sees the message, or
    // this sees it waiting.
    if (InterlockedCompareExchange(&g_main_looking, 0, 0) != 0) return wake_looking_main();
    if (InterlockedExchange(&g_wake_posted, 1) == 0) application_event(kTransportEvent, 0, nullptr);
}

void CommServer_WakeForShares(LONGLONG in_us) {
    if (g_shares_timer || !g_window) return;
    // Rounded up, and at least the timer's 1 ms: woken early, the requests would only wait again.
    const UINT ms = static_cast<UINT>(in_us / 1000 + 1);
    g_shares_timer = SetTimer(g_window, kSharesTimer, ms, nullptr) != 0;
}

void CommServer_WakeUrgent() {
    HWND window = g_window;
    if (window && InterlockedExchange(&g_urgent_posted, 1) == 0 && !PostMessageA(window, WM_USER, 0, 0))
        InterlockedExchange(&g_urgent_posted, 0);
    // A look that sleeps sees the posted message at once.
    if (InterlockedCompareExchange(&g_main_looking, 0, 0) != 0) wake_looking_main();
}

DWORD CommServer_GetGeneration(int connection_index) { return CommServer_LookupGeneration(connection_index); }

void CommServer_CallInProcDispatchers() {
    if (!g_processing) return;
    // A dispatch function may remove itself: the count is read again each time.
    // Each is the client's own code on the main thread: named in the frame stats when it takes long.
    for (int i = 0; i < g_dispatch_list.count; ++i) {
        TimedWork timed("in-process dispatch", i);
        g_dispatch_list.data[i](0, 0xFFFFFFFE, 0xFFFFFFFD);
    }
}

void APPFRAME_CALL server_inproc_pump(unsigned, void*) { CommServer_CallInProcDispatchers(); }

void CommServer_AttachInProcClient(DWORD generation, DWORD context, InProcReceive receive) {
    auto* slot = static_cast<CommServerConnection*>(generation_table().Lookup(generation));
    if (!slot) return;
    slot->inproc_context = context;
    slot->inproc_receive = receive;
}

namespace {
// Counts the message as waiting as a socket's reads are, and refuses it where they would pause: an in-process
// client that sends faster than its requests are handled is held back, and the others' requests never queue
// behind more than this of its own. One message always goes when none of its slot waits. Under the state
// lock, which a close and a re-arm hold: the count is the tenure's own.
DWORD count_injected(CommConnection* connection, DWORD generation, DWORD size) {
    if (connection->state_lock_present) EnterCriticalSection(&connection->state_lock);
    DWORD result = connection->current_generation() == generation ? kInjectRetry : kInjectNoConnection;
    for (LONG waiting = connection->waiting_bytes; result == kInjectRetry;) {
        if (waiting > 0 && waiting + static_cast<LONGLONG>(size) > kReceiveWaitLimit) break;
        // The I/O threads count the slot's reads without the lock.
        const LONG seen =
            InterlockedCompareExchange(&connection->waiting_bytes, waiting + static_cast<LONG>(size), waiting);
        if (seen == waiting) result = kInjectTaken;
        waiting = seen;
    }
    if (connection->state_lock_present) LeaveCriticalSection(&connection->state_lock);
    return result;
}
}  // namespace

DWORD CommServer_InjectMessage(DWORD generation, DWORD, DWORD size, void* data) {
    // No data is no message: refused before anything reads it.
    if (!data) return kInjectRefused;
    CommConnection* connection = size > 0 ? generation_table().Lookup(generation) : nullptr;
    const DWORD result = !connection                          ? (size ? kInjectNoConnection : kInjectRefused)
                         : size > connection->receive_limit ? kInjectRefused
                                                              : count_injected(connection, generation, size);
    if (result == kInjectRetry) return result;  // the block stays the client's
    if (result != kInjectTaken) {
        memory_free(&data);
        return result;
    }
    // Stamped with the client's own generation: a re-armed slot drops it.
    IntrusiveRef<ReceivedMessage> message(
        new ReceivedMessage(data, size, generation, connection, connection->connection_index));
    message->counted_waiting = true;
    CommServer_QueueReceived(message);
    return kInjectTaken;
}

APPFRAME_API void APPFRAME_CALL VelaLink_InProcessDispatch(void) { CommServer_CallInProcDispatchers(); }

APPFRAME_API void APPFRAME_CALL VelaLink_EnableProcessing(void) {
    g_processing = true;
    InterlockedExchange(&g_wake_posted, 0);  // whatever was posted before may have found processing off
    CommServer_WakeMainThread();
}

APPFRAME_API void APPFRAME_CALL VelaLink_DisableProcessing(void) { g_processing = false; }

APPFRAME_API BOOL APPFRAME_CALL VelaLink_MainThreadAwake(DWORD frame_due_us) {
    platform::main_look_release();  // a look held over the loop's turn resumes
    InterlockedExchange(&g_main_looking, 1);
    send_threads_main_idle();  // the wake-up of a send thread the frame's walk owes
    // An urgent request's window message waits: the host's loop takes it.
    if (!urgent_queue().looks_empty()) return TRUE;
    if (!g_processing || g_draining_normal || (normal_queue().looks_empty() && !CommServer_TakenWaiting())) return FALSE;
    // The host's frame is due then: the drain ends by it (what is left posts its wake-up when the look ends).
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    platform::MainTurnUntil until(now.QuadPart + static_cast<LONGLONG>(frame_due_us) * frequency.QuadPart / 1000000);
    CommServer_DrainWaiting();
    return TRUE;
}

APPFRAME_API BOOL APPFRAME_CALL VelaLink_MainThreadAwait(DWORD wait_us) {
    if (!InterlockedCompareExchange(&g_main_looking, 0, 0)) return FALSE;  // only within a look
    const LONG seen = g_arrivals;
    // Seen after the reading above: a push that comes later changes the count, and the wait returns at once.
    const bool waiting = !urgent_queue().looks_empty() || (g_processing && (!normal_queue().looks_empty() ||
                                                                            CommServer_TakenWaiting()));
    if (waiting) return TRUE;
    if (wait_us == 0) return FALSE;
    // Without the system's wait the host's look turns, giving the processor up on each pass.
    if (!address_wait().wait) return SwitchToThread(), FALSE;
    InterlockedExchange(&g_main_sleeping, 1);
    if (g_arrivals == seen) {
        LARGE_INTEGER timeout;
        timeout.QuadPart = -static_cast<LONGLONG>(wait_us) * 10;  // relative, in 100 ns
        address_wait().wait(&g_arrivals, &seen, sizeof(LONG), &timeout);
    }
    InterlockedExchange(&g_main_sleeping, 0);
    return g_arrivals != seen;
}

namespace {
// Ends the look: what came after its last drain posted no wake-up; it is asked for now, and a wait for
// input that follows ends at once.
void end_look() {
    if (InterlockedExchange(&g_main_looking, 0) == 0) return;
    // With processing off what waits is not asked for: the switch's own wake-up drains it.
    if (g_processing && (!normal_queue().empty() || CommServer_TakenWaiting())) CommServer_WakeMainThread();
}
}  // namespace

APPFRAME_API void APPFRAME_CALL VelaLink_MainThreadWaits(void) {
    platform::main_look_release();
    send_threads_main_idle();
    end_look();
}

APPFRAME_API void APPFRAME_CALL VelaLink_MainThreadTurns(void) {
    send_threads_main_idle();
    // Outside a look there is nothing to hold.
    if (InterlockedCompareExchange(&g_main_looking, 0, 0) != 0) platform::main_look_hold(end_look);
}

APPFRAME_API void APPFRAME_CALL VelaLink_TakeRequestShares(DWORD* session_us, DWORD* all_us, DWORD* session_median_us) {
    LONGLONG slot = 0, all = 0, median = 0;
    session_queues().take_most_spent_us(&slot, &all, &median);
    if (session_us) *session_us = static_cast<DWORD>(slot);
    if (all_us) *all_us = static_cast<DWORD>(all);
    if (session_median_us) *session_median_us = static_cast<DWORD>(median);
}

APPFRAME_API BOOL APPFRAME_CALL CommServer_InprocAllow(void) { return !inproc_channel_disabled(); }

APPFRAME_API void APPFRAME_CALL CommServer_SetInProcAllowed(BOOL allowed) {
    set_inproc_channel_disabled(!allowed);
}
