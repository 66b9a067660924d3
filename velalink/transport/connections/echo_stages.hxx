// Where the server's Test echoes spend their way from the answer to the write,
// stage by stage, per channel: the answer's hand-over to the send threads, the
// wait for a send thread, and the write call. A Test's round trip is what the
// wire benchmark measures; the echo carries its receive and answer times, and
// these say what happens to it after that, on the host's own clock.
#pragma once

#include <winsock2.h>
#include <windows.h>

namespace velalink {

enum EchoStage { ECHO_ANSWER_TO_HAND_OVER, ECHO_HAND_OVER_TO_THREAD, ECHO_WRITE_CALL, kEchoStages };

// Whether the block (size bytes) is a Test echo; its answer time when it is.
bool echo_answer_time(const void* data, DWORD size, LONGLONG* answered);
// Any thread: one echo's counter values, the answer, its hand-over, its thread's take and the write call's return.
void echo_stages_note(bool pipe, LONGLONG answered, LONGLONG handed, LONGLONG taken, LONGLONG written);
// An echo written after an earlier write's completion (not when its send thread took it): from its answer.
void echo_stages_note_late(bool pipe, LONGLONG answered, LONGLONG written);
// The late echoes since the last take, and of them those written a millisecond or more after their answer.
DWORD echo_late_take(bool pipe, DWORD* over_ms);
// The echoes noted over the channel since the last take, and each stage's percentile (microseconds, within
// 4 us up to 2 ms, 1 ms past it); the counts start again.
DWORD echo_stages_take(bool pipe, double fraction, DWORD* us, bool restart);

}  // namespace velalink
