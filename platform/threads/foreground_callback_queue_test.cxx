#include <vector>

#include "platform/containers/pool_allocator.hxx"
#include "test_support/job_fixture.hxx"
#include "test_thread.hxx"

using namespace job_test;

namespace {

// Counts its references and runs; records the order of runs per posting thread.
class Callback final : public IForegroundCallback {
public:
    Callback(std::vector<int>* order = nullptr, int number = 0) : order_(order), number_(number) {}
    ULONG AddRef() override { return ULONG(++references); }
    ULONG Release() override { return ULONG(--references); }
    void Run() override {
        ++runs;
        thread = GetCurrentThreadId();
        if (order_) order_->push_back(number_);  // only the main thread runs callbacks
    }
    std::atomic<LONG> references{1};
    std::atomic<int> runs{0};
    std::atomic<DWORD> thread{0};

private:
    std::vector<int>* order_;
    int number_;
};

IForegroundCallbackQueue& queue() { return *GetForegroundCallbackQueue(); }

TEST(ForegroundCallbackQueue, RefusesPostsBeforeStartUpAndAfterShutDown) {
    Callback callback;
    EXPECT_EQ(APPFRAME_FAIL, queue().Post(&callback));
    platform::chain_system_init();
    EXPECT_EQ(APPFRAME_FAIL, queue().Post(nullptr));
    platform::chain_system_shutdown();
    EXPECT_EQ(APPFRAME_FAIL, queue().Post(&callback));
    EXPECT_EQ(1, callback.references.load());
    EXPECT_EQ(0, callback.runs.load());
}

TEST_F(Jobs, CallbacksPostedFromSeveralThreadsRunOnTheMainThreadInTheirOrder) {
    start(0xF);
    constexpr int kThreads = 4, kPosts = 300;
    const LONG pool_in_use = platform::ForegroundCallbackJobPool().UsedCount();
    std::vector<int> order[kThreads];
    std::vector<Callback*> callbacks;
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kPosts; ++i) callbacks.push_back(new Callback(&order[t], i));
    std::vector<test_support::Thread> posters;
    std::atomic<int> refused{0};
    for (int t = 0; t < kThreads; ++t)
        posters.emplace_back([&, t] {
            for (int i = 0; i < kPosts; ++i)
                if (queue().Post(callbacks[t * kPosts + i]) != 0) ++refused;
        });
    auto all_ran = [&] {
        for (Callback* callback : callbacks)
            if (callback->runs == 0) return false;
        return true;
    };
    const ULONGLONG end = GetTickCount64() + 20000;
    while (!all_ran() && GetTickCount64() < end) {
        EXPECT_EQ(0u, queue().Run(1000));
        Sleep(0);
    }
    for (test_support::Thread& poster : posters) poster.join();
    EXPECT_EQ(0, refused.load());
    ASSERT_TRUE(all_ran());
    for (Callback* callback : callbacks) {
        EXPECT_EQ(1, callback->runs.load());
        EXPECT_EQ(GetCurrentThreadId(), callback->thread.load());
        EXPECT_EQ(1, callback->references.load());  // the job let go of it
        delete callback;
    }
    for (const std::vector<int>& ran : order) {
        ASSERT_EQ(size_t(kPosts), ran.size());
        for (int i = 0; i < kPosts; ++i) EXPECT_EQ(i, ran[i]);
    }
    EXPECT_EQ(pool_in_use, platform::ForegroundCallbackJobPool().UsedCount());
}

TEST_F(Jobs, RunAnswersOnlyOnTheForegroundThreadAndCallbacksWaitForQueueFour) {
    start(0x3);
    Callback callback;
    ASSERT_EQ(0u, queue().Post(&callback));
    EXPECT_EQ(2, callback.references.load());
    DWORD from_other_thread = 0;
    test_support::Thread([&] { from_other_thread = queue().Run(1000); }).join();
    EXPECT_EQ(APPFRAME_FAIL, from_other_thread);
    chain_execute_job_queue(3, 1000);
    EXPECT_EQ(0, callback.runs.load());
    EXPECT_EQ(0u, queue().Run(1000));
    EXPECT_EQ(1, callback.runs.load());
    EXPECT_EQ(1, callback.references.load());
}

TEST_F(Jobs, CallbacksStillWaitingAtShutDownAreReleasedUnrun) {
    start(0x3);
    const LONG pool_in_use = platform::ForegroundCallbackJobPool().UsedCount();
    Callback callbacks[5];
    for (Callback& callback : callbacks) ASSERT_EQ(0u, queue().Post(&callback));
    stop();
    for (Callback& callback : callbacks) {
        EXPECT_EQ(0, callback.runs.load());
        EXPECT_EQ(1, callback.references.load());
    }
    EXPECT_EQ(pool_in_use, platform::ForegroundCallbackJobPool().UsedCount());
}

}  // namespace
