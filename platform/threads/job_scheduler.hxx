// Job scheduler internals: the schedulers and their queues, their start and
// stop, and the points tests use to fix the processors they run with.
#pragma once

#include <windows.h>

#include <x86intrin.h>

#include <atomic>

#include "appframe/jobs.h"
#include "platform/containers/concurrent_queue.hxx"
#include "platform/threads/critical_section.hxx"

namespace platform {

struct JobScheduler;

struct JobEntry {
    JobTemplate* job;  // holds a reference while in the FIFO
    DWORD word;        // 0
};

struct JobQueue {
    JobScheduler* owner = nullptr;  // set when the fibers are made
    LONG number = 0;
    ConcurrentQueue<JobEntry> waiting;
    std::atomic<LONG> queued{0};                // entries in the FIFO
    std::atomic<JobTemplate*> running{nullptr};  // the job executing on this queue's fiber
    std::atomic<LONG> cancel{0};                // the running job has been cancelled
    CriticalSection lock;                       // orders taking, finishing and cancelling
    UINT64 time_used = 0;                       // ticks of the queue's last turn (foreground)
    void* fiber = nullptr;
    LONG done = 0;         // gave the processor back with nothing left (or only re-queued jobs)
    LONG time_sliced = 1;  // 1 for the foreground's queues
};

struct JobScheduler {
    void* scheduler_fiber = nullptr;  // the thread converted to a fiber
    JobQueue queues[JOB_QUEUE_COUNT];
    JobQueue* current = nullptr;  // the queue last switched to
    LONG sweep_position = 0;
    std::atomic<LONG> ready{0};
    std::atomic<LONG> mode{0};
    std::atomic<LONG> yield_request{0};
    // Time-stamp counter values of the foreground's timing.
    UINT64 now = 0, sweep_end = 0, slice_deadline = 0, last_mark = 0;
    INT64 calibration_counter = 0;  // performance counter at the previous calibration
    UINT64 calibration_stamp = 0;   // time-stamp counter at the previous calibration
    double ticks_per_microsecond = 2000.0;
    double microseconds_per_tick = 0.0005;
    // The last single-queue budget in ticks, and what it was computed from: the
    // conversion to 64 bits is slow on this processor and the budget rarely changes.
    int budget_microseconds = -1;
    double budget_rate = 0.0;
    UINT64 budget_ticks = 0;
    HANDLE wake = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    HANDLE thread = nullptr;
    DWORD thread_id = 0;
    LONG worker = 0;
    LONG processor = 0;  // bit number in the affinity mask
    std::atomic<LONG> running_flag{0};
    DWORD owner_thread = 0;
    std::atomic<LONG> pending{0};  // jobs queued on all queues and not yet finished with
    std::atomic<LONG> idle{0};     // a worker about to wait for its wake event
    bool converted = false;        // set-up converted the thread (free converts it back)
    bool abandoned = false;        // a worker that did not end when stopped: never freed
    HANDLE set_up = nullptr;       // released by a worker once its set-up is over
};

// Waiting jobs, or a job that gave the processor back in the middle of its work.
inline bool job_queue_has_work(const JobQueue& queue) { return queue.queued.load() || queue.running.load(); }

// The schedulers; count 0 before creation and after freeing.
JobScheduler** job_schedulers();
LONG job_scheduler_count();
// The thread-local slot of each scheduler thread's scheduler; TLS_OUT_OF_INDEXES while there are none.
extern DWORD g_job_tls;
// The calling thread's scheduler, or null. Every yield and resume asks for it:
// the first 64 slots are read straight from the thread information block, where
// TlsGetValue itself finds them.
inline JobScheduler* this_job_scheduler() {
    const DWORD slot = g_job_tls;
    if (slot < 64) {
        void* value;
        asm volatile("movl %%fs:0xe10(,%1,4), %0" : "=r"(value) : "r"(slot));
        return static_cast<JobScheduler*>(value);
    }
    return slot == TLS_OUT_OF_INDEXES ? nullptr : static_cast<JobScheduler*>(TlsGetValue(slot));
}
bool job_reserve_flag();
DWORD foreground_thread_id();
// The processor the foreground thread is held to, as a mask (0 until its scheduler is set up).
DWORD_PTR foreground_processor_mask();

// Start-up and shut-down order: create, start, (run the last foreground jobs), stop, free.
DWORD job_schedulers_create();
void job_schedulers_start();
DWORD job_schedulers_stop();
void job_schedulers_free();

// Set-up on the scheduler's own thread: pins it, makes the fibers, sets ready.
void job_scheduler_set_up(JobScheduler& scheduler);
// The fiber routine of every queue.
void WINAPI job_queue_fiber(void* queue);
// One sweep of a scheduler on its own thread (a worker's sweep ignores the budget).
void job_scheduler_sweep(JobScheduler& scheduler, int microseconds);
// Runs one queue from the scheduler fiber; the budget only counts on the foreground.
void job_scheduler_run_queue(JobScheduler& scheduler, JobQueue& queue, int microseconds);
// Whether the caller is on the scheduler fiber of its own scheduler (not inside a job).
bool on_scheduler_fiber(const JobScheduler& scheduler);
// Cancels every job of the scheduler: the waiting ones at once, the running ones as chain_cancel_job.
void job_scheduler_cancel_all(JobScheduler& scheduler);
// Appends the job with a reference for the FIFO and raises the counts (the state is the caller's).
void job_queue_enqueue(JobScheduler& scheduler, JobQueue& queue, JobTemplate* job);
// Drops every FIFO entry of the queue (state cancelled, reference released); returns the number taken.
LONG job_queue_drop_waiting(JobQueue& queue);

// Tests fix the processors the schedulers are made for and shorten the waits.
struct JobSystemSeams {
    BOOL (*query_affinity)(DWORD_PTR* process, DWORD_PTR* system);
    BOOL (*set_affinity)(DWORD_PTR mask);
    DWORD cancel_wait_ms;       // longest wait of chain_cancel_job for a running job
    DWORD worker_stop_wait_ms;  // longest wait for a stopped worker to end
};
// Null restores the system's functions and the standard limits.
void set_job_system_seams(const JobSystemSeams* seams);
const JobSystemSeams& job_system_seams();

// GetCurrentFiber without the header's inline form, which GCC 12 warns about:
// the fiber is the FiberData word of the thread information block.
inline void* current_fiber() {
    void* fiber;
    asm volatile("movl %%fs:0x10, %0" : "=r"(fiber));
    return fiber;
}

// GetCurrentThreadId inline: the thread id is the ClientId's second word in the
// thread information block.
inline DWORD current_thread_id() {
    DWORD id;
    asm volatile("movl %%fs:0x24, %0" : "=r"(id));
    return id;
}

// The time-stamp counter, inline: the yield and resume path reads it on every switch.
inline UINT64 read_time_stamp() { return __rdtsc(); }

}  // namespace platform
