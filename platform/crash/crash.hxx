// Crash handling inside the library: the exception filter, guarded calls, the
// report-errors flag and the flight-data snapshot kept for crash reports.
#pragma once

#include <windows.h>

namespace platform {

// The filter under which start-up, the main loop, shut-down and the background
// thread's jobs run: -1 continue execution, 0 continue the search, 1 execute the
// handler. The library hands it to the background thread when it is loaded.
LONG __stdcall application_exception_filter(DWORD code, EXCEPTION_POINTERS* pointers);

// Calls the function inside a structured-exception frame filtered by
// application_exception_filter. When the filter chooses the handler the result
// is 0, otherwise the function's own result.
using GuardedFunction = int (*)();
int call_guarded(GuardedFunction function);

// Non-zero sends faults that are not repaired to the crash report. Start-up sets it.
void set_report_errors(DWORD flag);
DWORD report_errors();

// The flight-data snapshot: start puts the refresh on chain 6, stop takes it off.
void flight_data_snapshot_start();
void flight_data_snapshot_stop();
void __stdcall flight_data_snapshot_refresh(unsigned code, void* pointer);
// Writes the 72-byte record; true when the file could be created.
bool flight_data_snapshot_write(const char* path);

}  // namespace platform
