// The one background worker thread, started and stopped with the chains.
#pragma once

#include <windows.h>

namespace platform {

// 0 when started; -1 when the thread already exists.
DWORD background_thread_start();
// Ends the thread after the job it is running; queued jobs are dropped unrun.
void background_thread_stop();

}  // namespace platform
