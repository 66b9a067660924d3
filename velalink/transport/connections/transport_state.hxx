// State of the transport shared by every connection: the table that finds a
// connection by its generation, the generation and connection-index counters,
// the flag that tells the close poll a connection was closed, and the
// in-process channel switch.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include "platform/containers/sorted_array.hxx"
#include "platform/threads/critical_section.hxx"

namespace velalink {

class CommConnection;

// (generation, connection) pairs in ascending order of generation.
class GenerationTable {
public:
    // Inserts at the sorted place unless the generation is present.
    void Add(DWORD generation, CommConnection* connection);
    void Remove(DWORD generation);
    // The connection of that generation, or null.
    CommConnection* Lookup(DWORD generation);
    int Count();

private:
    struct Entry {
        DWORD generation;
        CommConnection* connection;
    };
    platform::CriticalSection lock_;
    platform::SortedArray<Entry> entries_;
};

GenerationTable& generation_table();

// The next generation: the counter plus one, never 0.
DWORD next_generation();
// The next connection index, from 0.
int next_connection_index();

// Set when a close records a reason; taken by the close poll.
void set_closed_flag();
bool take_closed_flag();
// A close's record: sets the flag and, when it was clear, wakes the main thread with the hand-over's event,
// so that the slot is re-armed and its session ended at once, not at the host's next frame.
void note_close();

// Whether the in-process channel is disabled (generation lookups then give 0).
bool inproc_channel_disabled();
void set_inproc_channel_disabled(bool disabled);

}  // namespace velalink
