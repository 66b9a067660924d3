// The VelaLink server's diagnostic trace: one log written to the trace console,
// the trace file and the debugger output, as VelaLink.ini in the user's
// Documents folder selects.
//
// Callers test the level before they format anything:
//     if (trace_level <= TRACE_LEVEL_NORMAL) trace_print(index, 0, "...", ...);
// The facility itself never filters by level.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>

namespace velalink {

enum TraceLevel : int32_t {
    TRACE_LEVEL_VERBOSE = 0,
    TRACE_LEVEL_NORMAL = 1,
    TRACE_LEVEL_WARNING = 2,
    TRACE_LEVEL_ERROR = 3,
    TRACE_LEVEL_FATAL = 4,
    TRACE_LEVEL_OFF = 5,
};

// Flags of trace_print.
constexpr DWORD TRACE_NO_INDEX = 0x1;    // no "[%d] " connection-index field
constexpr DWORD TRACE_NO_NEWLINE = 0x2;  // continues the previous line
constexpr DWORD TRACE_NO_TIME = 0x4;     // no time field
constexpr DWORD TRACE_RECEIVED = 0x100;  // "> ": a message received from a client
constexpr DWORD TRACE_SENT = 0x200;      // "< ": a message sent to a client
// Plain text appended to the line the previous call began.
constexpr DWORD TRACE_CONTINUE = TRACE_NO_INDEX | TRACE_NO_NEWLINE | TRACE_NO_TIME;

// The configured level: OFF at load, set from the settings at every start, kept by trace_close.
extern std::atomic<TraceLevel> trace_level;

// Starts the trace when it is not started, builds one line (cut at 2047 bytes)
// and writes it. Each call's text reaches the outputs whole, whatever the thread.
void trace_print(int connection_index, DWORD flags, const char* format, ...)
    __attribute__((format(gnu_printf, 3, 4)));

// Reads the settings and opens the outputs; closes a started trace first.
void trace_start();
// Closes the outputs; the next trace_print starts the trace again.
void trace_close();
// Writes length bytes of text to every open output.
void trace_write(const char* text, int length);

}  // namespace velalink
