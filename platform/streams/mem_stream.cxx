// MemStream: a stream over a block of memory, or a read-only window of that
// block over a backing stream (buffered file reading, decompressed files,
// cabinet members).
#include <algorithm>
#include <cstring>
#include <new>

#include "platform/containers/pool_allocator.hxx"
#include "appframe/memory.h"
#include "platform/streams/mem_stream_buffer_cache.hxx"
#include "platform/streams/stream_base.hxx"

namespace platform {
namespace {

constexpr DWORD kWholeStream = 0xFFFFFFFFu;
constexpr DWORD kWindowBytes = 4096;

class MemStream final : public StreamBase<MemStream> {
public:
    // High churn: memory-block streams come from the memory-stream pool.
    static void* operator new(std::size_t) { return platform::MemStreamPool().Take(); }
    static void operator delete(void* object) { platform::MemStreamPool().GiveBack(object); }

    MemStream(BYTE* buffer, DWORD valid, DWORD capacity, DWORD flags, IStream* backing, DWORD offset, DWORD size,
              bool cached)
        : buffer_(buffer), valid_(valid), capacity_(capacity), flags_(flags), backing_(backing), offset_(offset),
          size_(size), cached_(cached) {
        if (backing_) backing_->AddRef();
    }
    ~MemStream() {
        if (flags_ & MEMSTREAM_OWNS_BUFFER) {
            if (cached_)
                mem_stream_buffer_cache().give_back(buffer_);
            else
                memory_free(reinterpret_cast<void**>(&buffer_));
        }
        if (backing_) backing_->Release();
    }

    // Over a backing stream only as far as the backing stream is mappable itself.
    bool mappable() const {
        IMappableStream* mappable = backing_mappable();
        if (mappable) mappable->Release();
        return !backing_ || mappable;
    }

    HRESULT STDMETHODCALLTYPE Read(void* dst, ULONG count, ULONG* done) override {
        ULONG total = 0;
        HRESULT result = read(static_cast<BYTE*>(dst), count, total);
        if (done) *done = total;
        return result;
    }

    HRESULT STDMETHODCALLTYPE Write(const void* src, ULONG count, ULONG* done) override {
        ULONG written = 0;
        HRESULT result = E_FAIL;
        const bool writable = !backing_ && buffer_ && !(flags_ & MEMSTREAM_READ_ONLY);
        if (writable && position_ >= window_start_ && position_ - window_start_ < capacity_) {
            const DWORD at = position_ - window_start_;
            written = std::min<DWORD>(count, capacity_ - at);  // never past the end of the buffer
            std::memcpy(buffer_ + at, src, written);
            position_ += written;
            valid_ = std::max(valid_, at + written);
            result = S_OK;
        }
        if (done) *done = written;
        return result;
    }

    HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) override {
        LONGLONG at = static_cast<LONG>(move.LowPart);
        switch (origin) {
        case STREAM_SEEK_SET: break;
        case STREAM_SEEK_CUR: at += position_; break;
        case STREAM_SEEK_END: at += size_; break;
        default: return E_FAIL;
        }
        at = std::max<LONGLONG>(at, 0);
        if (at > size_) return E_FAIL;
        position_ = static_cast<DWORD>(at);
        if (position) position->QuadPart = position_;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }

    HRESULT STDMETHODCALLTYPE Stat(STATSTG* stat, DWORD flag) override {
        if (!stat) return STG_E_INVALIDPOINTER;
        if (backing_) {
            HRESULT result = backing_->Stat(stat, flag);
            if (SUCCEEDED(result)) stat->cbSize.QuadPart = size_;
            return result;
        }
        std::memset(stat, 0, sizeof *stat);
        stat->type = STGTY_LOCKBYTES;
        stat->cbSize.QuadPart = valid_;
        stat->grfMode = (flags_ & MEMSTREAM_READ_ONLY) ? STGM_READ : STGM_READWRITE;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE Clone(IStream** out) override {
        if (!out) return STG_E_INVALIDPOINTER;
        *out = nullptr;
        if (backing_) {
            IStream* copy = nullptr;
            HRESULT result = backing_->Clone(&copy);
            if (FAILED(result)) return result;
            if (!copy) return E_FAIL;
            *out = MemStream_Create(kWholeStream, 0, nullptr, 0, copy, offset_);
            copy->Release();
        } else {
            if (size_ != valid_) return E_NOTIMPL;
            // Shares the bytes read-only and keeps this stream, their owner, alive.
            *out = MemStream_Create(size_, 0, buffer_, valid_, this, 0);
        }
        return *out ? S_OK : E_OUTOFMEMORY;
    }

    HRESULT STDMETHODCALLTYPE MapView(void** view, DWORD* size) override {
        if (!view) return STG_E_INVALIDPOINTER;
        if (backing_) {
            IMappableStream* mappable = backing_mappable();
            if (!mappable) return E_NOTIMPL;
            HRESULT result = mappable->MapView(view, size);
            mappable->Release();
            if (FAILED(result)) return result;
        } else {
            *view = buffer_;
            if (size) *size = valid_;
        }
        AddRef();
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE UnmapView(void* view) override {
        if (backing_) {
            IMappableStream* mappable = backing_mappable();
            if (!mappable) return E_FAIL;
            HRESULT result = mappable->UnmapView(view);
            mappable->Release();
            if (FAILED(result)) return result;
        } else if (view != buffer_) {
            return E_FAIL;
        }
        Release();
        return S_OK;
    }

private:
    IMappableStream* backing_mappable() const {
        IMappableStream* mappable = nullptr;
        if (!backing_ || FAILED(backing_->QueryInterface(IID_IMappableStream, reinterpret_cast<void**>(&mappable))))
            return nullptr;
        return mappable;
    }

    HRESULT read_backing(DWORD at, BYTE* dst, DWORD count, DWORD& got) {
        LARGE_INTEGER where;
        where.QuadPart = static_cast<LONGLONG>(offset_) + at;
        HRESULT result = backing_->Seek(where, STREAM_SEEK_SET, nullptr);
        if (FAILED(result)) return result;
        got = 0;
        result = backing_->Read(dst, count, &got);
        got = std::min(got, count);
        return result;
    }

    // Delivers bytes up to the stream's logical end, from the window where it
    // holds them, refilling it or reading around it from the backing stream.
    HRESULT read(BYTE* dst, DWORD count, DWORD& total) {
        DWORD left = position_ < size_ ? std::min(count, size_ - position_) : 0;
        while (left) {
            if (position_ >= window_start_ && position_ - window_start_ < valid_) {
                const DWORD at = position_ - window_start_, n = std::min(valid_ - at, left);
                std::memcpy(dst, buffer_ + at, n);
                dst += n, position_ += n, total += n, left -= n;
                if (!left) break;
            }
            if (!backing_) break;
            if ((flags_ & MEMSTREAM_DIRECT_READS) || left > 2ull * capacity_) {
                DWORD got = 0;
                HRESULT result = read_backing(position_, dst, left, got);
                position_ += got, total += got;
                return FAILED(result) ? result : S_OK;
            }
            window_start_ = position_ - position_ % capacity_;
            valid_ = 0;
            HRESULT result = read_backing(window_start_, buffer_, capacity_, valid_);
            if (FAILED(result)) return result;
            if (position_ - window_start_ >= valid_) break;  // the backing stream ends before the size said
        }
        return S_OK;
    }

    BYTE* buffer_;
    DWORD window_start_ = 0;
    DWORD valid_;
    DWORD capacity_;
    DWORD flags_;
    IStream* backing_;
    DWORD offset_;
    DWORD size_;
    DWORD position_ = 0;
    bool cached_;
};
// The memory-stream pool's object size.
static_assert(sizeof(MemStream) == 48);

}  // namespace
}  // namespace platform

APPFRAME_API IStream* APPFRAME_CALL MemStream_Create(DWORD size, DWORD flags, void* buffer, DWORD length,
                                                     IStream* backing, DWORD offset) {
    using namespace platform;
    BYTE* block = static_cast<BYTE*>(buffer);
    DWORD valid = length, capacity = length;
    const bool cached = !buffer;
    if (cached) {
        if (!length) capacity = backing ? kWindowBytes : size;
        block = static_cast<BYTE*>(mem_stream_buffer_cache().take(capacity));
        if (capacity && !block) return nullptr;
        flags |= MEMSTREAM_OWNS_BUFFER;
        valid = 0;
    }
    if (backing) {
        flags |= MEMSTREAM_READ_ONLY;
        if (size == kWholeStream) {
            ULARGE_INTEGER end{};
            if (FAILED(backing->Seek(LARGE_INTEGER{}, STREAM_SEEK_END, &end))) {
                if (cached) mem_stream_buffer_cache().give_back(block);
                return nullptr;
            }
            size = end.LowPart > offset ? end.LowPart - offset : 0;
        }
    } else if (size == kWholeStream) {
        size = capacity;
    }
    return new MemStream(block, valid, capacity, flags, backing, offset, size, cached);
}
