// Handing jobs to the schedulers and taking them back: placement, cancellation,
// and the exports that tell a caller where it runs.
#include <algorithm>
#include <climits>

#include "platform/threads/job_scheduler.hxx"

namespace platform {
namespace {

constexpr int kCancelTries = 10000;
constexpr int kCancelDriveMicroseconds = 1000000;
constexpr DWORD kCancelPollMs = 50;

// Placement 0 (or a single scheduler): the foreground. Otherwise the worker with
// the fewest pending jobs; with the reserve flag, scheduler 1 only takes placement 2.
LONG choose_scheduler(LONG placement) {
    JobScheduler** schedulers = job_schedulers();
    const LONG count = job_scheduler_count();
    if (placement == JOB_PLACEMENT_FOREGROUND || count == 1) return 0;
    const bool reserve = job_reserve_flag();
    LONG chosen = 0;
    ULONG least = ULONG_MAX;
    if (reserve && placement == JOB_PLACEMENT_ANY_WORKER) {
        chosen = 1;
        least = ULONG(schedulers[1]->pending.load());
    }
    for (LONG i = reserve ? 2 : 1; i < count; ++i) {
        const ULONG pending = ULONG(schedulers[i]->pending.load());
        if (pending >= least) continue;
        chosen = i;
        least = pending;
        if (!pending) break;
    }
    return chosen;
}

// Waits until the running job has left its queue, within the tries and the time
// limit. On the scheduler's own thread the queue is run so that the job reaches
// its next yield; from inside another job of that thread nothing can resume it.
bool wait_until_stopped(JobScheduler& scheduler, JobQueue& queue, JobTemplate* job) {
    const ULONGLONG deadline = GetTickCount64() + job_system_seams().cancel_wait_ms;
    const bool own_thread = scheduler.owner_thread == GetCurrentThreadId();
    for (int tries = 0; tries < kCancelTries && queue.running.load() == job; ++tries) {
        const ULONGLONG now = GetTickCount64();
        if (now >= deadline) break;
        if (!own_thread) {
            Sleep(DWORD(std::min<ULONGLONG>(kCancelPollMs, deadline - now)));
            continue;
        }
        if (!on_scheduler_fiber(scheduler)) break;
        const ULONGLONG budget = std::min<ULONGLONG>(kCancelDriveMicroseconds, (deadline - now) * 1000);
        job_scheduler_run_queue(scheduler, queue, int(budget));
    }
    return queue.running.load() != job;
}

// Marks the job cancelled; a running one is told so and waited for. False when it did not stop in time.
bool cancel(JobScheduler& scheduler, JobQueue& queue, JobTemplate* job) {
    bool running;
    {
        CriticalSectionLock lock(queue.lock);
        InterlockedExchange(&job->state, JOB_STATE_CANCELLED);
        running = queue.running.load() == job;
        if (running) queue.cancel.store(1);
    }
    return !running || wait_until_stopped(scheduler, queue, job);
}

// Queue lookup by the job's numbers; null when out of range or not set up.
JobQueue* queue_of(const JobTemplate* job) {
    if (!job || ULONG(job->scheduler) >= ULONG(job_scheduler_count()) || ULONG(job->queue) >= JOB_QUEUE_COUNT)
        return nullptr;
    JobQueue& queue = job_schedulers()[job->scheduler]->queues[job->queue];
    return queue.owner && queue.number == job->queue ? &queue : nullptr;
}

}  // namespace

LONG job_queue_drop_waiting(JobQueue& queue) {
    LONG taken = 0;
    for (LONG n = queue.queued.load(); n > 0; --n) {
        JobEntry entry;
        {
            CriticalSectionLock lock(queue.lock);
            if (!queue.waiting.try_take(entry)) break;
            --queue.queued;
            InterlockedExchange(&entry.job->state, JOB_STATE_CANCELLED);
        }
        entry.job->Release();
        ++taken;
    }
    return taken;
}

void job_scheduler_cancel_all(JobScheduler& scheduler) {
    for (JobQueue& queue : scheduler.queues) {
        JobTemplate* running;
        {
            CriticalSectionLock lock(queue.lock);
            running = queue.running.load();
            if (running) running->AddRef();
        }
        const LONG taken = job_queue_drop_waiting(queue);
        if (running && queue.owner) cancel(scheduler, queue, running);
        scheduler.pending -= taken;
        if (running) running->Release();
    }
}

}  // namespace platform

using platform::JobScheduler;

APPFRAME_API DWORD APPFRAME_CALL chain_add_job(JobTemplate* job) {
    if (!job) return APPFRAME_FAIL;
    if (!platform::job_scheduler_count()) return JOB_NO_SCHEDULERS;
    const LONG index = platform::choose_scheduler(job->placement);
    job->scheduler = index;
    JobScheduler& scheduler = *platform::job_schedulers()[index];
    if (!scheduler.ready.load() || ULONG(job->queue) >= JOB_QUEUE_COUNT) return APPFRAME_FAIL;
    InterlockedExchange(&job->state, JOB_STATE_QUEUED);
    platform::job_queue_enqueue(scheduler, scheduler.queues[job->queue], job);
    if (scheduler.idle.load()) SetEvent(scheduler.wake);
    return APPFRAME_OK;
}

APPFRAME_API DWORD APPFRAME_CALL chain_cancel_job(JobTemplate* job) {
    platform::JobQueue* queue = platform::queue_of(job);
    // From the job's own queue's fiber the wait could never end.
    if (!queue || platform::current_fiber() == queue->fiber) return APPFRAME_FAIL;
    return platform::cancel(*queue->owner, *queue, job) ? APPFRAME_OK : APPFRAME_FAIL;
}

APPFRAME_API DWORD APPFRAME_CALL chain_get_job_scheduler_count(void) {
    return DWORD(platform::job_scheduler_count());
}

APPFRAME_API BOOL APPFRAME_CALL chain_is_foreground_thread(void) {
    const DWORD foreground = platform::foreground_thread_id();
    return foreground && foreground == GetCurrentThreadId();
}

APPFRAME_API BOOL APPFRAME_CALL chain_is_job_fiber(const JobTemplate* job) {
    const platform::JobQueue* queue = platform::queue_of(job);
    return queue && queue->fiber && platform::current_fiber() == queue->fiber;
}

namespace {

// Runs on the background thread: adds the foreground's processor to its
// affinity (argument 2 non-zero) or takes it away.
DWORD APPFRAME_CALL move_background_thread(void* processor_bit, void* share) {
    DWORD_PTR process = 0, system = 0;
    GetProcessAffinityMask(GetCurrentProcess(), &process, &system);
    const DWORD_PTR bit = reinterpret_cast<DWORD_PTR>(processor_bit);
    const DWORD_PTR old = SetThreadAffinityMask(GetCurrentThread(), process);
    const DWORD_PTR mask = share ? old | bit : old & ~bit;
    SetThreadAffinityMask(GetCurrentThread(), mask ? mask : old);
    Sleep(0);
    return 0;
}

}  // namespace

APPFRAME_API void APPFRAME_CALL chain_set_mode(int mode) {
    const LONG count = platform::job_scheduler_count();
    if (!count) return;
    JobScheduler** schedulers = platform::job_schedulers();
    for (LONG i = 0; i < count; ++i) schedulers[i]->mode.store(mode);
    const DWORD_PTR foreground_bit = DWORD_PTR(1) << schedulers[0]->processor;
    chain_insert_background_thread(move_background_thread, reinterpret_cast<void*>(foreground_bit),
                                   reinterpret_cast<void*>(DWORD_PTR(mode != 0)));
}
