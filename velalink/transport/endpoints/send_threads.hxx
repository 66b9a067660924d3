// The main thread's sends, written by a few send threads. Under Wine every
// socket write is three round trips to the wineserver, and the one that fetches
// an accepted socket's descriptor (never cached) is taken under a lock of the
// whole process: a main thread that wrote its replies itself waited behind the
// other threads' socket calls, and its frames with it.
// Per slot the order holds: its messages are queued in the order handed over,
// by one thread at a time, then written as the slot's rules say (one write in
// flight, queued messages gathered into one write).
#pragma once

#include "velalink/transport/endpoints/comm_server_connection.hxx"

namespace velalink {

// Starts the threads unless they run (the transport's first endpoint).
void send_threads_start();
// Takes the message block (a send block of size bytes) for the slot; starts the threads if need be.
// False when it would take what the slot holds past send_slot_limit:
// the block is freed and the slot closed, as its own queue does.
bool send_threads_post(CommServerConnection* slot, void* data, DWORD size);
// Starts the writes of what waits in the slots' own queues (a drain's held replies), after whatever the
// threads still hold for each, under one lock and one wake-up (a drain's batch), in their order.
void send_threads_start_writes(CommServerConnection* const* slots, size_t count);
// Main thread, nested: while gathering, send_threads_gather takes the messages without a lock; the last
// release (or send_threads_hand_over) hands them all to the threads under one lock and one wake-up, in order.
void send_threads_gathering(bool gather);
bool send_threads_gathering();
// Whether a message of that size leaves what the slot holds, with what the gathering took for it, within its limit.
bool send_threads_gather_admits(CommServerConnection* slot, DWORD size);
// Takes the message (a send block, admitted, its bytes counted in the transport's total) for the slot: its
// bytes count in the slot's held_bytes at the hand-over (or a settle).
void send_threads_gather(CommServerConnection* slot, void* data, DWORD size);
// What the gathering took for the slot and its held_bytes does not count yet.
LONG send_threads_staged_bytes(const CommServerConnection* slot);
// Counts what the gathering took in each slot's held_bytes now (before the slots are compared by it).
void send_threads_settle();
// Hands what was gathered over; the lock taken, it leaves it staged for the next hand-over, post, start of
// writes or idle step, unless the last hand-over did so too (then it waits).
void send_threads_hand_over();
// Main thread, outside a gathering: hands over what a hand-over left staged if the lock is free now (the
// idle step and the frame's poll try; the next walk's hand-over waits for it).
void send_threads_hand_over_left();
// Main thread: the host's main thread goes idle (it looks for input or waits for it). From the first call on,
// a walk's hand-over that has to wake a thread leaves the wake-up owed until then (or until the next walk,
// post or start of writes): waking a thread that sleeps is tens of microseconds of the waker's.
void send_threads_main_idle();
// Whether the slot has handed-off messages not yet queued on it.
bool send_threads_holding(CommServerConnection* slot);
// Waits until every handed-off message is queued and ends the threads (the transport's stop).
void send_threads_stop();
// Main thread: traces the slots that the send threads closed over their queue's limit since the last call.
void send_threads_trace_over_limits();
// Hand-overs that found the lock taken and left their messages staged (tests).
long send_threads_deferrals();
// Handed-off messages not yet queued (tests).
long send_threads_pending();
// The send threads' waits that ended, woken or run out (tests).
long send_threads_turns();

// Tests only: the calling thread takes the send threads' lock (true) or leaves it (false), as a send thread
// the machine held back inside it does.
void send_threads_lock_for_test(bool take);

// Tests only: called on a send thread before a handed-off message is queued on
// its slot (null in the product).
extern void (*send_handoff_hook)(CommServerConnection* slot);
// Tests only: called on the thread that hands messages over as it wakes a send thread (null in the product).
extern void (*send_wake_hook)();

}  // namespace velalink
