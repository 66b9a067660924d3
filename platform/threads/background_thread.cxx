// The background worker: a FIFO of jobs that any thread queues, run one at a
// time on one thread, with an event that tells when the queue has drained.
#include "platform/threads/background_thread.hxx"

#include <atomic>

#include "appframe/chains.h"
#include "platform/threads/critical_section.hxx"
#include "platform/threads/exception_guard.hxx"

namespace platform {
namespace {

constexpr DWORD kStackCommit = 1024;
// How long a stop waits for the running job to end.
constexpr DWORD kStopWaitMs = 10000;

struct BackgroundJob {
    BACKGROUNDPROC function;
    void* argument1;
    void* argument2;
    BackgroundJob* next;
};

struct BackgroundThread {
    HANDLE wake = CreateSemaphoreA(nullptr, 0, 0x7FFFFFFF, nullptr);  // one release per job, one to stop
    HANDLE drained = CreateEventA(nullptr, TRUE, TRUE, nullptr);
    CriticalSection outer;  // orders queueing against the drained-event update
    BackgroundJob* head = nullptr;
    BackgroundJob* tail = nullptr;
    LONG count = 0;
    CriticalSection queue;  // guards head, tail and count
    std::atomic<LONG> stop{0};
    HANDLE thread = nullptr;
    DWORD thread_id = 0;

    LONG waiting() {
        CriticalSectionLock lock(queue);
        return count;
    }
};

// Lives as long as the library: a thread queueing at the moment of a stop may
// still be waiting on it, so the stop never deletes it.
CriticalSection g_lock;
BackgroundThread* g_thread = nullptr;
// Callers inside chain_wait_background_thread, who hold the drained event's handle.
std::atomic<LONG> g_waiters{0};

DWORD run_jobs(void* argument) {
    auto* self = static_cast<BackgroundThread*>(argument);
    for (;;) {
        const DWORD wait = WaitForSingleObjectEx(self->wake, INFINITE, TRUE);
        if (wait == WAIT_IO_COMPLETION) continue;
        if (wait != WAIT_OBJECT_0) return 0;
        if (self->stop.load()) return 1;
        Sleep(0);
        BackgroundJob job;
        {
            CriticalSectionLock lock(self->queue);
            BackgroundJob* node = self->head;
            if (!node) continue;
            job = *node;
            self->head = node->next;
            if (!self->head) self->tail = nullptr;
            --self->count;
            delete node;
        }
        job.function(job.argument1, job.argument2);
        CriticalSectionLock outer(self->outer);
        if (self->waiting() == 0) SetEvent(self->drained);
    }
}

DWORD WINAPI thread_main(void* argument) {
    const ExceptionFilterProc filter = exception_filter();
    if (!filter) return run_jobs(argument);
    DWORD result = 0;
    return call_filtered(filter, run_jobs, argument, &result) ? result : 0;
}

// Calls `action` with the thread under the lock; false without the thread.
template <typename Action>
bool with_thread(Action action) {
    CriticalSectionLock lock(g_lock);
    if (!g_thread) return false;
    action(*g_thread);
    return true;
}

}  // namespace

DWORD background_thread_start() {
    CriticalSectionLock lock(g_lock);
    if (g_thread) return APPFRAME_FAIL;
    auto* self = new BackgroundThread;
    self->thread = CreateThread(nullptr, kStackCommit, thread_main, self, 0, &self->thread_id);
    if (!self->thread) {
        CloseHandle(self->drained);
        CloseHandle(self->wake);
        delete self;
        return APPFRAME_FAIL;
    }
    g_thread = self;
    return APPFRAME_OK;
}

void background_thread_stop() {
    BackgroundThread* self;
    {
        // Unpublished first: a running job that queues more work gets -1 rather
        // than waiting on the lock while this waits for the thread.
        CriticalSectionLock lock(g_lock);
        self = g_thread;
        if (!self) return;
        g_thread = nullptr;
    }
    self->stop.store(1);
    ReleaseSemaphore(self->wake, 1, nullptr);
    // A suspended thread would never end: it is resumed as often as it was suspended.
    for (DWORD previous = 0; (previous = ResumeThread(self->thread)) != DWORD(-1) && previous > 1;) {
    }
    const bool ended = WaitForSingleObject(self->thread, kStopWaitMs) == WAIT_OBJECT_0;
    {
        // The queued jobs never run: the thread sees the stop before it takes another.
        CriticalSectionLock lock(self->queue);
        for (BackgroundJob* node = self->head; node;) {
            BackgroundJob* next = node->next;
            delete node;
            node = next;
        }
        self->head = self->tail = nullptr;
        self->count = 0;
    }
    // The queue is empty now: release whoever waits for it before the event goes.
    SetEvent(self->drained);
    // A job that does not end keeps its thread, and the thread its state: both are left to the process's end,
    // which the shut-down reaches all the same.
    if (!ended) return;
    CloseHandle(self->thread);
    while (g_waiters.load()) Sleep(1);
    CloseHandle(self->drained);
    CloseHandle(self->wake);
    delete self;
}

}  // namespace platform

using platform::BackgroundJob;
using platform::BackgroundThread;
using platform::CriticalSectionLock;

APPFRAME_API DWORD APPFRAME_CALL chain_insert_background_thread(BACKGROUNDPROC function, void* argument1,
                                                                void* argument2) {
    CriticalSectionLock lock(platform::g_lock);
    BackgroundThread* self = platform::g_thread;
    if (!self || self->waiting() >= CHAIN_BACKGROUND_QUEUE_LIMIT) return APPFRAME_FAIL;
    {
        CriticalSectionLock outer(self->outer);
        CriticalSectionLock queue(self->queue);
        auto* node = new BackgroundJob{function, argument1, argument2, nullptr};
        (self->tail ? self->tail->next : self->head) = node;
        self->tail = node;
        ++self->count;
        ResetEvent(self->drained);
    }
    ReleaseSemaphore(self->wake, 1, nullptr);
    return APPFRAME_OK;
}

APPFRAME_API DWORD APPFRAME_CALL chain_wait_background_thread(DWORD milliseconds) {
    HANDLE drained = nullptr;
    if (!platform::with_thread([&](BackgroundThread& self) {
            drained = self.drained;
            ++platform::g_waiters;
        }))
        return APPFRAME_OK;
    const DWORD wait = WaitForSingleObject(drained, milliseconds);
    --platform::g_waiters;
    return wait == WAIT_OBJECT_0 ? APPFRAME_OK : APPFRAME_FAIL;
}

APPFRAME_API void APPFRAME_CALL chain_suspend_background_thread(void) {
    platform::with_thread([](BackgroundThread& self) { SuspendThread(self.thread); });
}

APPFRAME_API void APPFRAME_CALL chain_resume_background_thread(void) {
    platform::with_thread([](BackgroundThread& self) { ResumeThread(self.thread); });
}

APPFRAME_API DWORD APPFRAME_CALL chain_get_background_times(SVAR64* user_time, SVAR64* kernel_time) {
    FILETIME created, exited, kernel, user;
    BOOL known = FALSE;
    if (!platform::with_thread([&](BackgroundThread& self) {
            known = GetThreadTimes(self.thread, &created, &exited, &kernel, &user);
        }) ||
        !known)
        return APPFRAME_FAIL;
    if (user_time) *user_time = {user.dwLowDateTime, static_cast<LONG>(user.dwHighDateTime)};
    if (kernel_time) *kernel_time = {kernel.dwLowDateTime, static_cast<LONG>(kernel.dwHighDateTime)};
    return APPFRAME_OK;
}
