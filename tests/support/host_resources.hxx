// What a process holds, as far as a program under Wine can see it: its own
// handle count, and the memory of the wineserver, which holds the sockets,
// pipes, window timers and waits of every process of the prefix.
#pragma once

#include <windows.h>

namespace host_resources {

// Handles the process holds now (NtQuerySystemInformation: GetProcessHandleCount
// answers 0 under Wine); -1 when it cannot be read.
long handle_count(DWORD process_id);
// Private memory the process has committed, in KiB; -1 when it cannot be read.
long process_kib(DWORD process_id);
// Resident memory of this prefix's wineserver in KiB; -1 when not under Wine
// or the server is not found.
long wineserver_kib();
// The id of this prefix's process running that executable ("host.exe", the last one listed); 0 when none.
DWORD process_id_of(const char* executable);

}  // namespace host_resources
