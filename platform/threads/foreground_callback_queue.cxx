// Work that any thread hands to the main thread: each posted callback becomes a
// pooled job on queue 4 of the foreground scheduler.
#include "platform/threads/foreground_callback_queue.hxx"

#include <atomic>
#include <new>

#include "appframe/jobs.h"
#include "platform/containers/pool_allocator.hxx"

namespace platform {
namespace {

std::atomic<LONG> g_enabled{0};

class ForegroundCallbackJob final : public JobTemplate {
public:
    explicit ForegroundCallbackJob(IForegroundCallback* callback) : callback_(callback) {
        if (callback_) callback_->AddRef();
    }

    DWORD Execute() override {
        if (callback_ && g_enabled.load()) callback_->Run();
        return 0;
    }

    void* Destroy(unsigned flags) override {
        if (callback_) callback_->Release();
        callback_ = nullptr;
        this->~ForegroundCallbackJob();  // cancels the job when queued or running
        if (flags & 1) ForegroundCallbackJobPool().GiveBack(this);
        return this;
    }

private:
    IForegroundCallback* callback_;
};
static_assert(sizeof(ForegroundCallbackJob) == 28, "the size of the pool's objects");

class ForegroundCallbackQueue final : public IForegroundCallbackQueue {
public:
    DWORD Post(IForegroundCallback* callback) override {
        if (!g_enabled.load() || !callback) return APPFRAME_FAIL;
        auto* job = new (ForegroundCallbackJobPool().Take()) ForegroundCallbackJob(callback);
        // Our reference keeps the job alive until Add returns, however fast it runs.
        job->AddRef();
        const DWORD result = job->Add();
        job->Release();
        return result;
    }

    DWORD Run(int microseconds) override {
        if (!chain_is_foreground_thread()) return APPFRAME_FAIL;
        return chain_execute_job_queue(JOB_DEFAULT_QUEUE, microseconds);
    }
};

ForegroundCallbackQueue g_queue;

}  // namespace

void foreground_callback_queue_enable(bool enabled) { g_enabled.store(enabled ? 1 : 0); }

}  // namespace platform

APPFRAME_API IForegroundCallbackQueue* APPFRAME_CALL GetForegroundCallbackQueue(void) { return &platform::g_queue; }
