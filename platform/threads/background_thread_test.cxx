#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "appframe/chains.h"
#include "platform/threads/chains.hxx"
#include "platform/threads/exception_guard.hxx"
#include "test_thread.hxx"

namespace {

std::vector<uintptr_t> g_ran;
std::atomic<int> g_noops{0};

DWORD APPFRAME_CALL record(void* first, void* second) {
    g_ran.push_back(reinterpret_cast<uintptr_t>(first) * 100 + reinterpret_cast<uintptr_t>(second));
    return 0;
}

DWORD APPFRAME_CALL noop(void*, void*) {
    ++g_noops;
    return 0;
}

// Signals `started` (when given), then waits for `gate`.
DWORD APPFRAME_CALL gated(void* started, void* gate) {
    if (started) SetEvent(started);
    WaitForSingleObject(gate, INFINITE);
    return 0;
}

struct Event {
    HANDLE handle = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ~Event() { CloseHandle(handle); }
    operator HANDLE() const { return handle; }
    bool wait(DWORD ms = 10000) const { return WaitForSingleObject(handle, ms) == WAIT_OBJECT_0; }
};

class BackgroundThread : public testing::Test {
protected:
    void SetUp() override {
        g_ran.clear();
        g_noops = 0;
        platform::chain_system_init();
    }
    void TearDown() override { platform::chain_system_shutdown(); }
};

TEST_F(BackgroundThread, RunsJobsInOrderWithTheirArgumentsThenDrains) {
    for (uintptr_t i = 1; i <= 5; ++i)
        ASSERT_EQ(0u, chain_insert_background_thread(record, reinterpret_cast<void*>(i), reinterpret_cast<void*>(i + 1)));
    ASSERT_EQ(0u, chain_wait_background_thread(10000));
    EXPECT_EQ((std::vector<uintptr_t>{102, 203, 304, 405, 506}), g_ran);
}

TEST_F(BackgroundThread, WaitWithZeroTimeAnswersWhetherTheLastJobHasFinished) {
    EXPECT_EQ(0u, chain_wait_background_thread(0));  // nothing queued yet
    Event started, gate;
    ASSERT_EQ(0u, chain_insert_background_thread(gated, started.handle, gate.handle));
    ASSERT_TRUE(started.wait());
    EXPECT_EQ(APPFRAME_FAIL, chain_wait_background_thread(0));  // queue empty, job still running
    EXPECT_EQ(APPFRAME_FAIL, chain_wait_background_thread(50));
    SetEvent(gate);
    EXPECT_EQ(0u, chain_wait_background_thread(10000));
    EXPECT_EQ(0u, chain_wait_background_thread(0));
}

TEST_F(BackgroundThread, RefusesTheJobBeyondTheQueueLimitUntilOneIsTaken) {
    Event started, gate, second_started, second_gate;
    ASSERT_EQ(0u, chain_insert_background_thread(gated, started.handle, gate.handle));
    ASSERT_TRUE(started.wait());  // taken: no longer waiting
    ASSERT_EQ(0u, chain_insert_background_thread(gated, second_started.handle, second_gate.handle));
    for (int i = 1; i < CHAIN_BACKGROUND_QUEUE_LIMIT; ++i) ASSERT_EQ(0u, chain_insert_background_thread(noop, nullptr, nullptr)) << i;
    EXPECT_EQ(APPFRAME_FAIL, chain_insert_background_thread(noop, nullptr, nullptr));
    SetEvent(gate);
    ASSERT_TRUE(second_started.wait());
    EXPECT_EQ(0u, chain_insert_background_thread(noop, nullptr, nullptr));
    EXPECT_EQ(APPFRAME_FAIL, chain_insert_background_thread(noop, nullptr, nullptr));
    SetEvent(second_gate);
    ASSERT_EQ(0u, chain_wait_background_thread(60000));
    EXPECT_EQ(CHAIN_BACKGROUND_QUEUE_LIMIT, g_noops.load());
}

TEST_F(BackgroundThread, SuspendHoldsJobsBackUntilResumed) {
    chain_suspend_background_thread();
    ASSERT_EQ(0u, chain_insert_background_thread(record, reinterpret_cast<void*>(1), nullptr));
    EXPECT_EQ(APPFRAME_FAIL, chain_wait_background_thread(100));
    EXPECT_TRUE(g_ran.empty());
    chain_resume_background_thread();
    EXPECT_EQ(0u, chain_wait_background_thread(10000));
    EXPECT_EQ(1u, g_ran.size());
}

// Spins in user mode until the calling thread has used the given milliseconds
// of user time (wall time would depend on how busy the machine is). It reads
// its times only every millisecond or so: the reading costs kernel time, which
// a busy machine makes dearer, and the test needs the spin's kernel time small.
DWORD APPFRAME_CALL spin(void* milliseconds, void*) {
    const ULONGLONG wanted = static_cast<ULONGLONG>(reinterpret_cast<uintptr_t>(milliseconds)) * 10000;
    volatile double x = 1;
    for (;;) {
        FILETIME created, exited, kernel, user;
        GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user);
        if ((static_cast<ULONGLONG>(user.dwHighDateTime) << 32 | user.dwLowDateTime) >= wanted) return 0;
        for (int i = 0; i < 1000000; ++i) x = x * 1.0000001;
    }
}

TEST_F(BackgroundThread, ReportsUserTimeFirstAndKernelTimeSecond) {
    ASSERT_EQ(0u, chain_insert_background_thread(spin, reinterpret_cast<void*>(150), nullptr));
    ASSERT_EQ(0u, chain_wait_background_thread(60000));
    SVAR64 user{0xDEAD, -1}, kernel{0xDEAD, -1};
    ASSERT_EQ(0u, chain_get_background_times(&user, &kernel));
    const LONGLONG user_units = (static_cast<LONGLONG>(user.hi) << 32) | user.lo;
    const LONGLONG kernel_units = (static_cast<LONGLONG>(kernel.hi) << 32) | kernel.lo;
    EXPECT_GE(user_units, 1500000);  // at least the 150 ms of the spin
    EXPECT_GE(kernel_units, 0);
    EXPECT_LT(kernel_units, user_units);
}

TEST(BackgroundThreadAbsent, AnswersWithoutTheThread) {
    SVAR64 user{7, 7}, kernel{7, 7};
    EXPECT_EQ(APPFRAME_FAIL, chain_insert_background_thread(noop, nullptr, nullptr));
    EXPECT_EQ(0u, chain_wait_background_thread(0));
    EXPECT_EQ(APPFRAME_FAIL, chain_get_background_times(&user, &kernel));
    EXPECT_EQ(7u, user.lo);
    chain_suspend_background_thread();
    chain_resume_background_thread();
}

TEST(BackgroundThreadStop, FinishesTheRunningJobAndDropsTheQueuedOnes) {
    g_ran.clear();
    platform::chain_system_init();
    Event started, gate;
    ASSERT_EQ(0u, chain_insert_background_thread(gated, started.handle, gate.handle));
    ASSERT_TRUE(started.wait());
    ASSERT_EQ(0u, chain_insert_background_thread(record, reinterpret_cast<void*>(1), nullptr));
    // A caller already waiting for the queue to drain is let go, not left on a closed handle.
    static std::atomic<DWORD> waited{12345};
    static Event waited_out;
    test_support::Thread waiter([] {
        waited = chain_wait_background_thread(INFINITE);
        SetEvent(waited_out);
    });
    Sleep(50);
    std::atomic<bool> stopped{false};
    test_support::Thread stopper([&] {
        platform::chain_system_shutdown();
        stopped = true;
    });
    // The gate opens only once the stop has begun (every insert is refused from then on); a guessed
    // pause let the queued job run first on a loaded machine.
    while (chain_insert_background_thread(noop, nullptr, nullptr) == 0) Sleep(1);
    EXPECT_FALSE(stopped.load());  // the running job finishes first
    SetEvent(gate);
    stopper.join();
    if (!waited_out.wait(10000)) {
        waiter.detach();  // still blocked on the drained event
        FAIL() << "a waiter was left waiting through the stop";
    }
    waiter.join();
    EXPECT_EQ(0u, waited.load());
    EXPECT_TRUE(g_ran.empty());
    EXPECT_EQ(APPFRAME_FAIL, chain_insert_background_thread(record, nullptr, nullptr));
}

std::atomic<DWORD> g_requeue_result{12345};
DWORD APPFRAME_CALL requeues_after_gate(void* started, void* gate) {
    gated(started, gate);
    g_requeue_result = chain_insert_background_thread(noop, nullptr, nullptr);
    return 0;
}

TEST(BackgroundThreadStop, AJobQueueingWhileTheStopWaitsIsRefusedNotDeadlocked) {
    platform::chain_system_init();
    Event started, gate, stopped;
    ASSERT_EQ(0u, chain_insert_background_thread(requeues_after_gate, started.handle, gate.handle));
    ASSERT_TRUE(started.wait());
    test_support::Thread stopper([&] {
        platform::chain_system_shutdown();
        SetEvent(stopped);
    });
    // The gate opens only once the stop has begun: from then on every insert is refused.
    while (chain_insert_background_thread(noop, nullptr, nullptr) == 0) Sleep(1);
    SetEvent(gate);
    const bool ended = stopped.wait(10000);
    EXPECT_TRUE(ended);
    if (!ended) {
        stopper.detach();  // leave the deadlocked stop behind rather than hang the program
        return;
    }
    stopper.join();
    EXPECT_EQ(APPFRAME_FAIL, g_requeue_result.load());
}

// The registered exception filter guards the jobs.
std::atomic<DWORD> g_filtered_code{0};
std::atomic<LONG> g_verdict{0};
LONG __stdcall test_filter(DWORD code, EXCEPTION_POINTERS* pointers) {
    if (pointers && pointers->ExceptionRecord->ExceptionCode == code) g_filtered_code = code;
    return g_verdict.load();
}

DWORD APPFRAME_CALL raises(void* code, void*) {
    RaiseException(reinterpret_cast<uintptr_t>(code), 0, 0, nullptr);
    g_ran.push_back(1);  // reached when the filter continued execution
    return 0;
}

class GuardedBackgroundThread : public testing::Test {
protected:
    void SetUp() override {
        g_ran.clear();
        g_filtered_code = 0;
        platform::set_exception_filter(test_filter);
        platform::chain_system_init();
    }
    void TearDown() override {
        platform::chain_system_shutdown();
        platform::set_exception_filter(nullptr);
    }
};

TEST_F(GuardedBackgroundThread, FilterThatContinuesKeepsTheThreadRunning) {
    g_verdict = -1;
    ASSERT_EQ(0u, chain_insert_background_thread(raises, reinterpret_cast<void*>(0xE0001234), nullptr));
    ASSERT_EQ(0u, chain_insert_background_thread(record, reinterpret_cast<void*>(2), nullptr));
    ASSERT_EQ(0u, chain_wait_background_thread(10000));
    EXPECT_EQ(0xE0001234u, g_filtered_code.load());
    EXPECT_EQ((std::vector<uintptr_t>{1, 200}), g_ran);
}

TEST_F(GuardedBackgroundThread, FilterThatHandlesEndsTheThread) {
    g_verdict = 1;
    ASSERT_EQ(0u, chain_insert_background_thread(raises, reinterpret_cast<void*>(0xE0005678), nullptr));
    ASSERT_EQ(0u, chain_insert_background_thread(record, reinterpret_cast<void*>(2), nullptr));
    EXPECT_EQ(APPFRAME_FAIL, chain_wait_background_thread(300));
    EXPECT_EQ(0xE0005678u, g_filtered_code.load());
    EXPECT_TRUE(g_ran.empty());  // neither the rest of the job nor the next one ran
}

}  // namespace
