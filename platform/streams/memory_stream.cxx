// MemoryStream: a growable in-memory stream that shows its buffer through IMemoryStream.
#include <algorithm>
#include <cstring>
#include <new>

#include "appframe/memory.h"
#include "platform/streams/com_module.hxx"
#include "platform/streams/stream_base.hxx"

namespace platform {
namespace {

constexpr DWORD kMinimumCapacity = 4096;
constexpr DWORD kCopyChunk = 65536;

class MemoryStream final : public IMemoryStream {
public:
    MemoryStream() { com_module_lock(); }
    ~MemoryStream() {
        memory_free(reinterpret_cast<void**>(&buffer_));
        if (lock_ready_) DeleteCriticalSection(&lock_);
        com_module_unlock();
    }
    bool init() { return lock_ready_ = InitializeCriticalSectionAndSpinCount(&lock_, 100) != 0; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!is_stream_iid(iid) && !IsEqualIID(iid, IID_IMemoryStream)) return E_NOINTERFACE;
        AddRef();
        *out = static_cast<IMemoryStream*>(this);
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&refs_); }
    ULONG STDMETHODCALLTYPE Release() override {
        LONG left = InterlockedDecrement(&refs_);
        if (left > 0) return left;
        delete this;
        return 0;
    }

    HRESULT STDMETHODCALLTYPE Read(void* dst, ULONG count, ULONG* done) override {
        if (done) *done = 0;
        if (!dst) return E_INVALIDARG;
        const DWORD n = position_ < length_ ? std::min(count, length_ - position_) : 0;
        if (n) std::memcpy(dst, buffer_ + position_, n);
        position_ += n;
        if (done) *done = n;
        return n == count ? S_OK : S_FALSE;
    }

    HRESULT STDMETHODCALLTYPE Write(const void* src, ULONG count, ULONG* done) override {
        if (done) *done = 0;
        if (!src) return E_INVALIDARG;
        if (count > 0xFFFFFFFFu - position_) return E_FAIL;  // the end would wrap around
        if (!count) return S_OK;
        const DWORD end = position_ + count;
        if (!grow(end)) return E_FAIL;
        zero_gap(position_);
        std::memcpy(buffer_ + position_, src, count);
        position_ = end;
        length_ = std::max(length_, end);
        if (done) *done = count;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) override {
        if (position) position->QuadPart = 0;
        ULONGLONG at = static_cast<ULONGLONG>(move.QuadPart);  // wraps exactly where the true result leaves 0..2^32-1
        switch (origin) {
        case STREAM_SEEK_SET: break;
        case STREAM_SEEK_CUR: at += position_; break;
        case STREAM_SEEK_END: at += length_; break;
        default: return STG_E_INVALIDFUNCTION;
        }
        if (at > 0xFFFFFFFFu || !grow(static_cast<DWORD>(at))) return E_FAIL;
        position_ = static_cast<DWORD>(at);
        if (position) position->QuadPart = position_;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER size) override {
        if (size.HighPart || !grow(size.LowPart)) return E_FAIL;
        zero_gap(size.LowPart);
        length_ = size.LowPart;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE CopyTo(IStream* target, ULARGE_INTEGER count, ULARGE_INTEGER* read_total,
                                     ULARGE_INTEGER* written_total) override {
        if (read_total) read_total->QuadPart = 0;
        if (written_total) written_total->QuadPart = 0;
        if (!target) return E_INVALIDARG;
        if (target == static_cast<IStream*>(this)) return S_OK;
        void* chunk = nullptr;
        if (memory_alloc(MEMORY_POOL_MAY_FAIL, kCopyChunk, &chunk, 0) != 0) return E_OUTOFMEMORY;
        ULONGLONG left = count.QuadPart;
        HRESULT result = S_OK;
        while (left) {
            const ULONG want = static_cast<ULONG>(std::min<ULONGLONG>(left, kCopyChunk));
            ULONG got = 0, put = 0;
            result = Read(chunk, want, &got);
            if (FAILED(result)) break;
            if (got) {
                HRESULT written = target->Write(chunk, got, &put);
                if (read_total) read_total->QuadPart += got;
                if (written_total) written_total->QuadPart += put;
                if (FAILED(written)) result = written;
                else if (put < got) result = E_FAIL;
                if (FAILED(result)) break;
            }
            left -= got;
            if (got < want) break;  // the data ended: the read's S_FALSE is the result
        }
        memory_free(&chunk);
        return result;
    }

    HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Revert() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Clone(IStream**) override { return E_NOTIMPL; }

    HRESULT STDMETHODCALLTYPE Stat(STATSTG* stat, DWORD) override {
        if (!stat) return E_INVALIDARG;
        std::memset(stat, 0, sizeof *stat);
        stat->type = STGTY_STREAM;
        stat->cbSize.QuadPart = length_;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetBuffer(BYTE** buffer, DWORD* length) override {
        if (buffer) *buffer = nullptr;
        if (length) *length = 0;
        if (!buffer || !length) return E_INVALIDARG;
        *buffer = buffer_;
        *length = length_;
        return S_OK;
    }

private:
    // Capacity for n bytes: doubling, at least 4096, or exactly n when doubling is not enough.
    bool grow(DWORD n) {
        if (capacity_ >= n) return true;
        ULONGLONG capacity = 2ull * capacity_;
        if (capacity < n || capacity > 0xFFFFFFFFu) capacity = n <= kMinimumCapacity ? kMinimumCapacity : n;
        void* block = buffer_;
        if (memory_realloc(MEMORY_POOL_MAY_FAIL, static_cast<DWORD>(capacity), &block) != 0) return false;
        buffer_ = static_cast<BYTE*>(block);
        capacity_ = static_cast<DWORD>(capacity);
        return true;
    }

    // Bytes between the old end and a later one read as zeros, never as old heap contents.
    void zero_gap(DWORD end) {
        if (end > length_) std::memset(buffer_ + length_, 0, end - length_);
    }

    volatile LONG refs_ = 0;
    CRITICAL_SECTION lock_;  // kept with the object; its operations do not take it
    bool lock_ready_ = false;
    BYTE* buffer_ = nullptr;
    DWORD capacity_ = 0;
    DWORD length_ = 0;
    DWORD position_ = 0;
};

}  // namespace
}  // namespace platform

APPFRAME_API HRESULT APPFRAME_CALL MemoryStream_Create(IMemoryStream** out) {
    if (!out) return E_POINTER;  // before the object exists, which would otherwise be left behind
    *out = nullptr;
    auto* stream = new (std::nothrow) platform::MemoryStream;
    if (!stream) return E_FAIL;
    if (!stream->init()) {
        delete stream;
        return E_FAIL;
    }
    return stream->QueryInterface(IID_IMemoryStream, reinterpret_cast<void**>(out));
}
