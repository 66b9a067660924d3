// The library's array of elements that move as raw bytes (plain records,
// pointers, numbers). Storage comes from the global array allocation operator,
// that is from the memory manager, which ends the process rather than fail.
#pragma once

#include <windows.h>

#include <cstring>
#include <new>

#include "appframe/memory.h"

namespace platform {

template <typename T>
class GrowableArray {
public:
    static constexpr int kMaxCount = static_cast<int>(2147483647u / sizeof(T));
    static constexpr WORD kOwnsStorage = 1;
    static constexpr WORD kGrowByDoubling = 4;

    GrowableArray() : count(0), capacity(0), grow_step(5), flags(kGrowByDoubling), data(nullptr) {}
    // Capacities become multiples of the step.
    explicit GrowableArray(SHORT step) : count(0), capacity(0), grow_step(step), flags(0), data(nullptr) {}
    ~GrowableArray() { FreeStorage(); }
    GrowableArray(const GrowableArray&) = delete;

    GrowableArray& operator=(const GrowableArray& source) {
        if (this == &source) return *this;
        grow_step = source.grow_step;
        FreeStorage();
        if (source.count > 0) {
            Reserve(source.count, false);
            for (int i = 0; i < source.count; ++i) new (&data[i]) T(source.data[i]);
            count = source.count;
        }
        return *this;
    }

    // 1 on success, 0 (nothing changes) when n is negative or above kMaxCount.
    int Reserve(int n, bool exact) {
        if (n < 0 || n > kMaxCount) return 0;
        const int c = n == 0 ? 0 : exact ? n : grown_capacity(n);
        if (c == capacity) return 1;
        T* block = c > 0 ? static_cast<T*>(::operator new[](static_cast<size_t>(c) * sizeof(T))) : nullptr;
        const int kept = n < count ? n : count;
        if (kept > 0 && block) std::memcpy(static_cast<void*>(block), data, static_cast<size_t>(kept) * sizeof(T));
        count = kept;
        ::operator delete[](data);
        flags |= kOwnsStorage;
        data = block;
        capacity = c;
        return 1;
    }

    // Never shrinks the block; new elements are default-initialised.
    int SetSize(int n) {
        if (n < 0) n = 0;
        if (n > kMaxCount) n = kMaxCount;
        if (capacity < n) Reserve(n, false);
        for (int i = count; i < n; ++i) new (&data[i]) T;
        count = n;
        return n;
    }

    void Append(const T& element) {
        const T copy(element);  // the element may live in this array's block, which growing frees
        if (T* slot = AppendNew()) new (slot) T(copy);
    }

    // The new last element, not initialised; null only when the array is at kMaxCount.
    T* AppendNew() {
        if (!grow_for_one()) return nullptr;
        return &data[count++];
    }

    // Index 0..count; the new element is default-initialised; null only at kMaxCount.
    T* InsertAt(int index) {
        if (!grow_for_one()) return nullptr;
        memory_copy(&data[index + 1], &data[index], static_cast<DWORD>(count - index) * sizeof(T));
        ++count;
        return new (&data[index]) T;
    }

    // Index 0..count-1.
    void RemoveAt(int index) {
        memory_copy(&data[index], &data[index + 1], static_cast<DWORD>(count - index - 1) * sizeof(T));
        --count;
    }

    void FreeStorage() {
        if (!(flags & kOwnsStorage) || !capacity) return;
        ::operator delete[](data);
        if (count > 0) count = 0;
        capacity = 0;
        data = nullptr;
        flags &= ~kOwnsStorage;
    }

    T& operator[](int index) { return data[index]; }
    const T& operator[](int index) const { return data[index]; }

    int count;
    int capacity;
    SHORT grow_step;  // 0 or less becomes 5 at the next growth
    WORD flags;
    T* data;

private:
    int grown_capacity(int n) {
        if (grow_step <= 0) grow_step = 5;
        long long c = grow_step;
        if (flags & kGrowByDoubling) {
            while (c < n) c *= 2;
        } else {
            c = grow_step * ((n + static_cast<long long>(grow_step) - 1) / grow_step);
        }
        // Doubling or rounding may pass the largest count; n itself never does.
        return c > kMaxCount ? kMaxCount : static_cast<int>(c);
    }

    bool grow_for_one() {
        if (count >= kMaxCount) return false;
        if (capacity < count + 1) Reserve(count + 1, false);
        return true;
    }
};

static_assert(sizeof(GrowableArray<int>) == 16, "GrowableArray layout");

}  // namespace platform
