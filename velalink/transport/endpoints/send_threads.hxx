// Sends handed off the main thread. Under Wine every socket write is several
// round trips to the wineserver (a quarter of a millisecond each on a busy
// machine), and a write holds its slot's state lock: a frame that answered a
// periodic request of each of many clients spent its time in writes and in
// waiting for the locks of slots whose previous write was still under way.
// Handed-off messages are queued and written by a few send threads instead.
// Per slot the order holds: its messages are queued in the order handed over,
// by one thread at a time, then written as the slot's rules say (one write in
// flight, queued messages gathered into one write); and while a slot still has
// handed-off messages, the main thread hands off its other messages too.
#pragma once

#include "velalink/transport/endpoints/comm_server_connection.hxx"

namespace velalink {

// Starts the threads unless they run (the transport's first endpoint).
void send_threads_start();
// Takes the message block (size bytes) for the slot; starts the threads if need be.
void send_threads_post(CommServerConnection* slot, void* data, DWORD size);
// Whether the slot has handed-off messages not yet queued on it.
bool send_threads_holding(CommServerConnection* slot);
// Waits until every handed-off message is queued and ends the threads (the transport's stop).
void send_threads_stop();
// Handed-off messages not yet queued (tests).
long send_threads_pending();

// Tests only: called on a send thread before a handed-off message is queued on
// its slot (null in the product).
extern void (*send_handoff_hook)(CommServerConnection* slot);

}  // namespace velalink
