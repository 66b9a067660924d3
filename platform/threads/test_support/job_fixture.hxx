// Job scheduler tests: the processors they run with are fixed through the
// scheduler's affinity seam, and every test starts and stops the chains.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <string>
#include <vector>

#include "appframe/jobs.h"
#include "platform/threads/chains.hxx"
#include "platform/threads/critical_section.hxx"
#include "platform/threads/job_scheduler.hxx"

namespace job_test {

// The affinity the schedulers see: the process mask, and the system mask that
// bounds what may be set (a set outside it is refused, as the system does).
inline DWORD_PTR g_process_mask = 1, g_system_mask = 0xFFFF, g_last_set = 0;
inline BOOL fake_query(DWORD_PTR* process, DWORD_PTR* system) {
    *process = g_process_mask;
    *system = g_system_mask;
    return TRUE;
}
inline BOOL fake_set(DWORD_PTR mask) {
    g_last_set = mask;
    if (!mask || (mask & ~g_system_mask)) return FALSE;
    g_process_mask = mask;
    return TRUE;
}

// The calling thread's affinity, read by setting it and putting it back.
inline DWORD_PTR thread_affinity() {
    DWORD_PTR process = 0, system = 0;
    GetProcessAffinityMask(GetCurrentProcess(), &process, &system);
    const DWORD_PTR mine = SetThreadAffinityMask(GetCurrentThread(), process);
    SetThreadAffinityMask(GetCurrentThread(), mine);
    return mine;
}

// A job whose work is a function of the test's; records where it ran.
struct TestJob : JobTemplate {
    using Body = DWORD (*)(TestJob&);
    explicit TestJob(Body work = nullptr, LONG queue_number = JOB_DEFAULT_QUEUE, LONG where = 0) : body(work) {
        queue = queue_number;
        placement = where;
    }
    DWORD Execute() override {
        ++runs;
        thread = GetCurrentThreadId();
        affinity = thread_affinity();
        on_own_fiber = chain_is_job_fiber(this);
        return body ? body(*this) : 0;
    }
    Body body;
    std::atomic<int> runs{0};
    std::atomic<int> step{0};
    std::atomic<DWORD> thread{0};
    std::atomic<DWORD_PTR> affinity{0};
    std::atomic<BOOL> on_own_fiber{FALSE};
    HANDLE gate = nullptr;   // for bodies that wait
    void* context = nullptr;
};

// Holds one reference for the test.
class JobRef {
public:
    explicit JobRef(TestJob* job) : job_(job) { job_->AddRef(); }
    ~JobRef() { job_->Release(); }
    JobRef(const JobRef&) = delete;
    JobRef& operator=(const JobRef&) = delete;
    TestJob* operator->() const { return job_; }
    TestJob* get() const { return job_; }

private:
    TestJob* job_;
};

struct Event {
    HANDLE handle = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ~Event() { CloseHandle(handle); }
    operator HANDLE() const { return handle; }
};

// An ordered log that jobs on any thread append to.
class Log {
public:
    void add(const std::string& entry) {
        platform::CriticalSectionLock lock(lock_);
        entries_.push_back(entry);
    }
    void clear() {
        platform::CriticalSectionLock lock(lock_);
        entries_.clear();
    }
    std::vector<std::string> entries() {
        platform::CriticalSectionLock lock(lock_);
        return entries_;
    }

private:
    platform::CriticalSection lock_;
    std::vector<std::string> entries_;
};

// Runs foreground sweeps until `done` holds or the time is up; true when it held.
template <typename Done>
bool sweep_until(Done done, DWORD milliseconds = 10000) {
    const ULONGLONG end = GetTickCount64() + milliseconds;
    while (!done()) {
        if (GetTickCount64() > end) return false;
        chain_execute_jobs(1000);
        Sleep(0);
    }
    return true;
}

class Jobs : public testing::Test {
protected:
    // Starts the chains (and so the schedulers) on the processors of `mask`.
    void start(DWORD_PTR mask, DWORD cancel_wait_ms = 2000, DWORD worker_stop_wait_ms = 1000000) {
        // The masks name processors 0 to 3 themselves: the process may use every
        // processor, whichever the test runner started it on.
        DWORD_PTR process = 0, system = 0;
        GetProcessAffinityMask(GetCurrentProcess(), &process, &system);
        SetProcessAffinityMask(GetCurrentProcess(), system);
        g_process_mask = mask;
        g_last_set = 0;
        seams_ = {fake_query, fake_set, cancel_wait_ms, worker_stop_wait_ms};
        platform::set_job_system_seams(&seams_);
        platform::chain_system_init();
        started_ = true;
    }
    void stop() {
        if (!started_) return;
        started_ = false;
        platform::chain_system_shutdown();
        platform::set_job_system_seams(nullptr);
        DWORD_PTR process = 0, system = 0;
        GetProcessAffinityMask(GetCurrentProcess(), &process, &system);
        SetThreadAffinityMask(GetCurrentThread(), process);
    }
    void TearDown() override { stop(); }

    platform::JobSystemSeams seams_{};
    bool started_ = false;
};

}  // namespace job_test
