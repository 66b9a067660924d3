// The job schedulers, the foreground callback queue and the background thread of
// a started application, through the built library's exports as a module uses them.
#include <atomic>
#include <string>
#include <utility>

#include "appframe/jobs.h"
#include "test_support/library.hxx"

namespace {

using StartedJobs = LibraryExports;

// Runs three times (queued again twice), noting whether it ran on its queue's fiber.
struct ThreeRuns final : JobTemplate {
    explicit ThreeRuns(decltype(&chain_is_job_fiber) is_fiber) : is_fiber_(is_fiber) {}
    DWORD Execute() override {
        on_fiber = is_fiber_(this) && on_fiber.load();
        return ++runs < 3 ? 1 : 0;
    }
    std::atomic<int> runs{0};
    std::atomic<bool> on_fiber{true};
    decltype(&chain_is_job_fiber) is_fiber_;
};

// Gives the processor back every millisecond until it is cancelled.
struct Spinner final : JobTemplate {
    explicit Spinner(decltype(&chain_yield) yield) : yield_(yield) {}
    DWORD Execute() override {
        started = true;
        while (yield_(0)) Sleep(1);
        stopped = true;
        return 0;
    }
    std::atomic<bool> started{false}, stopped{false};
    decltype(&chain_yield) yield_;
};

struct Callback final : IForegroundCallback {
    ULONG AddRef() override { return ++references; }
    ULONG Release() override { return --references; }
    void Run() override { ran_on = GetCurrentThreadId(); }
    std::atomic<ULONG> references{1};
    std::atomic<DWORD> ran_on{0};
};

std::atomic<int> g_background_calls{0};
std::atomic<DWORD> g_background_thread{0};
HANDLE g_background_gate = nullptr, g_background_entered = nullptr;
DWORD APPFRAME_CALL background_work(void* first, void* second) {
    if (g_background_gate) {
        SetEvent(g_background_entered);
        WaitForSingleObject(g_background_gate, INFINITE);
    }
    g_background_calls += *static_cast<int*>(first) + *static_cast<int*>(second);
    g_background_thread = GetCurrentThreadId();
    return 0;
}

DWORD WINAPI post_from_thread(void* context) {
    auto* args = static_cast<std::pair<IForegroundCallbackQueue*, Callback*>*>(context);
    return args->first->Post(args->second);
}

template <typename Done>
bool run_queue_until(decltype(&chain_execute_job_queue) execute, int queue, Done done) {
    for (int i = 0; i < 2000 && !done(); ++i) {
        execute(queue, 2000);
        Sleep(1);
    }
    return done();
}

TEST_F(StartedJobs, ChildRunsJobsCallbacksAndBackgroundWork) {
    if (!test_support::is_child()) GTEST_SKIP() << "runs in a child process";
    IApplication* application = start_application(APPOPEN{nullptr, nullptr, exit_at_first_frame, nullptr});
    ASSERT_TRUE(application);
    auto add = proc<decltype(&chain_add_job)>("chain_add_job");
    auto cancel = proc<decltype(&chain_cancel_job)>("chain_cancel_job");
    auto execute_queue = proc<decltype(&chain_execute_job_queue)>("chain_execute_job_queue");
    auto count = proc<decltype(&chain_get_job_scheduler_count)>("chain_get_job_scheduler_count");
    auto is_fiber = proc<decltype(&chain_is_job_fiber)>("chain_is_job_fiber");
    auto foreground = proc<decltype(&chain_is_foreground_thread)>("chain_is_foreground_thread");
    auto queue = proc<decltype(&GetForegroundCallbackQueue)>("GetForegroundCallbackQueue");
    auto insert_background = proc<decltype(&chain_insert_background_thread)>("chain_insert_background_thread");
    auto wait_background = proc<decltype(&chain_wait_background_thread)>("chain_wait_background_thread");
    auto suspend = proc<decltype(&chain_suspend_background_thread)>("chain_suspend_background_thread");
    auto resume = proc<decltype(&chain_resume_background_thread)>("chain_resume_background_thread");
    auto times = proc<decltype(&chain_get_background_times)>("chain_get_background_times");
    ASSERT_TRUE(add && cancel && execute_queue && count && is_fiber && foreground && queue && insert_background &&
                wait_background && suspend && resume && times);
    ASSERT_GE(count(), 1u);
    EXPECT_TRUE(foreground());

    // A foreground job runs only while the main thread runs its queue, on that queue's fiber, until done.
    ThreeRuns job(is_fiber);
    job.AddRef();
    job.queue = 6;
    ASSERT_EQ(0u, add(&job));
    EXPECT_FALSE(is_fiber(&job)) << "the test itself is on no job's fiber";
    EXPECT_TRUE(run_queue_until(execute_queue, 6, [&] { return job.state == JOB_STATE_FINISHED; }));
    EXPECT_EQ(3, job.runs.load());
    EXPECT_TRUE(job.on_fiber.load());
    EXPECT_EQ(APPFRAME_FAIL, add(nullptr));
    EXPECT_EQ(0u, execute_queue(JOB_QUEUE_COUNT, 1000)) << "a queue above the last runs nothing";

    // A job cancelled while queued never runs.
    ThreeRuns cancelled(is_fiber);
    cancelled.AddRef();
    cancelled.queue = 7;
    ASSERT_EQ(0u, add(&cancelled));
    EXPECT_EQ(0u, cancel(&cancelled));
    EXPECT_EQ(JOB_STATE_CANCELLED, cancelled.state);
    execute_queue(7, 5000);
    EXPECT_EQ(0, cancelled.runs.load());

    // A worker's job, where there are workers, runs without the main thread.
    if (count() > 1) {
        ThreeRuns worker(is_fiber);
        worker.AddRef();
        worker.placement = JOB_PLACEMENT_WORKER;
        ASSERT_EQ(0u, add(&worker));
        for (int i = 0; i < 3000 && worker.state != JOB_STATE_FINISHED; ++i) Sleep(10);
        EXPECT_EQ(JOB_STATE_FINISHED, worker.state);
        EXPECT_EQ(3, worker.runs.load());
        EXPECT_NE(0, worker.scheduler);
    }

    // A foreground job left in the middle of its work: cancelled from the main thread, its queue is run
    // until it sees the cancel and returns.
    {
        Spinner spinner(proc<decltype(&chain_yield)>("chain_yield"));
        spinner.AddRef();
        spinner.queue = 8;
        ASSERT_EQ(0u, add(&spinner));
        EXPECT_TRUE(run_queue_until(execute_queue, 8, [&] { return spinner.started.load(); }));
        EXPECT_EQ(JOB_STATE_RUNNING, spinner.state) << "it gave the processor back without finishing";
        EXPECT_EQ(0u, cancel(&spinner));
        EXPECT_EQ(JOB_STATE_CANCELLED, spinner.state);
        EXPECT_TRUE(spinner.stopped.load());
    }

    // A worker's job that runs until it is cancelled: the cancel waits for it to stop.
    if (count() > 1) {
        Spinner spinner(proc<decltype(&chain_yield)>("chain_yield"));
        spinner.AddRef();
        spinner.placement = JOB_PLACEMENT_WORKER;
        ASSERT_EQ(0u, add(&spinner));
        for (int i = 0; i < 3000 && !spinner.started; ++i) Sleep(10);
        ASSERT_TRUE(spinner.started.load());
        EXPECT_EQ(0u, cancel(&spinner));
        EXPECT_EQ(JOB_STATE_CANCELLED, spinner.state);
        EXPECT_TRUE(spinner.stopped.load()) << "it saw its cancel and returned";
    }

    // The mode without time slices lets the background thread share the foreground's processor, and back.
    auto set_mode = proc<decltype(&chain_set_mode)>("chain_set_mode");
    ASSERT_NE(nullptr, set_mode);
    set_mode(1);
    EXPECT_EQ(0u, wait_background(30000));
    set_mode(0);
    EXPECT_EQ(0u, wait_background(30000));

    // A callback posted from another thread runs on the main thread when it runs queue 4.
    Callback callback;
    DWORD posted = 1;
    static std::pair<IForegroundCallbackQueue*, Callback*> post_args;
    post_args = {queue(), &callback};
    HANDLE poster = CreateThread(nullptr, 0, post_from_thread, &post_args, 0, nullptr);
    ASSERT_NE(nullptr, poster);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(poster, 30000));
    GetExitCodeThread(poster, &posted);
    CloseHandle(poster);
    EXPECT_EQ(0u, posted);
    EXPECT_EQ(2u, callback.references.load()) << "the queue holds the callback until it ran";
    for (int i = 0; i < 200 && !callback.ran_on; ++i) queue()->Run(2000);
    EXPECT_EQ(GetCurrentThreadId(), callback.ran_on.load());
    EXPECT_EQ(1u, callback.references.load());
    EXPECT_EQ(APPFRAME_FAIL, queue()->Post(nullptr));

    // Background work: run on the background thread, waited for, its times known. The thread is suspended
    // while it waits inside the work itself (a thread suspended inside the system may hold its locks).
    static int first = 2, second = 3;
    g_background_gate = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    g_background_entered = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ASSERT_EQ(0u, insert_background(background_work, &first, &second));
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(g_background_entered, 30000));
    suspend();
    SetEvent(g_background_gate);
    EXPECT_EQ(APPFRAME_FAIL, wait_background(200)) << "a suspended thread does nothing";
    EXPECT_EQ(0, g_background_calls.load());
    resume();
    EXPECT_EQ(0u, wait_background(30000));
    EXPECT_EQ(5, g_background_calls.load());
    EXPECT_NE(GetCurrentThreadId(), g_background_thread.load());
    CloseHandle(g_background_gate);
    CloseHandle(g_background_entered);
    SVAR64 user{}, kernel{};
    EXPECT_EQ(0u, times(&user, &kernel));
    EXPECT_EQ(0u, times(nullptr, nullptr));

    EXPECT_EQ(0u, application->Run());
    EXPECT_EQ(0u, application->Shutdown());
}

// The shut-down stops the background thread whatever a module left it doing: suspended inside its work, the
// thread is resumed and the work finishes; work that never ends is left behind, and the shut-down goes on.
HANDLE g_never = nullptr;
DWORD APPFRAME_CALL never_ends(void* entered, void*) {
    SetEvent(entered);
    WaitForSingleObject(g_never, INFINITE);
    return 0;
}

TEST_F(StartedJobs, ChildShutsDownPastItsBackgroundThread) {
    if (!test_support::is_child()) GTEST_SKIP() << "runs in a child process";
    IApplication* application = start_application(APPOPEN{nullptr, nullptr, exit_at_first_frame, nullptr});
    ASSERT_TRUE(application);
    auto insert_background = proc<decltype(&chain_insert_background_thread)>("chain_insert_background_thread");
    auto suspend = proc<decltype(&chain_suspend_background_thread)>("chain_suspend_background_thread");
    ASSERT_TRUE(insert_background && suspend);
    const bool stuck = std::string(GetCommandLineA()).find("--stuck") != std::string::npos;
    HANDLE entered = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    static int first = 2, second = 3;
    if (stuck) {
        g_never = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        ASSERT_EQ(0u, insert_background(never_ends, entered, nullptr));
        ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(entered, 30000));
    } else {
        g_background_gate = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        g_background_entered = entered;
        ASSERT_EQ(0u, insert_background(background_work, &first, &second));
        ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(entered, 30000));
        suspend();
        suspend();  // twice: the stop resumes it as often
        SetEvent(g_background_gate);
    }
    EXPECT_EQ(0u, application->Run());
    EXPECT_EQ(0u, application->Shutdown());
    if (!stuck) {
        EXPECT_EQ(5, g_background_calls.load()) << "the suspended work was resumed and finished";
    }
}

TEST_F(StartedJobs, TheShutDownEndsPastASuspendedOrStuckBackgroundThread) {
    for (const char* how : {"", " --stuck"}) {
        SCOPED_TRACE(*how ? "work that never ends" : "suspended inside its work");
        const std::string folder = test_support::make_temp_dir("jobs_stuck");
        // The watchdog is generous: the stop's own bound is seconds.
        EXPECT_EQ(0u, test_support::run_self("--gtest_filter=StartedJobs.ChildShutsDownPastItsBackgroundThread --child "
                                             "-CFGDIR:" + folder + how, 180000));
    }
}

TEST_F(StartedJobs, InAStartedApplication) {
    const std::string folder = test_support::make_temp_dir("jobs_started");
    EXPECT_EQ(0u, test_support::run_self("--gtest_filter=StartedJobs.ChildRunsJobsCallbacksAndBackgroundWork --child "
                                         "-CFGDIR:" + folder));
}

}  // namespace
