// The job scheduler and the foreground callback queue as the host and the other
// modules see them. The schedulers start with the application's start-up, so a
// freshly loaded library has none.
#include "appframe/jobs.h"
#include "test_support/library.hxx"

namespace {

struct NoWork : JobTemplate {
    DWORD Execute() override { return 0; }
};

struct Counted : IForegroundCallback {
    ULONG AddRef() override { return ++references; }
    ULONG Release() override { return --references; }
    void Run() override {}
    ULONG references = 1;
};

}  // namespace

TEST_F(LibraryExports, JobFunctionsAreExportedUndecorated) {
    expect_exports({"chain_add_job", "chain_cancel_job", "chain_execute_jobs", "chain_execute_job_queue",
                    "chain_get_job_scheduler_count", "chain_is_foreground_thread", "chain_is_job_fiber",
                    "chain_need_to_yield", "chain_set_mode", "chain_yield", "GetForegroundCallbackQueue"});
    EXPECT_EQ(nullptr, proc<FARPROC>("chain_add_job@4"));
    EXPECT_EQ(nullptr, proc<FARPROC>("chain_execute_job_queue@8"));
    EXPECT_EQ(nullptr, proc<FARPROC>("GetForegroundCallbackQueue@0"));
}

TEST_F(LibraryExports, BeforeStartUpThereAreNoSchedulersAndTheQueueRefusesPosts) {
    auto add = proc<decltype(&chain_add_job)>("chain_add_job");
    auto cancel = proc<decltype(&chain_cancel_job)>("chain_cancel_job");
    auto execute = proc<decltype(&chain_execute_jobs)>("chain_execute_jobs");
    auto count = proc<decltype(&chain_get_job_scheduler_count)>("chain_get_job_scheduler_count");
    auto foreground = proc<decltype(&chain_is_foreground_thread)>("chain_is_foreground_thread");
    auto yield = proc<decltype(&chain_yield)>("chain_yield");
    auto need = proc<decltype(&chain_need_to_yield)>("chain_need_to_yield");
    auto set_mode = proc<decltype(&chain_set_mode)>("chain_set_mode");
    auto queue = proc<decltype(&GetForegroundCallbackQueue)>("GetForegroundCallbackQueue");
    ASSERT_TRUE(add && cancel && execute && count && foreground && yield && need && set_mode && queue);
    NoWork job;
    EXPECT_EQ(0u, count());
    EXPECT_EQ(APPFRAME_FAIL, add(nullptr));
    EXPECT_EQ(JOB_NO_SCHEDULERS, add(&job));
    EXPECT_EQ(APPFRAME_FAIL, cancel(&job));
    EXPECT_EQ(APPFRAME_FAIL, execute(1000));
    EXPECT_FALSE(foreground());
    EXPECT_TRUE(yield(1));
    EXPECT_FALSE(need());
    set_mode(1);  // nothing to change without schedulers
    ASSERT_NE(nullptr, queue());
    EXPECT_EQ(queue(), queue());
    Counted callback;
    EXPECT_EQ(APPFRAME_FAIL, queue()->Post(&callback));
    EXPECT_EQ(APPFRAME_FAIL, queue()->Run(1000));
    EXPECT_EQ(1u, callback.references);
}
