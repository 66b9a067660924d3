// The schedulers' life: one per processor of the affinity mask, made with the
// chains, set up on their own threads, stopped and freed at shut-down.
#include <windows.h>

#include <x86intrin.h>

#include "appframe/configuration.h"
#include "platform/threads/chains.hxx"
#include "platform/threads/exception_guard.hxx"
#include "platform/threads/foreground_callback_queue.hxx"
#include "platform/threads/job_scheduler.hxx"

namespace platform {
namespace {

// Fiber stacks: 17 fibers per processor, so the default size (the executable's
// stack reserve, 2 MiB with this toolchain) would take over 500 MiB of address
// space on 16 processors.
constexpr SIZE_T kFiberStackCommit = 16 * 1024;
constexpr SIZE_T kFiberStackReserve = 256 * 1024;
constexpr DWORD kProcessorInformationBytes = 3072;
constexpr int kIdleSpins = 2000;

JobScheduler** g_schedulers = nullptr;
std::atomic<LONG> g_count{0};
bool g_reserve = false;
std::atomic<DWORD> g_foreground_thread{0};
std::atomic<DWORD_PTR> g_foreground_processor{0};

BOOL system_query_affinity(DWORD_PTR* process, DWORD_PTR* system) {
    return GetProcessAffinityMask(GetCurrentProcess(), process, system);
}
BOOL system_set_affinity(DWORD_PTR mask) { return SetProcessAffinityMask(GetCurrentProcess(), mask); }

const JobSystemSeams kSystemSeams = {
    system_query_affinity,
    system_set_affinity,
    10000,    // a running job gets ten seconds to see its cancellation
    1000000,  // a stopped worker gets 1,000,000 ms to end
};
const JobSystemSeams* g_seams = &kSystemSeams;

// The processors to make schedulers for.
DWORD_PTR choose_affinity_mask() {
    DWORD_PTR process = 0, system = 0;
    g_seams->query_affinity(&process, &system);
    SYSTEM_LOGICAL_PROCESSOR_INFORMATION info[kProcessorInformationBytes / sizeof(SYSTEM_LOGICAL_PROCESSOR_INFORMATION)];
    DWORD length = sizeof info;
    if (!GetLogicalProcessorInformation(info, &length)) return process;
    DWORD wanted = 0;
    configuration_int_get("JobScheduler", "AffinityMask", &wanted);
    if (wanted) {
        if (g_seams->set_affinity(wanted)) return wanted;
        // Refused: schedule on what the system gave, not on processors we may not use.
        g_seams->query_affinity(&process, &system);
        return process;
    }
    g_seams->set_affinity(process);
    Sleep(0);
    return process;
}

void apply_process_priority() {
    DWORD upgrade = 0;
    configuration_int_get("MAIN", "UPGRADE_PROCESS_PRIORITY", &upgrade);
    if (upgrade) SetPriorityClass(GetCurrentProcess(), HIGH_PRIORITY_CLASS);
}

bool has_work(const JobScheduler& scheduler) {
    for (const JobQueue& queue : scheduler.queues)
        if (job_queue_has_work(queue)) return true;
    return false;
}

// Waits for the wake event unless work came in meanwhile. Adders set the event
// only while the worker is idle: a system call per job would cost more than the job.
void wait_for_work(JobScheduler& self) {
    // Work often follows within microseconds: look a while before paying for a wait.
    for (int spin = 0; spin < kIdleSpins; ++spin) {
        if (has_work(self) || !self.running_flag.load()) return;
        YieldProcessor();
    }
    self.idle.store(1);
    if (!has_work(self) && self.running_flag.load()) WaitForSingleObject(self.wake, INFINITE);
    self.idle.store(0);
}

DWORD run_worker(void* argument) {
    auto& self = *static_cast<JobScheduler*>(argument);
    TlsSetValue(g_job_tls, &self);
    job_scheduler_set_up(self);
    ReleaseSemaphore(self.set_up, 1, nullptr);
    if (!self.ready.load()) return 0;
    do {
        job_scheduler_sweep(self, 0);
        if (has_work(self))
            SleepEx(0, TRUE);
        else
            wait_for_work(self);
    } while (self.running_flag.load());
    job_scheduler_cancel_all(self);
    if (self.converted) ConvertFiberToThread();
    return 0;
}

DWORD WINAPI worker_main(void* argument) {
    const ExceptionFilterProc filter = exception_filter();
    if (!filter) return run_worker(argument);
    DWORD result = 0;
    return call_filtered(filter, run_worker, argument, &result) ? result : 0;
}

// Clears ready and tells a worker to end; its running job finishes, and the
// yield request keeps its queue from going on to the next.
void signal_stop(JobScheduler& scheduler) {
    scheduler.ready.store(0);
    if (!scheduler.worker) return;
    scheduler.yield_request.store(1);
    scheduler.running_flag.store(0);
    SetEvent(scheduler.wake);
}

// The foreground cancels its jobs on the calling thread; a worker is waited for.
void complete_stop(JobScheduler& scheduler) {
    if (!scheduler.worker) return job_scheduler_cancel_all(scheduler);
    if (!scheduler.thread) return;
    if (WaitForSingleObject(scheduler.thread, g_seams->worker_stop_wait_ms) != WAIT_OBJECT_0)
        scheduler.abandoned = true;
    CloseHandle(scheduler.thread);
    scheduler.thread = nullptr;
}

void stop_scheduler(JobScheduler& scheduler) {
    signal_stop(scheduler);
    complete_stop(scheduler);
}

void free_scheduler(JobScheduler* scheduler) {
    stop_scheduler(*scheduler);
    // An abandoned worker still runs on these fibers and reads this object.
    if (scheduler->abandoned) return;
    CloseHandle(scheduler->wake);
    for (JobQueue& queue : scheduler->queues) {
        if (queue.fiber && queue.fiber != current_fiber()) DeleteFiber(queue.fiber);
        job_queue_drop_waiting(queue);
    }
    if (scheduler->converted && scheduler->owner_thread == GetCurrentThreadId()) ConvertFiberToThread();
    delete scheduler;
}

void start_job_system() {
    job_schedulers_create();
    job_schedulers_start();
    foreground_callback_queue_enable(true);
}

const JobSystemHooks kHooks = {start_job_system, [] { foreground_callback_queue_enable(false); },
                               job_schedulers_free};
[[maybe_unused]] const bool g_registered = (set_job_system_hooks(&kHooks), true);

}  // namespace

DWORD g_job_tls = TLS_OUT_OF_INDEXES;

JobScheduler** job_schedulers() { return g_schedulers; }
LONG job_scheduler_count() { return g_count.load(); }
bool job_reserve_flag() { return g_reserve; }
DWORD foreground_thread_id() { return g_foreground_thread.load(); }
DWORD_PTR foreground_processor_mask() { return g_foreground_processor.load(); }

void set_job_system_seams(const JobSystemSeams* seams) { g_seams = seams ? seams : &kSystemSeams; }
const JobSystemSeams& job_system_seams() { return *g_seams; }

DWORD job_schedulers_create() {
    if (g_job_tls != TLS_OUT_OF_INDEXES) return APPFRAME_FAIL;
    g_job_tls = TlsAlloc();
    DWORD_PTR mask = choose_affinity_mask();
    apply_process_priority();
    if (!mask) mask = 1;
    LONG count = 0;
    for (DWORD_PTR bits = mask; bits; bits &= bits - 1) ++count;
    g_reserve = count >= 4;
    g_schedulers = new JobScheduler*[count];
    LONG index = 0;
    for (LONG bit = 0; bit < LONG(8 * sizeof mask); ++bit) {
        if (!(mask & (DWORD_PTR(1) << bit))) continue;
        auto* scheduler = new JobScheduler;
        scheduler->worker = index ? 1 : 0;
        scheduler->processor = bit;
        g_schedulers[index++] = scheduler;
    }
    g_count.store(count);
    return APPFRAME_OK;
}

void job_schedulers_start() {
    const LONG count = g_count.load();
    for (LONG i = 0; i < count; ++i) {
        JobScheduler& scheduler = *g_schedulers[i];
        if (!scheduler.worker) {
            TlsSetValue(g_job_tls, &scheduler);
            job_scheduler_set_up(scheduler);
            continue;
        }
        scheduler.set_up = CreateSemaphoreA(nullptr, 0, 1, nullptr);
        scheduler.running_flag.store(1);
        scheduler.thread = CreateThread(nullptr, 0, worker_main, &scheduler, 0, &scheduler.thread_id);
    }
    // Jobs for a worker are refused until it is ready: return only once each has set up.
    for (LONG i = 0; i < count; ++i) {
        JobScheduler& scheduler = *g_schedulers[i];
        if (!scheduler.set_up) continue;
        if (scheduler.thread) {
            HANDLE either[2] = {scheduler.set_up, scheduler.thread};
            WaitForMultipleObjects(2, either, FALSE, INFINITE);
        }
        CloseHandle(scheduler.set_up);
        scheduler.set_up = nullptr;
    }
}

void job_scheduler_set_up(JobScheduler& scheduler) {
    if (scheduler.scheduler_fiber) return;
    scheduler.owner_thread = GetCurrentThreadId();
    SetThreadIdealProcessor(GetCurrentThread(), scheduler.processor);
    SetThreadAffinityMask(GetCurrentThread(), DWORD_PTR(1) << scheduler.processor);
    Sleep(0);
    if (!scheduler.worker) {
        LARGE_INTEGER counter;
        QueryPerformanceCounter(&counter);
        scheduler.calibration_counter = counter.QuadPart;
        scheduler.calibration_stamp = read_time_stamp();
        g_foreground_processor.store(DWORD_PTR(1) << scheduler.processor);
        g_foreground_thread.store(scheduler.owner_thread);
    }
    // A thread that is a fiber already (the host may have made it one) keeps its fiber.
    if (IsThreadAFiber()) {
        scheduler.scheduler_fiber = current_fiber();
    } else {
        scheduler.scheduler_fiber = ConvertThreadToFiber(&scheduler);
        scheduler.converted = scheduler.scheduler_fiber != nullptr;
    }
    if (!scheduler.scheduler_fiber) return;
    for (LONG i = 0; i < JOB_QUEUE_COUNT; ++i) {
        JobQueue& queue = scheduler.queues[i];
        queue.owner = &scheduler;
        queue.number = i;
        queue.time_sliced = scheduler.worker ? 0 : 1;
        queue.fiber = CreateFiberEx(kFiberStackCommit, kFiberStackReserve, 0, job_queue_fiber, &queue);
        if (!queue.fiber) return;
    }
    scheduler.ready.store(1);
}

DWORD job_schedulers_stop() {
    const LONG count = g_count.load();
    if (!count) return APPFRAME_FAIL;
    // Every worker is told first, so that they end side by side.
    for (LONG i = 0; i < count; ++i) signal_stop(*g_schedulers[i]);
    for (LONG i = 0; i < count; ++i) complete_stop(*g_schedulers[i]);
    return APPFRAME_OK;
}

void job_schedulers_free() {
    if (g_job_tls == TLS_OUT_OF_INDEXES) return;
    job_schedulers_stop();
    JobScheduler** schedulers = g_schedulers;
    const LONG count = g_count.exchange(0);
    g_schedulers = nullptr;
    g_foreground_processor.store(0);
    for (LONG i = 0; i < count; ++i) free_scheduler(schedulers[i]);
    delete[] schedulers;
    TlsFree(g_job_tls);
    g_job_tls = TLS_OUT_OF_INDEXES;
}

}  // namespace platform
