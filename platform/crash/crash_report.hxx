// The crash report handed to the system's error-reporting client.
#pragma once

#include <windows.h>

namespace platform {

// Prepares the report, starts the client and waits for it. Returns 0 when the
// client asks that the fault go on to the next handler, else 1.
LONG crash_report(DWORD code, EXCEPTION_POINTERS* pointers);

}  // namespace platform
