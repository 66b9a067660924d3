// The VelaLink transport's exports: the host's processing switch and the
// in-process channel.
#pragma once

#include "appframe/base.h"

// Calls every registered in-process dispatch function (while processing is enabled).
APPFRAME_API void APPFRAME_CALL VelaLink_InProcessDispatch(void);
// Requests are handled from now on; those waiting are drained at once.
APPFRAME_API void APPFRAME_CALL VelaLink_EnableProcessing(void);
// Requests wait in the queue (28-byte notification-group requests excepted).
APPFRAME_API void APPFRAME_CALL VelaLink_DisableProcessing(void);
// True while the in-process channel is not disabled.
APPFRAME_API BOOL APPFRAME_CALL CommServer_InprocAllow(void);
// The in-process channel is disabled exactly when allowed is FALSE.
APPFRAME_API void APPFRAME_CALL CommServer_SetInProcAllowed(BOOL allowed);
// The longest single piece of client work on the main thread since the last call, in
// microseconds, and what it was ("request 0xF000003C", "visual-frame walk, client 3",
// "close", "none") in what (size bytes, NUL-terminated); the record starts again.
APPFRAME_API DWORD APPFRAME_CALL VelaLink_TakeLongestWork(char* what, DWORD size);
// Bytes the transport holds for its clients now (replies not yet written, grown
// receive buffers), at most 256 MiB; and the slots with a connected client.
APPFRAME_API DWORD APPFRAME_CALL CommServer_HeldBytes(void);
APPFRAME_API DWORD APPFRAME_CALL CommServer_SlotsInUse(void);
