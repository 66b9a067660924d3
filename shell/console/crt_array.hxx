// The console's growable arrays of pointers. They live on the C runtime's heap,
// like the console's text buffers, and grow 16 entries at a time.
#pragma once

#include <cstdlib>
#include <cstring>

namespace shell {

template <typename T>
class CrtArray {
public:
    CrtArray() = default;
    CrtArray(const CrtArray&) = delete;
    CrtArray& operator=(const CrtArray&) = delete;
    ~CrtArray() { std::free(items_); }

    int count() const { return count_; }
    T& operator[](int index) { return items_[index]; }
    T* begin() { return items_; }
    T* end() { return items_ + count_; }

    // The new index, or -1 when the array cannot grow.
    int append(T item) {
        if (count_ == capacity_) {
            void* grown = std::realloc(items_, sizeof(T) * static_cast<size_t>(capacity_ + kGrowStep));
            if (!grown) return -1;
            items_ = static_cast<T*>(grown);
            capacity_ += kGrowStep;
        }
        items_[count_] = item;
        return count_++;
    }
    // Removes the entry at index; the later ones close up.
    void remove_at(int index) {
        std::memmove(items_ + index, items_ + index + 1, sizeof(T) * static_cast<size_t>(count_ - index - 1));
        --count_;
    }
    int find(T item) const {
        for (int i = 0; i < count_; ++i)
            if (items_[i] == item) return i;
        return -1;
    }
    void clear() { count_ = 0; }

private:
    static constexpr int kGrowStep = 16;
    T* items_ = nullptr;
    int count_ = 0;
    int capacity_ = 0;
};

}  // namespace shell
