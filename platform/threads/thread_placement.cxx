#include "platform/threads/thread_placement.hxx"

#include "platform/threads/job_scheduler.hxx"

namespace platform {

DWORD_PTR service_thread_processors() {
    const DWORD_PTR main = foreground_processor_mask();
    DWORD_PTR process = 0, system = 0;
    if (!main || !GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) return 0;
    const DWORD_PTR others = process & ~main;
    return others != 0 && others != process ? others : 0;
}

void place_service_thread(DWORD_PTR* placed) {
    const DWORD_PTR main = foreground_processor_mask();
    if (main == *placed) return;
    *placed = main;
    if (const DWORD_PTR processors = service_thread_processors()) SetThreadAffinityMask(GetCurrentThread(), processors);
}

}  // namespace platform
