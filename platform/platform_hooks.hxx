// Registration points through which the platform services reach later layers
// (the host's event callback, the language library) without depending on them.
// Until a later layer fills a point it is absent, and callers allow for that.
#pragma once

#include <windows.h>

namespace platform {

// The host's event callback: (code, parameter, source type, data), non-zero when handled.
using HostEventProc = DWORD(__stdcall*)(DWORD code, DWORD param, DWORD source, void* data);

void set_host_event_proc(HostEventProc proc);
HostEventProc host_event_proc();

// The loaded language library, or null.
void set_language_module(HMODULE module);
HMODULE language_module();

// This library's own module handle, recorded by the entry point.
void set_library_module(HMODULE module);
HMODULE library_module();

}  // namespace platform
