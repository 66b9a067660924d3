// What the file and memory-block streams share: interface lookup, atomic
// reference counting and the operations they answer alike.
#pragma once

#include "appframe/streams.h"

namespace platform {

// IUnknown, ISequentialStream or IStream.
bool is_stream_iid(REFIID iid);

// Copies up to count bytes from source to target through a 4096-byte buffer.
HRESULT stream_copy_to(IStream* source, IStream* target, ULARGE_INTEGER count, ULARGE_INTEGER* read_total,
                       ULARGE_INTEGER* written_total);

// Derived answers mappable() and is destroyed with its own operator delete, which
// is where the object goes back to its pool.
template <typename Derived>
class StreamBase : public IMappableStream {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!is_stream_iid(iid) &&
            !(IsEqualIID(iid, IID_IMappableStream) && static_cast<Derived*>(this)->mappable()))
            return E_NOINTERFACE;
        AddRef();
        *out = static_cast<IMappableStream*>(this);
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&refs_); }
    ULONG STDMETHODCALLTYPE Release() override {
        LONG left = InterlockedDecrement(&refs_);
        if (left > 0) return left;
        delete static_cast<Derived*>(this);
        return 0;
    }
    HRESULT STDMETHODCALLTYPE CopyTo(IStream* target, ULARGE_INTEGER count, ULARGE_INTEGER* read_total,
                                     ULARGE_INTEGER* written_total) override {
        return stream_copy_to(this, target, count, read_total, written_total);
    }
    HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Revert() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }

protected:
    StreamBase() = default;
    ~StreamBase() = default;

private:
    volatile LONG refs_ = 1;
};

}  // namespace platform
