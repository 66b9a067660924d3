// The job schedulers and the foreground callback queue.
//
// One scheduler per processor of the affinity mask: the first belongs to the
// foreground (main) thread, which runs it only inside chain_execute_jobs and
// chain_execute_job_queue; each further one owns a worker thread pinned to its
// processor. A scheduler has 17 queues (0 to 16), each running its jobs on a
// fiber of its own, so that a job can give the processor back in the middle of
// its work (chain_yield) and go on later where it stopped.
//
// Any thread hands work to the main thread through the foreground callback
// queue: a posted callback runs when the main thread runs queue 4.
#pragma once

#include "appframe/base.h"
#include "appframe/chains.h"

#define JOB_QUEUE_COUNT 17
#define JOB_DEFAULT_QUEUE 4
// chain_add_job and the foreground callback queue's post without schedulers.
#define JOB_NO_SCHEDULERS 0x40002u

// JobTemplate::state
#define JOB_STATE_NEW 0
#define JOB_STATE_QUEUED 1
#define JOB_STATE_RUNNING 2
#define JOB_STATE_FINISHED 3
#define JOB_STATE_CANCELLED 4

// JobTemplate::placement
#define JOB_PLACEMENT_FOREGROUND 0
#define JOB_PLACEMENT_WORKER 1            // the least-loaded worker
#define JOB_PLACEMENT_ANY_WORKER 2        // the least-loaded worker, the reserved one included

#ifdef __cplusplus
class JobTemplate;
struct IForegroundCallbackQueue;
#else
typedef struct JobTemplate JobTemplate;
typedef struct IForegroundCallbackQueue IForegroundCallbackQueue;
#endif

// 0; JOB_NO_SCHEDULERS; -1 for a null job, a queue above 16 or a scheduler not ready.
APPFRAME_API DWORD APPFRAME_CALL chain_add_job(JobTemplate* job);
// 0; -1 for a null job, bad numbers, a job cancelled from its own queue's fiber,
// or a running job that did not stop in time (it stays cancelled and finishes
// when it next returns from Execute).
APPFRAME_API DWORD APPFRAME_CALL chain_cancel_job(JobTemplate* job);
// A sweep of the calling thread's scheduler for the budget (at least 1000
// microseconds); -1 when the thread has no scheduler or is inside a job.
APPFRAME_API DWORD APPFRAME_CALL chain_execute_jobs(int microseconds);
// One queue of the calling thread's scheduler; -1 as chain_execute_jobs. A queue
// above 16 runs nothing.
APPFRAME_API DWORD APPFRAME_CALL chain_execute_job_queue(int queue, int microseconds);
APPFRAME_API DWORD APPFRAME_CALL chain_get_job_scheduler_count(void);
APPFRAME_API BOOL APPFRAME_CALL chain_is_foreground_thread(void);
// 1 when the caller runs on the fiber of the job's queue in the job's scheduler.
APPFRAME_API BOOL APPFRAME_CALL chain_is_job_fiber(const JobTemplate* job);
// Whether the running job should give the processor back now.
APPFRAME_API BOOL APPFRAME_CALL chain_need_to_yield(void);
// Mode non-zero: queues run until done without time slices, and the background
// thread may share the foreground's processor.
APPFRAME_API void APPFRAME_CALL chain_set_mode(int mode);
// Gives the processor back when due (force non-zero: always, and the queue counts
// as having nothing more to do in this sweep). 0 when the running job has been
// cancelled, else 1.
APPFRAME_API BOOL APPFRAME_CALL chain_yield(int force);
APPFRAME_API IForegroundCallbackQueue* APPFRAME_CALL GetForegroundCallbackQueue(void);

#ifdef __cplusplus

// A unit of work for the schedulers. Reference counted: a new job has count 0,
// a queue holds one reference while the job waits or runs, and the last Release
// destroys it. The slot order is fixed (no virtual destructor: it would add two
// slots); slot 2 is the destructor. A job with members of its own overrides it:
//     void* Destroy(unsigned flags) override {
//         this->~MyJob();
//         if (flags & 1) ::operator delete(this);
//         return this;
//     }
class JobTemplate {
public:
    virtual LONG AddRef() { return InterlockedIncrement(&reference_count); }
    virtual LONG Release() {
        const LONG count = InterlockedDecrement(&reference_count);
        if (count == 0) Destroy(1);
        return count;
    }
    // Destroys the job (cancelling it when queued or running); frees it with bit 0 of flags.
    virtual void* Destroy(unsigned flags) {
        this->~JobTemplate();
        if (flags & 1) ::operator delete(this);
        return this;
    }
    // -1 when queued or running; otherwise chain_add_job.
    virtual DWORD Add() {
        if (state == JOB_STATE_QUEUED || state == JOB_STATE_RUNNING) return APPFRAME_FAIL;
        return chain_add_job(this);
    }
    // The work; 1 to be queued again behind the queue's other jobs, anything else when done.
    virtual DWORD Execute() = 0;

    volatile LONG reference_count = 0;
    volatile LONG state = JOB_STATE_NEW;
    LONG queue = JOB_DEFAULT_QUEUE;
    LONG placement = JOB_PLACEMENT_FOREGROUND;
    LONG scheduler = 0;  // set by chain_add_job

protected:
    JobTemplate() = default;
    JobTemplate(const JobTemplate&) = delete;
    JobTemplate& operator=(const JobTemplate&) = delete;
    ~JobTemplate() {
        if (state == JOB_STATE_QUEUED || state == JOB_STATE_RUNNING) chain_cancel_job(this);
    }
};

// Work handed to the main thread; implemented by the poster.
struct IForegroundCallback {
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    virtual void Run() = 0;
};

struct IForegroundCallbackQueue {
    // -1 when the queue is disabled or the callback null; otherwise the callback
    // becomes a job on queue 4 of the foreground scheduler: 0, -1 or JOB_NO_SCHEDULERS.
    virtual DWORD Post(IForegroundCallback* callback) = 0;
    // On the foreground thread: runs queue 4 for that many microseconds, 0. Elsewhere -1.
    virtual DWORD Run(int microseconds) = 0;
};

#endif
