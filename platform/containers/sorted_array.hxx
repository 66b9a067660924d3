// A GrowableArray kept in ascending order of each element's first field, the
// key: an unsigned 32-bit number, or a name compared ignoring case. Equal keys
// are refused.
#pragma once

#include "appframe/strings.h"
#include "platform/containers/growable_array.hxx"

namespace platform {

template <typename T, typename Key = DWORD>
class SortedArray : public GrowableArray<T> {
    static_assert(sizeof(Key) == 4, "keys are 32-bit numbers or name pointers");

public:
    using GrowableArray<T>::GrowableArray;
    SortedArray& operator=(const SortedArray& source) {
        GrowableArray<T>::operator=(source);
        return *this;
    }

    static const Key& key_of(const T& element) { return *reinterpret_cast<const Key*>(&element); }

    // Lower-bound search; place receives the element with the key or the place it would go.
    bool Find(const Key* key, T** place = nullptr) const {
        DWORD low = 0, high = static_cast<DWORD>(this->count);
        while (low < high) {
            const DWORD middle = low + (high - low) / 2;
            if (sorts_after(*key, key_of(this->data[middle])))
                low = middle + 1;
            else
                high = middle;
        }
        if (place) *place = this->data + low;
        return low < static_cast<DWORD>(this->count) && equal(*key, key_of(this->data[low]));
    }

    // 1 with the element's index, or 0 (nothing changes) when the key is present.
    // The value is stored directly behind the key.
    template <typename V>
    int Add(const Key& key, const V& value, int* index = nullptr) {
        static_assert(sizeof(Key) + sizeof(V) <= sizeof(T) && alignof(V) <= sizeof(Key), "value behind the key");
        int at = 0;
        if (this->count > 0) {
            T* place = nullptr;
            if (Find(&key, &place)) return 0;
            at = static_cast<int>(place - this->data);
        }
        T* element = this->InsertAt(at);
        if (!element) return 0;
        std::memcpy(static_cast<void*>(element), &key, sizeof(Key));
        std::memcpy(reinterpret_cast<char*>(element) + sizeof(Key), &value, sizeof(V));
        if (index) *index = at;
        return 1;
    }

private:
    static bool sorts_after(DWORD a, DWORD b) { return a > b; }
    static bool equal(DWORD a, DWORD b) { return a == b; }
    static bool sorts_after(const char* a, const char* b) { return string_compare_ignore_case(a, b) > 0; }
    static bool equal(const char* a, const char* b) { return string_compare_ignore_case(a, b) == 0; }
};

}  // namespace platform
