// The library's structured-exception filter as this folder reaches it, and a
// call inside a structured-exception frame that consults a filter.
#pragma once

#include <windows.h>

namespace platform {

// (exception code, exception pointers) to -1 continue execution, 0 continue the
// search, 1 execute the handler.
using ExceptionFilterProc = LONG(__stdcall*)(DWORD code, EXCEPTION_POINTERS* pointers);

// Filled by crash handling; until then the background thread runs unguarded.
void set_exception_filter(ExceptionFilterProc filter);
ExceptionFilterProc exception_filter();

using GuardedProc = DWORD (*)(void* argument);

// Calls function(argument) inside a frame whose filter is `filter`. True with the
// function's result; false when the filter chose to execute the handler.
bool call_filtered(ExceptionFilterProc filter, GuardedProc function, void* argument, DWORD* result);

// The body of one of the library's service threads (the transport's completion
// and send threads, its pipe-connect callbacks) under the registered filter, so
// that a fault there is reported like one on the main thread. Such a fault may
// leave locks held that every other thread waits for: once the filter has
// chosen the handler (the report is made), the process ends with the fault's
// code. Without a registered filter the function runs unguarded.
DWORD call_service_guarded(GuardedProc function, void* argument);

}  // namespace platform
