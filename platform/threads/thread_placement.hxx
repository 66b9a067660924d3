// Where the process's own service threads (the transport's I/O and send
// threads) run: on the process's processors but the one the main thread (the
// job system's foreground) is held to, while others remain. A service thread
// on the main thread's processor took it from the frame: the main thread is
// held there, and waits for the processor while the thread runs.
#pragma once

#include <windows.h>

namespace platform {

// The processors a service thread may run on; 0 (all of the process's) while the main thread's processor is
// not known or is the process's only one.
DWORD_PTR service_thread_processors();

// Keeps the calling service thread off the main thread's processor. Cheap enough to call before each piece of
// work: placed holds the main thread's processor the thread was last placed for (0 at first), and the thread
// is placed again only when that changed (it is known once the job system's foreground is set up, which may
// come after the thread began).
void place_service_thread(DWORD_PTR* placed);

}  // namespace platform
