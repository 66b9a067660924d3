// What the transport holds for its clients, in all: replies queued on the
// slots, messages handed to the send threads, writes in flight, and receive
// buffers grown for large messages. Each slot may hold a share of one bound,
// so that no number of clients that read slowly can take the process's memory
// (a failed allocation of the library ends it).
#pragma once

#include <winsock2.h>
#include <windows.h>

namespace velalink {

// Everything the transport holds for its clients together, well under the
// address space of a 32-bit process. A reply that would pass it closes the
// client holding the most unread bytes first; a receive buffer that would pass
// it refuses its message as too large.
constexpr DWORD kTransportMemoryBound = 256 * 1024 * 1024;
// Bytes one slot may hold waiting to be written, at most: many seconds of
// per-frame data even for several large requests at once.
constexpr DWORD kSendQueueLimit = 16 * 1024 * 1024;
// ... and at least, however many slots are in use: two of the largest
// periodic answers. With every default endpoint full (512 slots) the slots
// still hold half the bound at most.
constexpr DWORD kSendQueueFloor = 256 * 1024;
// A slot over its share whose writes have not moved for this long is closed:
// its client takes nothing of what it asked for.
constexpr DWORD kSendStallMs = 10000;

// The bytes held now (may briefly read below 0 while a count moves).
LONG transport_held_bytes();
// The most held at once since the last transport_peak_take.
LONG transport_peak_take();
void transport_held_add(LONG bytes);
// Counts the bytes unless they would take the total past the bound (then false, nothing counted).
bool transport_held_reserve(DWORD bytes);

// Main thread, a walk's gathering: counts the bytes as transport_held_reserve does, from a reservation
// taken kGatherReserveStep at a time, so that a message costs no interlocked operation; false (nothing
// counted) when the bound has no room for them. What is reserved and not used stays counted (the bound
// is met a step early at most) until transport_gather_release, at the gathering's hand-over.
constexpr DWORD kGatherReserveStep = 64 * 1024;
bool transport_gather_count(DWORD bytes);
void transport_gather_release();
// Main thread: as transport_held_add, but bytes that stop counting while a gathering holds a reservation join
// the reservation (its hand-over lets them go), so that a pooled reply block costs no interlocked operation.
void transport_held_add_main(LONG bytes);

// Slots with a connected client.
LONG transport_slots_in_use();
void transport_slot_in_use(bool in_use);

// What one slot may hold waiting to be written now: half the bound shared by
// the slots in use, within [kSendQueueFloor, kSendQueueLimit].
DWORD send_slot_limit();
// What a slow reader may hold before its periodic answers are skipped: half its limit.
inline DWORD send_slot_share() { return send_slot_limit() / 2; }

}  // namespace velalink
