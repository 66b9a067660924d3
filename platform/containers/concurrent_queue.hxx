// A multi-producer, multi-consumer FIFO queue of small entries (a pointer, or the
// two-word entries of the job queues) that any number of threads may push to and
// take from at once.
//
// A ring of entries with one lock for the pushing end and one for the taking end,
// each held for one push or one take, so a push and a take never wait for each
// other. The ring doubles when full (under both locks); it never shrinks, so a
// queue keeps the room of its fullest moment and pushes cost no heap call after.
// The locks only spin: every critical section is a few instructions long.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <type_traits>

namespace platform {

template <typename T>
class ConcurrentQueue {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    ConcurrentQueue() = default;
    ~ConcurrentQueue() { delete[] ring_; }
    ConcurrentQueue(const ConcurrentQueue&) = delete;
    ConcurrentQueue& operator=(const ConcurrentQueue&) = delete;

    void push(const T& value) {
        SpinLockGuard guard(tail_lock_);
        std::uint32_t tail = tail_.load(std::memory_order_relaxed);
        if (tail - head_.load(std::memory_order_acquire) == capacity_) grow(tail);
        ring_[tail & (capacity_ - 1)] = value;
        tail_.store(tail + 1, std::memory_order_release);
    }

    // Takes the oldest entry into out; false when the queue was empty.
    bool try_take(T& out) {
        if (empty()) return false;  // spares the lock when there is plainly nothing
        SpinLockGuard guard(head_lock_);
        std::uint32_t head = head_.load(std::memory_order_relaxed);
        if (head == tail_.load(std::memory_order_acquire)) return false;
        out = ring_[head & (capacity_ - 1)];
        head_.store(head + 1, std::memory_order_release);
        return true;
    }

    bool empty() const { return head_.load(std::memory_order_acquire) == tail_.load(std::memory_order_acquire); }

    // Drops every entry present.
    void clear() {
        SpinLockGuard tail_guard(tail_lock_);
        SpinLockGuard head_guard(head_lock_);
        head_.store(tail_.load(std::memory_order_relaxed), std::memory_order_release);
    }

private:
    class SpinLock {
    public:
        void lock() {
            unsigned spins = 0;
            while (locked_.exchange(1, std::memory_order_acquire)) {
                while (locked_.load(std::memory_order_relaxed)) {
                    // The holder may have been preempted (or share this processor): let it run.
                    if (++spins < 64)
                        YieldProcessor();
                    else
                        SwitchToThread();
                }
            }
        }
        void unlock() { locked_.store(0, std::memory_order_release); }

    private:
        std::atomic<LONG> locked_{0};
    };
    class SpinLockGuard {
    public:
        explicit SpinLockGuard(SpinLock& lock) : lock_(lock) { lock_.lock(); }
        ~SpinLockGuard() { lock_.unlock(); }
        SpinLockGuard(const SpinLockGuard&) = delete;
        SpinLockGuard& operator=(const SpinLockGuard&) = delete;

    private:
        SpinLock& lock_;
    };

    // Called with the tail lock held and the ring full (or not yet made); takes the
    // head lock so that no take reads the ring while it moves.
    void grow(std::uint32_t tail) {
        SpinLockGuard guard(head_lock_);
        std::uint32_t head = head_.load(std::memory_order_relaxed);
        std::uint32_t capacity = capacity_ ? capacity_ * 2 : kFirstCapacity;
        T* ring = new T[capacity];
        // Entries keep their positions: the positions are free-running 32-bit counts.
        for (std::uint32_t i = head; i != tail; ++i) ring[i & (capacity - 1)] = ring_[i & (capacity_ - 1)];
        delete[] ring_;
        ring_ = ring;
        capacity_ = capacity;
    }

    static constexpr std::uint32_t kFirstCapacity = 16;  // a power of two, as every later capacity

    // The taking end and the pushing end on cache lines of their own.
    SpinLock head_lock_;
    std::atomic<std::uint32_t> head_{0};  // position of the oldest entry
    char pad_head_[64 - sizeof(SpinLock) - sizeof(std::uint32_t)];
    SpinLock tail_lock_;
    std::atomic<std::uint32_t> tail_{0};  // position of the next push
    char pad_tail_[64 - sizeof(SpinLock) - sizeof(std::uint32_t)];
    // Changed only under both locks, so either lock holder reads them safely.
    T* ring_ = nullptr;
    std::uint32_t capacity_ = 0;
};

}  // namespace platform
