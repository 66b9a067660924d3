// The main thread's side of the transport: the hidden message-only window that
// drains urgent requests, the chain 8 callback that drains the normal queue
// when application event 0x2002A arrives, the processing switch, and the
// in-process channel through which client libraries loaded into this process
// exchange messages by direct calls.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include "appframe/base.h"
#include "appframe/velalink_transport.h"
#include "velalink/transport/endpoints/comm_server.hxx"

namespace velalink {

// Records exchanged with an in-process client; 32-bit words.
struct InProcHandshake {
    DWORD size;
    DWORD kind;
    DWORD generation;
    DWORD context;
    DWORD function;  // kind 1: the client's callback; kind 4: a dispatch function
    DWORD receive;   // kind 1: the client's receive function
};
static_assert(sizeof(InProcHandshake) == 24, "kind-1 record");

struct InProcOffer {  // kind 2
    DWORD size, kind, generation, context, alloc, free, inject, free_again;
};
static_assert(sizeof(InProcOffer) == 32, "kind-2 record");

struct InProcRemoval {  // kind 3
    DWORD size, kind, generation, context, remove_dispatch;
};
static_assert(sizeof(InProcRemoval) == 20, "kind-3 record");

using InProcCallback = DWORD(WINAPI*)(void* record);

// What inproc_inject answers. Only a retry leaves the block the client's: it
// injects the same block again later (or frees it); every other answer means
// the server took the block (queued or freed it).
// kInjectTaken: queued for the main thread, after the client's earlier messages.
// kInjectRetry: the slot already has kReceiveWaitLimit bytes waiting for the
//   main thread (the bound a socket client's reads pause at): nothing was
//   queued; the client sends again once the server has taken some.
// kInjectNoConnection: no connection has that generation (it left); freed.
// kInjectRefused: no block, an empty one, or one larger than the endpoint's
//   receive limit (a socket client's connection would be closed); freed.
constexpr DWORD kInjectTaken = ERROR_SUCCESS;
constexpr DWORD kInjectRetry = ERROR_RETRY;
constexpr DWORD kInjectNoConnection = ERROR_CONNECTION_INVALID;
constexpr DWORD kInjectRefused = ERROR_INVALID_PARAMETER;
using InProcDispatch = void(WINAPI*)(DWORD zero, DWORD minus_two, DWORD minus_three);

extern const char kTransportWindowClass[];

// The dispatch functions registered now, in order.
int inproc_dispatch_count();

}  // namespace velalink

// First call: the hidden window and the chain 8 callback; then the endpoint.
void CommServer_Start(const velalink::EndpointConfig& config);
void CommServer_Stop();
HWND CommServer_GetWindow();
LRESULT CALLBACK CommServer_WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
void APPFRAME_CALL CommServer_OnApplicationEvent(unsigned code, void* record);
// Main thread: while processing is enabled, dispatches every message waiting in
// the normal queue (what event 0x2002A does; the frame poll calls it too, so a
// wake-up that got lost delays messages by one frame at most).
void CommServer_DrainWaiting();
// Any thread: asks the main thread for a drain of the normal queue (event 0x2002A),
// unless one was asked for and not yet handled.
void CommServer_WakeMainThread();
// Any thread: the same for the urgent queue (WM_USER to the hidden window).
void CommServer_WakeUrgent();
// Main thread: requests wait for the next interval's shares, which begins in that many microseconds: the
// main thread is woken for them then (by the hidden window's timer), whatever else it does meanwhile.
void CommServer_WakeForShares(LONGLONG in_us);
// The server's close poll, run with the hand-over's event (outside a drain) as well as by the frame.
void CommServer_SetClosePoll(void (*poll)());
DWORD CommServer_GetGeneration(int connection_index);
void CommServer_CallInProcDispatchers();
void APPFRAME_CALL server_inproc_pump(unsigned code, void* pointer);
void CommServer_AttachInProcClient(DWORD generation, DWORD context, velalink::InProcReceive receive);
// One of the kInject answers above.
DWORD CommServer_InjectMessage(DWORD generation, DWORD context, DWORD size, void* data);
