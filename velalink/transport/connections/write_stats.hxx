// What the transport's writes did since the last look, for the host's frame
// stats: under Wine a process's socket writes are serialised, so the writes a
// second and the messages each carries say how near the platform's floor the
// replies go out, and a message's longest wait for its send thread says how
// long the slowest client waited on the write path.
#pragma once

#include <winsock2.h>
#include <windows.h>

namespace velalink {

// The longest time between two write calls of one client (its replies' gap as the host made it), and where it
// went: since the earlier write, nothing was handed over for idle_us; then the messages waited for a send thread
// (waited_us: the ready slots' order) and the thread took thread_us more to issue the write (its other slots'
// writes, the slot's locks). A write no send thread's take started (mostly one after an earlier write's
// completion: the socket was full, the client read slowly) counts its whole gap in completion_us.
// writes_between: the process's write calls in the gap, this one's included; with every client due each round,
// about the number of clients, and more when the slot was passed over. Gaps with over a frame idle are the client's own pause and are not counted.
struct WriteGap {
    DWORD gap_us = 0;
    DWORD writes_between = 0;
    DWORD idle_us = 0;
    DWORD waited_us = 0;
    DWORD thread_us = 0;
    DWORD completion_us = 0;
    DWORD call_us = 0;  // not the gap's: the time every thread spent in write calls since the last take
};

struct WriteStats {
    DWORD calls = 0;            // write calls made (WSASend, WriteFile)
    DWORD messages = 0;         // messages they carried
    DWORD longest_wait_us = 0;  // a handed-over message's longest wait for its send thread
};

// The slot's side of its write gaps: its last write call (counter ticks, its client, the process's write serial).
struct WriteMark {
    LONGLONG at = 0;
    DWORD generation = 0;
    DWORD serial = 0;
};

// Any thread: a write call of that many messages; a handed-over message that waited so many counter ticks.
void write_stats_call(DWORD messages);
void write_stats_waited(LONGLONG ticks);
// Any thread, the slot's write lock held: a write call issued now (counter ticks) for the slot's client of that
// generation; handed, taken: when a send thread's messages were handed over and taken (0: a write after a
// completion, or not the send threads'). Updates the mark.
void write_stats_gap(WriteMark& mark, DWORD generation, LONGLONG now, LONGLONG handed, LONGLONG taken);
// Any thread: a write call took so many counter ticks.
void write_stats_call_time(LONGLONG ticks);
// The figures since the last call; they start again.
WriteStats write_stats_take();
WriteGap write_stats_take_gap();

}  // namespace velalink
