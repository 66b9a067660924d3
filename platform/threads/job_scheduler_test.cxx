#include <string>
#include <thread>
#include <vector>

#include "test_support.hxx"
#include "test_support/job_fixture.hxx"

using namespace job_test;

namespace {

DWORD wait_gate(TestJob& job) {
    WaitForSingleObject(job.gate, 20000);
    return 0;
}

TEST_F(Jobs, OneSchedulerPerProcessorAndTheMainThreadOnTheFirst) {
    struct Case {
        DWORD_PTR mask;
        DWORD count;
        DWORD_PTR main_affinity;
    };
    for (const Case& c : {Case{0x1, 1, 0x1}, Case{0x6, 2, 0x2}, Case{0xF, 4, 0x1}, Case{0xF0F0, 8, 0x10}}) {
        start(c.mask);
        EXPECT_EQ(c.count, chain_get_job_scheduler_count()) << c.mask;
        EXPECT_EQ(c.main_affinity, thread_affinity()) << c.mask;
        EXPECT_TRUE(chain_is_foreground_thread());
        stop();
        EXPECT_EQ(0u, chain_get_job_scheduler_count());
    }
}

TEST_F(Jobs, AMainThreadThatIsAFiberAlreadyKeepsItsFiber) {
    void* own = ConvertThreadToFiber(nullptr);
    ASSERT_NE(nullptr, own);
    start(0x1);
    JobRef job(new TestJob);
    ASSERT_EQ(0u, chain_add_job(job.get()));
    ASSERT_TRUE(sweep_until([&] { return job->state == JOB_STATE_FINISHED; }));
    stop();
    EXPECT_TRUE(IsThreadAFiber());  // the schedulers did not make it one, so they leave it one
    EXPECT_EQ(own, platform::current_fiber());
    EXPECT_TRUE(ConvertFiberToThread());
}

TEST_F(Jobs, WithOneProcessorEveryPlacementRunsOnTheMainThread) {
    start(0x4);
    JobRef jobs[] = {JobRef(new TestJob(nullptr, 4, 0)), JobRef(new TestJob(nullptr, 0, 1)),
                     JobRef(new TestJob(nullptr, 16, 2))};
    for (JobRef& job : jobs) ASSERT_EQ(0u, chain_add_job(job.get()));
    ASSERT_TRUE(sweep_until([&] {
        for (JobRef& job : jobs)
            if (job->state != JOB_STATE_FINISHED) return false;
        return true;
    }));
    for (JobRef& job : jobs) {
        EXPECT_EQ(0, job->scheduler);
        EXPECT_EQ(GetCurrentThreadId(), job->thread.load());
        EXPECT_EQ(1, job->runs.load());
        EXPECT_EQ(DWORD_PTR(0x4), job->affinity.load());
    }
}

TEST_F(Jobs, WorkersTakeJobsByLoadAndTheReservedOneOnlyForPlacementTwo) {
    start(0xF);  // four processors: scheduler 1 is reserved
    Event gate;
    // Pending counts stay up while the gated jobs wait, so each choice is known.
    const struct {
        LONG placement;
        LONG scheduler;
    } expected[] = {{2, 1}, {2, 2}, {1, 3}, {1, 2}, {1, 3}, {2, 1}, {0, 0}};
    std::vector<TestJob*> jobs;
    for (const auto& e : expected) {
        auto* job = new TestJob(wait_gate, 4, e.placement);
        job->gate = gate;
        job->AddRef();
        jobs.push_back(job);
        ASSERT_EQ(0u, chain_add_job(job));  // accepted at once after start-up
        EXPECT_EQ(e.scheduler, job->scheduler) << "job " << jobs.size();
    }
    SetEvent(gate);
    ASSERT_TRUE(sweep_until([&] {
        for (TestJob* job : jobs)
            if (job->state != JOB_STATE_FINISHED) return false;
        return true;
    }));
    for (TestJob* job : jobs) {
        // Each ran pinned to its scheduler's processor, workers on threads of their own.
        EXPECT_EQ(DWORD_PTR(1) << job->scheduler, job->affinity.load());
        EXPECT_EQ(job->scheduler == 0, job->thread.load() == GetCurrentThreadId());
        EXPECT_TRUE(job->on_own_fiber.load());
        EXPECT_FALSE(chain_is_job_fiber(job));
        job->Release();
    }
}

TEST_F(Jobs, WithoutReserveEveryWorkerTakesEitherPlacement) {
    start(0x7);  // three processors: no reserve
    Event gate;
    const struct {
        LONG placement;
        LONG scheduler;
    } expected[] = {{1, 1}, {2, 2}, {2, 1}, {1, 2}};
    std::vector<TestJob*> jobs;
    for (const auto& e : expected) {
        auto* job = new TestJob(wait_gate, 4, e.placement);
        job->gate = gate;
        job->AddRef();
        jobs.push_back(job);
        ASSERT_EQ(0u, chain_add_job(job));
        EXPECT_EQ(e.scheduler, job->scheduler);
    }
    SetEvent(gate);
    for (TestJob* job : jobs) {
        EXPECT_TRUE(sweep_until([&] { return job->state == JOB_STATE_FINISHED; }));
        job->Release();
    }
}

TEST_F(Jobs, AddRefusesBadJobsAndQueueNumbers) {
    start(0x3);
    EXPECT_EQ(APPFRAME_FAIL, chain_add_job(nullptr));
    for (LONG queue : {17, -1, 100}) {
        JobRef job(new TestJob(nullptr, queue, 1));
        EXPECT_EQ(APPFRAME_FAIL, chain_add_job(job.get())) << queue;
        EXPECT_EQ(1, job->scheduler);  // chosen before the refusal
        EXPECT_EQ(JOB_STATE_NEW, job->state);
        EXPECT_EQ(1, job->reference_count);
    }
    JobRef job(new TestJob(wait_gate, 4, 0));
    Event gate;
    job->gate = gate;
    ASSERT_EQ(0u, job->Add());
    EXPECT_EQ(APPFRAME_FAIL, job->Add());  // already queued
    SetEvent(gate);
    ASSERT_TRUE(sweep_until([&] { return job->state == JOB_STATE_FINISHED; }));
    EXPECT_EQ(0u, job->Add());  // a finished job may be added again
    ASSERT_TRUE(sweep_until([&] { return job->runs == 2 && job->state == JOB_STATE_FINISHED; }));
}

TEST(JobsWithoutSchedulers, AnswerAsTheirRowsSay) {
    JobRef job(new TestJob);
    EXPECT_EQ(0u, chain_get_job_scheduler_count());
    EXPECT_EQ(JOB_NO_SCHEDULERS, chain_add_job(job.get()));
    EXPECT_EQ(APPFRAME_FAIL, chain_cancel_job(job.get()));
    EXPECT_EQ(APPFRAME_FAIL, chain_execute_jobs(1000));
    EXPECT_EQ(APPFRAME_FAIL, chain_execute_job_queue(4, 1000));
    EXPECT_FALSE(chain_need_to_yield());
    EXPECT_TRUE(chain_yield(1));
    EXPECT_FALSE(chain_is_job_fiber(job.get()));
    EXPECT_EQ(JOB_STATE_NEW, job->state);
}

}  // namespace
