// The VelaLink transport's exports: the host's processing switch and the
// in-process channel.
#pragma once

#include "appframe/base.h"

// Calls every registered in-process dispatch function (while processing is enabled).
APPFRAME_API void APPFRAME_CALL VelaLink_InProcessDispatch(void);
// Requests are handled from now on; those waiting are drained at once.
APPFRAME_API void APPFRAME_CALL VelaLink_EnableProcessing(void);
// Requests wait in the queue (28-byte notification-group requests excepted).
APPFRAME_API void APPFRAME_CALL VelaLink_DisableProcessing(void);
// The host's frame pacing, on the main thread, while it looks for input before its wait (as right after
// input, when more is likely): marks the main thread awake, so that the I/O threads post it no wake-up for
// what they receive, and dispatches the requests that wait (as the hand-over's event does, while processing
// is enabled) until the host's next frame is due, frame_due_us microseconds from now; TRUE when it
// dispatched. The host calls it again soon, or VelaLink_MainThreadWaits.
APPFRAME_API BOOL APPFRAME_CALL VelaLink_MainThreadAwake(DWORD frame_due_us);
// The host's frame pacing, on the main thread, within a look (after VelaLink_MainThreadAwake): sleeps at
// most wait_us microseconds, until a request reaches the main thread's queue (or a notification-group
// request its window); TRUE when one came or waits (the host calls VelaLink_MainThreadAwake to take it),
// FALSE when the time passed or outside a look. Where the system has no wait on an address it gives the
// processor up once and returns FALSE (the host looks again).
APPFRAME_API BOOL APPFRAME_CALL VelaLink_MainThreadAwait(DWORD wait_us);
// The host's frame pacing, on the main thread, before it waits for its input or goes on to other work: each
// received request posts its wake-up again, and one is posted now for whatever came after the last look.
APPFRAME_API void APPFRAME_CALL VelaLink_MainThreadWaits(void);
// The host's frame pacing, on the main thread, in place of VelaLink_MainThreadWaits when it returns to the
// library's main loop for the input a look took (after VelaLink_MainThreadAwake dispatched) and comes back
// to look again on the loop's next turn: the look is held over the turn, and what arrives meanwhile posts no
// wake-up and waits for the next look. The loop ends the look as VelaLink_MainThreadWaits does wherever the
// main thread goes elsewhere (a window message it dispatches, an idle step without a frame, its end).
APPFRAME_API void APPFRAME_CALL VelaLink_MainThreadTurns(void);
// True while the in-process channel is not disabled.
APPFRAME_API BOOL APPFRAME_CALL CommServer_InprocAllow(void);
// The in-process channel is disabled exactly when allowed is FALSE.
APPFRAME_API void APPFRAME_CALL CommServer_SetInProcAllowed(BOOL allowed);
// The longest single piece of client work on the main thread since the last call, in
// microseconds, and what it was ("request 0xF000003C", "visual-frame walk, client 3",
// "close", "none") in what (size bytes, NUL-terminated); the record starts again.
APPFRAME_API DWORD APPFRAME_CALL VelaLink_TakeLongestWork(char* what, DWORD size);
// The most one session's requests, and all sessions' requests together, took of the main thread in one frame
// interval since the last call, and the median over those intervals (the ones with requests) of the most one
// session's took, in microseconds (each may be null); the record starts again.
APPFRAME_API void APPFRAME_CALL VelaLink_TakeRequestShares(DWORD* session_us, DWORD* all_us, DWORD* session_median_us);
// The host's frame stats: times the phases of each run of the frame chain (on) or stops (off).
APPFRAME_API void APPFRAME_CALL VelaLink_TimeFramePhases(BOOL on);
// The frames of the frame chain timed since the last call (the record starts again), and their medians: the
// answers the walks made a frame; per frame (frame_ns) and per answer (answer_ns, over the frames that answered),
// in nanoseconds, `count` of: the whole chain, the walks' own work (requests, reading and copying datums,
// changed-only compares), the shares' run of the walks, the sends into the gathering, the hand-overs to the send
// threads, the connection polls, and the rest. Each pointer may be null.
APPFRAME_API DWORD APPFRAME_CALL VelaLink_TakeFramePhases(DWORD* answers, DWORD* frame_ns, DWORD* answer_ns, DWORD count);
// The performance-counter values at which the main thread's latest piece of client work began and ended
// (0 and 0 before any; each may be null).
APPFRAME_API void APPFRAME_CALL VelaLink_LastWorkSpan(LONGLONG* began, LONGLONG* ended);
// Bytes the transport holds for its clients now (replies not yet written, grown
// receive buffers), at most 256 MiB; and the slots with a connected client.
APPFRAME_API DWORD APPFRAME_CALL CommServer_HeldBytes(void);
// On the main thread, after the endpoints started: where clients connect, one place by index, listening sockets
// first ("TCP 127.0.0.1:500", "TCP [::1]:500"), then the pipes named in the endpoint list
// ("pipe \\.\pipe\name"); an empty text for a socket that did not come up; FALSE past the last.
APPFRAME_API BOOL APPFRAME_CALL CommServer_EndpointName(DWORD index, char* text, DWORD size);
APPFRAME_API DWORD APPFRAME_CALL CommServer_SlotsInUse(void);
// Since the last call: the socket and pipe write calls the transport made, the messages they carried, and
// the longest wait of a reply handed to the send threads before one took it, in microseconds (each may be null).
APPFRAME_API void APPFRAME_CALL CommServer_TakeWriteStats(DWORD* write_calls, DWORD* messages, DWORD* longest_wait_us);
// Since the last call, the longest time between two write calls of one client whose next replies came within a
// frame of its last write, and its parts, in order (microseconds but for the second): the gap, the process's write
// calls in it, the time nothing was due, the wait for a send thread, the thread's time to the call, and the time
// after an earlier write's completion (the client read slowly); last, not the gap's, the time every thread spent
// in write calls since the last call (microseconds). Writes up to `count` values; returns how many.
APPFRAME_API DWORD APPFRAME_CALL CommServer_TakeWriteGap(DWORD* parts, DWORD count);
// Since the last call, for the Test echoes written over TCP (pipe 0) or the pipe (1): how many, and the 50th,
// 90th and 99th percentiles (each may be null, else 3 values, in microseconds) of their time from the answer
// to the hand-over to the send threads, from there to a send thread's take, and in the write call.
APPFRAME_API DWORD APPFRAME_CALL CommServer_TakeEchoStages(DWORD pipe, DWORD* p50, DWORD* p90, DWORD* p99);
// Since the last call, the Test echoes written over the channel after an earlier write's completion rather than
// when a send thread took them, and of those the ones written a millisecond or more after their answer.
APPFRAME_API DWORD APPFRAME_CALL CommServer_TakeLateEchoes(DWORD pipe, DWORD* over_ms);
