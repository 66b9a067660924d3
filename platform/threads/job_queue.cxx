// Running the queues: each queue's fiber loop, the sweeps that switch between
// the queues, the foreground's time budget on the time-stamp counter, and the
// exports a job uses to give the processor back.
#include <algorithm>

#include "platform/threads/exception_guard.hxx"
#include "platform/threads/job_scheduler.hxx"
#include "platform/threads/main_turn.hxx"

namespace platform {
namespace {

// Adds the ticks since the last mark to the queue's turn and moves the mark.
void account(JobScheduler& scheduler, JobQueue& queue) {
    const UINT64 now = read_time_stamp();
    queue.time_used += now - scheduler.last_mark;
    scheduler.last_mark = now;
}

// From a queue's fiber back to the scheduler fiber; returns when the queue is run again.
void give_back(JobScheduler& scheduler, JobQueue& queue, LONG done) {
    queue.done = done;
    if (!scheduler.worker) account(scheduler, queue);
    SwitchToFiber(scheduler.scheduler_fiber);
}

// From the scheduler fiber into a queue's fiber, for one turn; the foreground's
// mark is already set.
void enter(JobScheduler& scheduler, JobQueue& queue) {
    scheduler.current = &queue;
    queue.time_used = 0;
    SwitchToFiber(queue.fiber);
    // Only a worker's request is ever set; testing first spares the locked write.
    if (scheduler.yield_request.load(std::memory_order_relaxed)) scheduler.yield_request.store(0);
}

void switch_to(JobScheduler& scheduler, JobQueue& queue) {
    if (!scheduler.worker) scheduler.last_mark = read_time_stamp();
    enter(scheduler, queue);
}

// A budget in microseconds as time-stamp ticks, remembered while the budget and
// the calibrated rate stay the same.
UINT64 budget_ticks(JobScheduler& scheduler, int microseconds) {
    if (microseconds != scheduler.budget_microseconds || scheduler.ticks_per_microsecond != scheduler.budget_rate) {
        scheduler.budget_microseconds = microseconds;
        scheduler.budget_rate = scheduler.ticks_per_microsecond;
        scheduler.budget_ticks = UINT64(std::max(microseconds, 0) * scheduler.ticks_per_microsecond);
    }
    return scheduler.budget_ticks;
}

// One queue's turn from the scheduler fiber. Inlined into the export: every call
// level between a switch and the caller is a return the processor mispredicts
// once the fiber's stack has been in between.
[[gnu::always_inline]] inline void run_queue(JobScheduler& scheduler, JobQueue& queue, int microseconds) {
    if (!scheduler.worker) {
        const UINT64 now = read_time_stamp();
        scheduler.slice_deadline = now + budget_ticks(scheduler, microseconds);
        scheduler.last_mark = now;
    }
    enter(scheduler, queue);
}

bool slice_over(JobScheduler& scheduler) {
    const UINT64 now = read_time_stamp();
    if (now >= scheduler.slice_deadline) return true;
    scheduler.last_mark = now;
    return false;
}

// The next entry, under the lock; null when none. A job cancelled while it
// waited comes back with `dropped` set; any other becomes the running job.
JobTemplate* take_next(JobQueue& queue, bool& dropped) {
    CriticalSectionLock lock(queue.lock);
    JobEntry entry;
    if (!queue.waiting.try_take(entry)) return nullptr;
    --queue.queued;
    dropped = entry.job->state != JOB_STATE_QUEUED;
    if (!dropped) {
        InterlockedExchange(&entry.job->state, JOB_STATE_RUNNING);
        queue.running.store(entry.job);
    }
    return entry.job;
}

// After Execute: the job is queued again when it asked to be, or else finished.
// A job cancelled while it ran stays cancelled either way. True when re-queued.
bool finish(JobQueue& queue, JobTemplate* job, DWORD result) {
    bool again = false;
    {
        CriticalSectionLock lock(queue.lock);
        queue.running.store(nullptr);
        queue.cancel.store(0);
        if (job->state == JOB_STATE_RUNNING) {
            again = result == 1;
            InterlockedExchange(&job->state, again ? JOB_STATE_QUEUED : JOB_STATE_FINISHED);
            if (again) job_queue_enqueue(*queue.owner, queue, job);
        }
    }
    --queue.owner->pending;
    job->Release();
    return again;
}

DWORD queue_loop(void* argument) {
    JobQueue& queue = *static_cast<JobQueue*>(argument);
    JobScheduler& scheduler = *queue.owner;
    for (;;) {
        bool requeued = false;
        const LONG n = queue.queued.load();
        for (LONG i = 0; i < n; ++i) {
            bool dropped = false;
            JobTemplate* job = take_next(queue, dropped);
            if (!job) break;
            if (dropped) {
                --scheduler.pending;
                job->Release();
                continue;
            }
            const DWORD result = job->state == JOB_STATE_RUNNING ? job->Execute() : 0;
            requeued |= finish(queue, job, result);
            if (scheduler.mode.load()) continue;
            if (scheduler.worker ? scheduler.yield_request.load() != 0 : slice_over(scheduler))
                give_back(scheduler, queue, 0);
        }
        const bool done = queue.queued.load() == 0 || requeued;
        if (!done) {
            if (scheduler.mode.load()) continue;
            if (scheduler.worker ? !scheduler.yield_request.load() : !slice_over(scheduler)) continue;
        }
        give_back(scheduler, queue, done ? 1 : 0);
    }
}

// Ticks per microsecond from the time-stamp and performance counters since the
// last sweep, smoothed.
void calibrate(JobScheduler& scheduler) {
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    const LONGLONG frequency = performance_counter_frequency();
    const UINT64 stamp = read_time_stamp();
    const INT64 counter_delta = counter.QuadPart - scheduler.calibration_counter;
    const INT64 stamp_delta = INT64(stamp - scheduler.calibration_stamp);
    if (counter_delta > 0 && stamp_delta > 0 && scheduler.calibration_counter && scheduler.calibration_stamp &&
        frequency > 0) {
        const double measured = double(frequency) * 0.000001 * double(stamp_delta) / double(counter_delta);
        scheduler.ticks_per_microsecond += (measured - scheduler.ticks_per_microsecond) * 0.05;
        scheduler.microseconds_per_tick = 1.0 / scheduler.ticks_per_microsecond;
    }
    scheduler.calibration_counter = counter.QuadPart;
    scheduler.calibration_stamp = stamp;
}

void foreground_sweep(JobScheduler& scheduler, int microseconds) {
    calibrate(scheduler);
    const UINT64 length = UINT64(std::max(microseconds, 1000) * scheduler.ticks_per_microsecond);
    scheduler.now = read_time_stamp();
    scheduler.sweep_end = scheduler.now + length;
    scheduler.slice_deadline = scheduler.now + length;
    JobScheduler** schedulers = job_schedulers();
    for (LONG i = 0, count = job_scheduler_count(); i < count; ++i)
        if (schedulers[i]->worker) schedulers[i]->yield_request.store(1);

    const LONG first = scheduler.sweep_position;
    LONG position = first, first_skipped = -1;
    bool first_visit = true, ran_in_cycle = false;
    for (;;) {
        JobQueue& queue = scheduler.queues[position];
        const UINT64 left = scheduler.slice_deadline > scheduler.now ? scheduler.slice_deadline - scheduler.now : 0;
        const bool skip = !first_visit && (queue.done || (queue.time_sliced && queue.time_used >= left));
        first_visit = false;
        if (skip) {
            if (first_skipped < 0) first_skipped = position;
        } else {
            switch_to(scheduler, queue);
            ran_in_cycle = true;
        }
        position = (position + 1) % JOB_QUEUE_COUNT;
        if (position == first) {
            if (!ran_in_cycle) break;
            ran_in_cycle = false;
        }
        scheduler.now = read_time_stamp();
        if (scheduler.now >= scheduler.sweep_end) break;
        scheduler.slice_deadline = std::min(scheduler.now + length, scheduler.sweep_end);
    }
    scheduler.sweep_position = first_skipped >= 0 ? first_skipped : position;
}

}  // namespace

void job_queue_enqueue(JobScheduler& scheduler, JobQueue& queue, JobTemplate* job) {
    job->AddRef();
    queue.waiting.push({job, 0});
    ++scheduler.pending;
    ++queue.queued;
}

void WINAPI job_queue_fiber(void* argument) {
    auto& queue = *static_cast<JobQueue*>(argument);
    for (;;) {
        const ExceptionFilterProc filter = exception_filter();
        if (!filter) {
            queue_loop(&queue);
            continue;
        }
        DWORD result = 0;
        if (call_filtered(filter, queue_loop, &queue, &result)) continue;
        // The filter handled a fault in a job: that job is over, the queue goes on.
        if (JobTemplate* job = queue.running.load()) finish(queue, job, 0);
    }
}

bool on_scheduler_fiber(const JobScheduler& scheduler) {
    return scheduler.scheduler_fiber && platform::current_fiber() == scheduler.scheduler_fiber &&
           scheduler.owner_thread == current_thread_id();
}

void job_scheduler_sweep(JobScheduler& scheduler, int microseconds) {
    for (JobQueue& queue : scheduler.queues) queue.done = 0;
    if (!scheduler.worker) return foreground_sweep(scheduler, microseconds);
    // A worker runs the next queue from its position; queues without work are
    // passed over, since a turn there would do nothing.
    for (LONG i = 0; i < JOB_QUEUE_COUNT; ++i) {
        const LONG position = (scheduler.sweep_position + i) % JOB_QUEUE_COUNT;
        if (!job_queue_has_work(scheduler.queues[position])) continue;
        switch_to(scheduler, scheduler.queues[position]);
        scheduler.sweep_position = (position + 1) % JOB_QUEUE_COUNT;
        return;
    }
}

void job_scheduler_run_queue(JobScheduler& scheduler, JobQueue& queue, int microseconds) {
    run_queue(scheduler, queue, microseconds);
}

}  // namespace platform

using platform::JobScheduler;

APPFRAME_API DWORD APPFRAME_CALL chain_execute_jobs(int microseconds) {
    JobScheduler* scheduler = platform::this_job_scheduler();
    // From inside a job the scheduler fiber is not ours to switch away from.
    if (!scheduler || !platform::on_scheduler_fiber(*scheduler)) return APPFRAME_FAIL;
    platform::job_scheduler_sweep(*scheduler, microseconds);
    return APPFRAME_OK;
}

APPFRAME_API DWORD APPFRAME_CALL chain_execute_job_queue(int queue, int microseconds) {
    JobScheduler* scheduler = platform::this_job_scheduler();
    if (!scheduler || !platform::on_scheduler_fiber(*scheduler)) return APPFRAME_FAIL;
    if (unsigned(queue) >= JOB_QUEUE_COUNT) return APPFRAME_OK;
    platform::run_queue(*scheduler, scheduler->queues[queue], microseconds);
    return APPFRAME_OK;
}

APPFRAME_API BOOL APPFRAME_CALL chain_need_to_yield(void) {
    JobScheduler* scheduler = platform::this_job_scheduler();
    if (!scheduler) return FALSE;
    if (scheduler->worker) return scheduler->yield_request.load() != 0;
    return platform::slice_over(*scheduler);
}

APPFRAME_API BOOL APPFRAME_CALL chain_yield(int force) {
    JobScheduler* scheduler = platform::this_job_scheduler();
    if (!scheduler) return TRUE;
    platform::JobQueue* queue = scheduler->current;
    if (!queue || platform::current_fiber() != queue->fiber) return TRUE;  // not inside a job
    if (queue->cancel.load()) return FALSE;
    if (scheduler->mode.load() && !force) return TRUE;
    if (!force && (scheduler->worker ? !scheduler->yield_request.load() : !platform::slice_over(*scheduler)))
        return TRUE;
    platform::give_back(*scheduler, *queue, force ? 1 : 0);
    return queue->cancel.load() ? FALSE : TRUE;
}
