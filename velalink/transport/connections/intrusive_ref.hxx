// Reference-counted objects of the transport: the object starts with its
// virtual table (the destructor deletes it) and a signed 32-bit count that is 0
// at construction. Every IntrusiveRef holding the object counts once; the
// holder whose release brings the count to 0 deletes it.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <utility>

namespace velalink {

class RefCounted {
public:
    RefCounted() = default;
    RefCounted(const RefCounted&) = delete;
    RefCounted& operator=(const RefCounted&) = delete;
    virtual ~RefCounted() = default;

    void add_ref() { InterlockedIncrement(&ref_count_); }
    void release() {
        if (InterlockedDecrement(&ref_count_) == 0) delete this;
    }
    LONG ref_count() const { return ref_count_; }

private:
    volatile LONG ref_count_ = 0;
};

template <typename T>
class IntrusiveRef {
public:
    IntrusiveRef() = default;
    explicit IntrusiveRef(T* object) : object_(object) {
        if (object_) object_->add_ref();
    }
    IntrusiveRef(const IntrusiveRef& other) : IntrusiveRef(other.object_) {}
    template <typename U>
    IntrusiveRef(const IntrusiveRef<U>& other) : IntrusiveRef(other.get()) {}
    IntrusiveRef(IntrusiveRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    ~IntrusiveRef() { reset(); }

    // The new reference is taken before the old one is dropped.
    IntrusiveRef& operator=(const IntrusiveRef& other) {
        assign(other.object_);
        return *this;
    }
    IntrusiveRef& operator=(IntrusiveRef&& other) noexcept {
        if (this != &other) {
            T* old = std::exchange(object_, std::exchange(other.object_, nullptr));
            if (old) old->release();
        }
        return *this;
    }
    void assign(T* object) {
        if (object) object->add_ref();
        T* old = std::exchange(object_, object);
        if (old) old->release();
    }
    void reset() {
        if (T* old = std::exchange(object_, nullptr)) old->release();
    }

    T* get() const { return object_; }
    T* operator->() const { return object_; }
    T& operator*() const { return *object_; }
    explicit operator bool() const { return object_ != nullptr; }

private:
    T* object_ = nullptr;
};

}  // namespace velalink
