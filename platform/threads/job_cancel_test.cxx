// Cancelling jobs, queued and running, and what shut-down does with the jobs
// it finds; faults in jobs under the exception filter.

#include "platform/threads/exception_guard.hxx"
#include "test_support/job_fixture.hxx"
#include "test_thread.hxx"

using namespace job_test;

namespace {

DWORD wait_gate(TestJob& job) {
    WaitForSingleObject(job.gate, 20000);
    return 0;
}

// Ignores its cancellation while it waits, then asks to run again.
DWORD wait_gate_then_again(TestJob& job) {
    wait_gate(job);
    return 1;
}

DWORD yield_until_cancelled(TestJob& job) {
    job.step = 1;
    while (chain_yield(1)) Sleep(0);
    job.step = 2;
    return 0;
}

DWORD cancels_itself(TestJob& job) {
    job.step = chain_cancel_job(&job) == APPFRAME_FAIL ? 1 : 2;
    return 0;
}

// Cancels the job in context from inside another job of the same thread.
DWORD cancels_neighbour(TestJob& job) {
    const ULONGLONG start = GetTickCount64();
    const DWORD result = chain_cancel_job(static_cast<TestJob*>(job.context));
    job.step = result == APPFRAME_FAIL && GetTickCount64() - start < 1000 ? 1 : 2;
    return 0;
}

ULONGLONG elapsed_since(ULONGLONG start) { return GetTickCount64() - start; }

TEST_F(Jobs, ACancelledQueuedJobNeverRunsAndItsQueueLetsGoOfIt) {
    start(0x3);
    Event gate;
    JobRef blocker(new TestJob(wait_gate, 4, 1));
    blocker->gate = gate;
    ASSERT_EQ(0u, chain_add_job(blocker.get()));
    JobRef foreground(new TestJob(nullptr, 4, 0)), behind_blocker(new TestJob(nullptr, 4, 1));
    ASSERT_EQ(0u, chain_add_job(foreground.get()));
    ASSERT_EQ(0u, chain_add_job(behind_blocker.get()));
    for (TestJob* job : {foreground.get(), behind_blocker.get()}) {
        EXPECT_EQ(0u, chain_cancel_job(job));
        EXPECT_EQ(JOB_STATE_CANCELLED, job->state);
    }
    SetEvent(gate);
    ASSERT_TRUE(sweep_until([&] {
        return blocker->state == JOB_STATE_FINISHED && foreground->reference_count == 1 &&
               behind_blocker->reference_count == 1;
    }));
    EXPECT_EQ(0, foreground->runs.load());
    EXPECT_EQ(0, behind_blocker->runs.load());
    EXPECT_EQ(0, platform::job_schedulers()[1]->pending.load());
    // A cancelled job may be added again, and then runs.
    ASSERT_EQ(0u, foreground->Add());
    ASSERT_TRUE(sweep_until([&] { return foreground->state == JOB_STATE_FINISHED; }));
    EXPECT_EQ(1, foreground->runs.load());
}

TEST_F(Jobs, ARunningJobSeesItsCancellationAtItsNextYield) {
    start(0x3);
    for (LONG placement : {0, 1}) {  // driven by the caller's thread, or waited for from another
        JobRef job(new TestJob(yield_until_cancelled, 6, placement));
        ASSERT_EQ(0u, chain_add_job(job.get()));
        ASSERT_TRUE(sweep_until([&] { return job->step == 1; }));
        EXPECT_EQ(JOB_STATE_RUNNING, job->state);
        EXPECT_EQ(0u, chain_cancel_job(job.get())) << placement;
        EXPECT_EQ(2, job->step.load());
        EXPECT_EQ(JOB_STATE_CANCELLED, job->state);  // not "finished"
        EXPECT_TRUE(sweep_until([&] { return job->reference_count == 1; }));
    }
}

TEST_F(Jobs, CancellingAJobThatDoesNotStopGivesUpInTimeAndTheJobIsNotRunAgain) {
    start(0x3, 300);
    Event gate;
    JobRef job(new TestJob(wait_gate_then_again, 4, 1));
    job->gate = gate;
    ASSERT_EQ(0u, chain_add_job(job.get()));
    ASSERT_TRUE(sweep_until([&] { return job->runs == 1; }));
    const ULONGLONG start_time = GetTickCount64();
    EXPECT_EQ(APPFRAME_FAIL, chain_cancel_job(job.get()));
    EXPECT_GE(elapsed_since(start_time), 250u);
    EXPECT_LT(elapsed_since(start_time), 5000u);
    EXPECT_EQ(JOB_STATE_CANCELLED, job->state);
    SetEvent(gate);
    // It asked to run again, but it was cancelled: it is let go of, not queued.
    ASSERT_TRUE(sweep_until([&] { return job->reference_count == 1; }));
    Sleep(50);
    EXPECT_EQ(1, job->runs.load());
    EXPECT_EQ(JOB_STATE_CANCELLED, job->state);
    EXPECT_EQ(0, platform::job_schedulers()[1]->pending.load());
}

TEST_F(Jobs, CancelRefusesBadNumbersAndCallsFromTheJobsOwnThreadInsideJobs) {
    start(0x3, 5000);
    EXPECT_EQ(APPFRAME_FAIL, chain_cancel_job(nullptr));
    for (LONG scheduler : {2, -1}) {
        JobRef job(new TestJob);
        job->scheduler = scheduler;
        EXPECT_EQ(APPFRAME_FAIL, chain_cancel_job(job.get())) << scheduler;
        EXPECT_EQ(JOB_STATE_NEW, job->state);
    }
    JobRef self(new TestJob(cancels_itself, 4));
    ASSERT_EQ(0u, chain_add_job(self.get()));
    ASSERT_TRUE(sweep_until([&] { return self->state != JOB_STATE_QUEUED && self->step != 0; }));
    EXPECT_EQ(1, self->step.load());

    // A suspended job on queue 3 cancelled from a job on queue 5 of the same
    // thread: nothing there can resume it, so the refusal comes at once.
    JobRef target(new TestJob(yield_until_cancelled, 3));
    JobRef canceller(new TestJob(cancels_neighbour, 5));
    canceller->context = target.get();
    ASSERT_EQ(0u, chain_add_job(target.get()));
    ASSERT_TRUE(sweep_until([&] { return target->step == 1; }));
    ASSERT_EQ(0u, chain_add_job(canceller.get()));
    ASSERT_TRUE(sweep_until([&] { return canceller->step != 0; }));
    EXPECT_EQ(1, canceller->step.load());
    EXPECT_EQ(JOB_STATE_CANCELLED, target->state);
    // It finishes when it next runs.
    ASSERT_TRUE(sweep_until([&] { return target->step == 2; }));
}

TEST_F(Jobs, ShutDownCancelsWaitingAndSuspendedJobsAndGivesBackTheirReferences) {
    start(0x3);
    Event gate;
    JobRef blocker(new TestJob(wait_gate, 4, 1));
    blocker->gate = gate;
    JobRef waiting_on_worker(new TestJob(nullptr, 4, 1)), waiting_on_foreground(new TestJob(nullptr, 7, 0));
    JobRef suspended(new TestJob(yield_until_cancelled, 2, 0));
    for (TestJob* job : {blocker.get(), waiting_on_worker.get(), suspended.get()}) ASSERT_EQ(0u, chain_add_job(job));
    ASSERT_TRUE(sweep_until([&] { return suspended->step == 1 && blocker->runs == 1; }));
    ASSERT_EQ(0u, chain_add_job(waiting_on_foreground.get()));
    // The worker's running job finishes while the stop waits for it; the job behind it does not run.
    // The gate opens only once the stop has told the worker to end: a guessed pause could
    // end before the stop began on a loaded machine, and the job behind would run.
    const platform::JobScheduler* worker = platform::job_schedulers()[1];
    test_support::Thread opener([&] {
        while (worker->running_flag.load()) Sleep(1);
        SetEvent(gate);
    });
    stop();
    opener.join();
    EXPECT_EQ(JOB_STATE_FINISHED, blocker->state);
    for (TestJob* job : {waiting_on_worker.get(), waiting_on_foreground.get(), suspended.get()}) {
        EXPECT_EQ(JOB_STATE_CANCELLED, job->state);
        EXPECT_EQ(1, job->reference_count);
    }
    EXPECT_EQ(0, waiting_on_worker->runs.load());
    EXPECT_EQ(0, waiting_on_foreground->runs.load());
    EXPECT_EQ(2, suspended->step.load());  // resumed to see its cancellation
    EXPECT_EQ(JOB_NO_SCHEDULERS, chain_add_job(waiting_on_worker.get()));
}

TEST_F(Jobs, AWorkerThatDoesNotEndIsLeftRunningOnItsSchedulerWhenFreed) {
    start(0x3, 2000, 200);
    Event gate;
    auto* job = new TestJob(wait_gate, 4, 1);
    job->gate = gate;
    JobRef held(job);
    ASSERT_EQ(0u, chain_add_job(job));
    ASSERT_TRUE(sweep_until([&] { return job->runs == 1; }));
    const ULONGLONG start_time = GetTickCount64();
    stop();
    EXPECT_LT(elapsed_since(start_time), 5000u);
    SetEvent(gate);  // the abandoned worker goes on with the memory it still owns
    const ULONGLONG end = GetTickCount64() + 10000;
    while ((job->state != JOB_STATE_FINISHED || job->reference_count != 1) && GetTickCount64() < end) Sleep(5);
    EXPECT_EQ(JOB_STATE_FINISHED, job->state);
    EXPECT_EQ(1, job->reference_count);
}

constexpr DWORD kFault = 0xE0001116;
LONG __stdcall handle_fault(DWORD code, EXCEPTION_POINTERS*) { return code == kFault ? 1 : 0; }

DWORD faults(TestJob& job) {
    job.step = 1;
    RaiseException(kFault, 0, 0, nullptr);
    job.step = 2;
    return 0;
}

TEST_F(Jobs, AFaultHandledByTheFilterEndsTheJobAndTheQueueGoesOn) {
    platform::set_exception_filter(handle_fault);
    start(0x3);
    for (LONG placement : {0, 1}) {
        JobRef faulty(new TestJob(faults, 4, placement)), next(new TestJob(nullptr, 4, placement));
        ASSERT_EQ(0u, chain_add_job(faulty.get()));
        ASSERT_EQ(0u, chain_add_job(next.get()));
        ASSERT_TRUE(sweep_until([&] { return next->state == JOB_STATE_FINISHED; })) << placement;
        EXPECT_EQ(1, faulty->step.load());
        EXPECT_EQ(JOB_STATE_FINISHED, faulty->state);
        EXPECT_TRUE(sweep_until([&] { return faulty->reference_count == 1; }));
    }
    stop();
    platform::set_exception_filter(nullptr);
}

}  // namespace
