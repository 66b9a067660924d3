// The trace's console and debugger outputs, each behind a seam: a console
// program under Wine cannot allocate a console, and nobody reads the debugger
// output in a test run.
#pragma once

#include <windows.h>

namespace velalink {

struct TraceConsole {
    // Ignores Ctrl+C and allocates the console window (no Close command, no
    // processed, mouse or quick-edit input, the trace's title; standard output
    // reopened on it when asked). 0, or the error code when allocating failed.
    DWORD (*allocate)(bool redirect_stdout);
    // Opens "CONOUT$" for writing; false when that fails.
    bool (*open_output)();
    // 0, or the error code when the write failed.
    DWORD (*write)(const char* text, DWORD length);
    // Fills the console with blanks and puts the cursor top left.
    void (*blank)();
    // Closes the output handle, and frees the console when allocate gave it.
    void (*close)(bool free_console);
};

// The Windows console.
const TraceConsole& trace_windows_console();
// Tests: the console to use instead; null restores the Windows one.
void trace_console_set(const TraceConsole* console);
const TraceConsole& trace_console();

using TraceDebuggerOutput = void(WINAPI*)(LPCSTR text);
// Tests: the debugger output to use instead of OutputDebugStringA; null restores it.
void trace_debugger_output_set(TraceDebuggerOutput output);
TraceDebuggerOutput trace_debugger_output();

// The error box for a failed operation: "<operation> failed with error <code>: <system text>", cut to 80 bytes.
void trace_error_box(const char* operation, DWORD error);

}  // namespace velalink
