// Running jobs: sweeps and their budget, yield and resume, re-queued jobs, jobs
// that queue jobs, and the mode without time slices.
#include <string>
#include <vector>

#include "test_support/job_fixture.hxx"
#include "test_thread.hxx"

using namespace job_test;

namespace {
// A sweep budget no loaded machine uses up: these sweeps end when their queues
// are empty, and a thread held off the processor for 50 ms must not end one early.
constexpr int kWholeSweep = 5000000;


Log g_log;

DWORD yield_between_steps(TestJob& job) {
    job.step = 1;
    const BOOL first = chain_yield(1);
    job.step = first ? 2 : -1;
    return 0;
}

DWORD logs_its_queue(TestJob& job) {
    g_log.add("q" + std::to_string(job.queue) + ":" + std::to_string(job.runs.load()));
    return 0;
}

// Asks to run again once.
DWORD again_once(TestJob& job) {
    logs_its_queue(job);
    return job.runs == 1 ? 1 : 0;
}

// The time-stamp counter when the spinner was last told to give the processor back.
std::atomic<UINT64> g_told_to_yield{0};

// Spins until the slice is over, giving the processor back when due, for as
// many turns as the test lets it (step counts the turns).
DWORD spin_through_slices(TestJob& job) {
    for (;;) {
        if (job.context) return 0;  // told to stop
        if (chain_need_to_yield()) {
            g_told_to_yield = platform::read_time_stamp();
            ++job.step;
            if (!chain_yield(0)) return 0;
        }
    }
}

TEST_F(Jobs, YieldResumesWhereTheJobStoppedAndTheQueueWaitsForTheNextSweep) {
    start(0x1);
    JobRef yielder(new TestJob(yield_between_steps, 4));
    JobRef other(new TestJob(nullptr, 9));
    ASSERT_EQ(0u, chain_add_job(yielder.get()));
    ASSERT_EQ(0u, chain_add_job(other.get()));
    ASSERT_EQ(0u, chain_execute_jobs(kWholeSweep));
    EXPECT_EQ(1, yielder->step);  // forced yield: queue 4 is not run again in this sweep
    EXPECT_EQ(JOB_STATE_RUNNING, yielder->state);
    EXPECT_EQ(JOB_STATE_FINISHED, other->state);  // the sweep went on to the other queues
    EXPECT_TRUE(yielder->on_own_fiber.load());
    EXPECT_FALSE(chain_is_job_fiber(yielder.get()));
    EXPECT_TRUE(chain_yield(1));  // outside a job: nothing to give back
    ASSERT_EQ(0u, chain_execute_jobs(kWholeSweep));
    EXPECT_EQ(2, yielder->step);
    EXPECT_EQ(JOB_STATE_FINISHED, yielder->state);
    EXPECT_EQ(1, yielder->runs.load());
}

TEST_F(Jobs, AJobAskingToRunAgainRunsAfterTheJobsBehindIt) {
    start(0x1);
    g_log.clear();
    JobRef first(new TestJob(again_once, 4)), second(new TestJob(logs_its_queue, 4)),
        third(new TestJob(logs_its_queue, 4));
    for (JobRef* job : {&first, &second, &third}) ASSERT_EQ(0u, chain_add_job(job->get()));
    chain_execute_jobs(kWholeSweep);
    EXPECT_EQ((std::vector<std::string>{"q4:1", "q4:1", "q4:1"}), g_log.entries());
    EXPECT_EQ(JOB_STATE_QUEUED, first->state);
    chain_execute_jobs(kWholeSweep);
    EXPECT_EQ((std::vector<std::string>{"q4:1", "q4:1", "q4:1", "q4:2"}), g_log.entries());
    EXPECT_EQ(JOB_STATE_FINISHED, first->state);
    EXPECT_EQ(1, first->reference_count);  // the queue's references are all given back
}

DWORD queues_children(TestJob& job) {
    auto* children = static_cast<std::vector<TestJob*>*>(job.context);
    for (TestJob* child : *children) chain_add_job(child);
    return 0;
}

TEST_F(Jobs, JobsQueueJobsOnTheirOwnQueueOtherQueuesAndOtherSchedulers) {
    start(0x3);
    JobRef same(new TestJob(nullptr, 4, 0)), other_queue(new TestJob(nullptr, 2, 0)),
        worker(new TestJob(nullptr, 4, 1));
    std::vector<TestJob*> children{same.get(), other_queue.get(), worker.get()};
    JobRef parent(new TestJob(queues_children, 4, 1));  // on the worker, feeding the foreground too
    parent->context = &children;
    JobRef foreground_parent(new TestJob(queues_children, 4, 0));
    ASSERT_EQ(0u, chain_add_job(parent.get()));
    ASSERT_TRUE(sweep_until([&] {
        for (TestJob* child : children)
            if (child->state != JOB_STATE_FINISHED) return false;
        return true;
    }));
    EXPECT_EQ(1, worker->scheduler);
    EXPECT_NE(GetCurrentThreadId(), worker->thread.load());
    EXPECT_EQ(GetCurrentThreadId(), same->thread.load());

    // From a foreground job onto its own queue: the child runs in the same sweep.
    std::vector<TestJob*> own{same.get()};
    foreground_parent->context = &own;
    ASSERT_EQ(0u, chain_add_job(foreground_parent.get()));
    chain_execute_jobs(kWholeSweep);
    EXPECT_EQ(JOB_STATE_FINISHED, foreground_parent->state);
    EXPECT_EQ(2, same->runs.load());
}

// The budget is checked on the clock the scheduler reads, the time-stamp
// counter, converted with the scheduler's own calibration: a busy machine that
// stops the thread for a while lengthens a sweep, but cannot shorten it.
TEST_F(Jobs, ASweepKeepsToItsBudgetOfAtLeastAMillisecond) {
    start(0x1);
    const platform::JobScheduler& scheduler = *platform::job_schedulers()[0];
    chain_execute_jobs(0);
    const INT64 first_counter = scheduler.calibration_counter;
    const UINT64 first_stamp = scheduler.calibration_stamp;
    for (int i = 0; i < 40; ++i) {  // lets the counter calibration settle
        Sleep(1);
        chain_execute_jobs(0);
    }
    // Calibrated to the counters' rate over the whole warm-up, taken from the sweeps' own readings.
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    const double rate = double(scheduler.calibration_stamp - first_stamp) * double(frequency.QuadPart) * 0.000001 /
                        double(scheduler.calibration_counter - first_counter);
    EXPECT_NEAR(rate, scheduler.ticks_per_microsecond, rate * 0.25);

    JobRef spinner(new TestJob(spin_through_slices, 4));
    ASSERT_EQ(0u, chain_add_job(spinner.get()));
    const struct {
        int budget, microseconds;
    } cases[] = {{0, 1000}, {-5, 1000}, {400, 1000}, {5000, 5000}, {30000, 30000}};
    for (const auto& c : cases) {
        // A queue whose last turn does not fit the time left waits a sweep: of
        // three sweeps at least one runs the spinner through the whole budget.
        int turns = 0;
        for (int sweep = 0; sweep < 3; ++sweep) {
            const int steps = spinner->step;
            const UINT64 before = platform::read_time_stamp();
            chain_execute_jobs(c.budget);
            const UINT64 length = UINT64(c.microseconds * scheduler.ticks_per_microsecond);
            const int gave_back = spinner->step - steps;
            EXPECT_LE(gave_back, 1) << c.budget << ": the sweep went on after its end";
            if (gave_back != 1) continue;
            ++turns;
            EXPECT_GE(g_told_to_yield - before, length) << c.budget << ": told to yield before the budget was used";
        }
        EXPECT_GE(turns, 1) << c.budget;
    }
    spinner->context = spinner.get();
    EXPECT_TRUE(sweep_until([&] { return spinner->state == JOB_STATE_FINISHED; }));
}

DWORD reports_need_to_yield(TestJob& job) {
    job.step = chain_need_to_yield() ? 1 : 2;
    return 0;
}

TEST_F(Jobs, OneQueueRunsForItsOwnBudgetWithoutMinimum) {
    start(0x1);
    struct Case {
        int budget;
        int step;  // 1: the slice is over at once, 2: time left
    };
    for (const Case& c : {Case{0, 1}, Case{-1, 1}, Case{2000000, 2}}) {
        JobRef job(new TestJob(reports_need_to_yield, 4));
        JobRef elsewhere(new TestJob(nullptr, 5));
        ASSERT_EQ(0u, chain_add_job(job.get()));
        ASSERT_EQ(0u, chain_add_job(elsewhere.get()));
        // Without budget the queue may give the processor back before it reaches the job.
        for (int i = 0; i < 10 && !job->runs; ++i) EXPECT_EQ(0u, chain_execute_job_queue(4, c.budget));
        EXPECT_EQ(c.step, job->step.load()) << c.budget;
        EXPECT_EQ(0, elsewhere->runs.load());  // only queue 4 ran
        EXPECT_EQ(0u, chain_execute_job_queue(17, 1000));  // no such queue: nothing runs
        EXPECT_EQ(0u, chain_execute_job_queue(-1, 1000));
        EXPECT_EQ(0, elsewhere->runs.load());
        chain_execute_job_queue(5, 1000);
        EXPECT_EQ(1, elsewhere->runs.load());
    }
}

TEST_F(Jobs, OneQueueBudgetFollowsTheCalibratedRate) {
    start(0x1);
    platform::JobScheduler& scheduler = *platform::job_schedulers()[0];
    // The same budget twice under one rate, then under another: the deadline is
    // the budget at the rate of the moment, however it is remembered.
    for (double rate : {1500.0, 1500.0, 4500.0, 1500.0}) {
        scheduler.ticks_per_microsecond = rate;
        const UINT64 before = platform::read_time_stamp();
        ASSERT_EQ(0u, chain_execute_job_queue(6, 2000));  // an empty queue gives back at once
        const UINT64 after = platform::read_time_stamp();
        const UINT64 budget = UINT64(2000 * rate);
        EXPECT_GE(scheduler.slice_deadline, before + budget) << rate;
        EXPECT_LE(scheduler.slice_deadline, after + budget) << rate;
    }
}

DWORD nested_runs(TestJob& job) {
    job.step = int(chain_execute_jobs(1000)) == int(APPFRAME_FAIL) &&
               chain_execute_job_queue(4, 1000) == APPFRAME_FAIL;
    return 0;
}

TEST_F(Jobs, AJobCannotRunItsSchedulerFromInside) {
    start(0x3);
    for (LONG placement : {0, 1}) {
        JobRef job(new TestJob(nested_runs, 4, placement));
        ASSERT_EQ(0u, chain_add_job(job.get()));
        ASSERT_TRUE(sweep_until([&] { return job->state == JOB_STATE_FINISHED; }));
        EXPECT_EQ(1, job->step.load()) << placement;
    }
}

TEST_F(Jobs, WorkersYieldWhenTheForegroundSweepsAndOtherThreadsHaveNoScheduler) {
    start(0x3);
    JobRef spinner(new TestJob(spin_through_slices, 4, 1));
    ASSERT_EQ(0u, chain_add_job(spinner.get()));
    ASSERT_TRUE(sweep_until([&] { return spinner->step >= 3; }));  // each sweep sets the yield request
    spinner->context = spinner.get();
    ASSERT_TRUE(sweep_until([&] { return spinner->state == JOB_STATE_FINISHED; }));
    DWORD answers[3] = {};
    test_support::Thread([&] {
        answers[0] = chain_need_to_yield();
        answers[1] = chain_yield(1);
        answers[2] = chain_is_foreground_thread();
    }).join();
    EXPECT_EQ(0u, answers[0]);
    EXPECT_EQ(1u, answers[1]);
    EXPECT_EQ(0u, answers[2]);
}

// Offers to yield until one offer comes 10 ms after its start: past the end of
// a 1 ms sweep, so that outside mode 1 that offer at the latest gives the
// processor back, however long the thread was kept from running in between.
DWORD spins_with_yields(TestJob& job) {
    LARGE_INTEGER f, a, b;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&a);
    for (;;) {
        QueryPerformanceCounter(&b);
        const bool last = (b.QuadPart - a.QuadPart) * 1000 >= 10 * f.QuadPart;
        if (!chain_yield(0)) return 0;
        ++job.step;
        if (last) return 0;
    }
}

DWORD_PTR g_background_affinity = 0;
DWORD APPFRAME_CALL read_background_affinity(void*, void*) {
    g_background_affinity = thread_affinity();
    return 0;
}
DWORD_PTR background_affinity() {
    g_background_affinity = 0;
    chain_insert_background_thread(read_background_affinity, nullptr, nullptr);
    chain_wait_background_thread(10000);
    return g_background_affinity;
}

TEST_F(Jobs, ModeOneRunsQueuesToTheEndAndLetsTheBackgroundThreadOntoTheForegroundProcessor) {
    start(0x6);  // foreground on processor 1
    chain_set_mode(0);
    chain_wait_background_thread(10000);
    EXPECT_EQ(DWORD_PTR(0), background_affinity() & 0x2);
    chain_set_mode(1);
    chain_wait_background_thread(10000);
    EXPECT_EQ(DWORD_PTR(0x2), background_affinity() & 0x2);

    JobRef job(new TestJob(spins_with_yields, 4));
    ASSERT_EQ(0u, chain_add_job(job.get()));
    // On a busy machine a 1 ms sweep can end before it reaches the job's queue; once the job runs, it runs to
    // its end in that one turn, since mode 1 gives no slices.
    ASSERT_TRUE(sweep_until([&] { return job->runs > 0; }));
    EXPECT_EQ(JOB_STATE_FINISHED, job->state);
    chain_set_mode(0);
    chain_wait_background_thread(10000);
    EXPECT_EQ(DWORD_PTR(0), background_affinity() & 0x2);
    JobRef sliced(new TestJob(spins_with_yields, 4));
    ASSERT_EQ(0u, chain_add_job(sliced.get()));
    ASSERT_TRUE(sweep_until([&] { return sliced->runs > 0; }));
    EXPECT_EQ(JOB_STATE_RUNNING, sliced->state);  // gave the processor back at the sweep's end
    EXPECT_TRUE(sweep_until([&] { return sliced->state == JOB_STATE_FINISHED; }));
}

}  // namespace
