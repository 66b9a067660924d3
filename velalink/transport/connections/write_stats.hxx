// What the transport's writes did since the last look, for the host's frame
// stats: under Wine a process's socket writes are serialised, so the writes a
// second and the messages each carries say how near the platform's floor the
// replies go out, and a message's longest wait for its send thread says how
// long the slowest client waited on the write path.
#pragma once

#include <winsock2.h>
#include <windows.h>

namespace velalink {

struct WriteStats {
    DWORD calls = 0;            // write calls made (WSASend, WriteFile)
    DWORD messages = 0;         // messages they carried
    DWORD longest_wait_us = 0;  // a handed-over message's longest wait for its send thread
};

// Any thread: a write call of that many messages; a handed-over message that waited so many counter ticks.
void write_stats_call(DWORD messages);
void write_stats_waited(LONGLONG ticks);
// The figures since the last call; they start again.
WriteStats write_stats_take();

}  // namespace velalink
