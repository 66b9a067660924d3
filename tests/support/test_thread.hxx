// A thread for tests on the system's own thread functions, in the shape of
// std::thread: under Wine, joining a winpthreads thread that has just ended
// now and then faults inside the wait.
#pragma once

#include <windows.h>

#include <functional>
#include <utility>

namespace test_support {

class Thread {
public:
    Thread() = default;
    template <typename F>
    explicit Thread(F&& body) {
        auto* work = new std::function<void()>(std::forward<F>(body));
        handle_ = CreateThread(nullptr, 0, run, work, 0, nullptr);
        if (!handle_) delete work;
    }
    Thread(Thread&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    Thread& operator=(Thread&& other) noexcept {
        if (this != &other) {
            detach();
            handle_ = std::exchange(other.handle_, nullptr);
        }
        return *this;
    }
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;
    ~Thread() { detach(); }

    bool joinable() const { return handle_ != nullptr; }
    void join() {
        if (!handle_) return;
        WaitForSingleObject(handle_, INFINITE);
        detach();
    }
    // The thread runs on by itself; its work is freed when it ends.
    void detach() {
        if (handle_) CloseHandle(handle_);
        handle_ = nullptr;
    }

private:
    static DWORD WINAPI run(void* context) {
        auto* work = static_cast<std::function<void()>*>(context);
        (*work)();
        delete work;
        return 0;
    }
    HANDLE handle_ = nullptr;
};

}  // namespace test_support
