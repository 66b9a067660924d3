// A backing stream for tests: forwards to a real stream and records every read
// as (position, count), can refuse IMappableStream and can fail its reads.
#pragma once

#include <utility>
#include <vector>

#include "appframe/streams.h"

class RecordingStream final : public IStream {
public:
    // Takes over the caller's reference on inner.
    RecordingStream(IStream* inner, bool mappable) : inner_(inner), mappable_(mappable) {}

    std::vector<std::pair<DWORD, DWORD>> reads;
    HRESULT fail_reads = S_OK;  // a failure code makes every read fail with it
    LONG refs() { AddRef(); return static_cast<LONG>(Release()); }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (IsEqualIID(iid, IID_IMappableStream)) {
            if (!mappable_) return *out = nullptr, E_NOINTERFACE;
            return inner_->QueryInterface(iid, out);
        }
        if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IStream) && !IsEqualIID(iid, IID_ISequentialStream))
            return *out = nullptr, E_NOINTERFACE;
        AddRef();
        *out = this;
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override {
        if (--refs_) return refs_;
        inner_->Release();
        delete this;
        return 0;
    }
    HRESULT STDMETHODCALLTYPE Read(void* dst, ULONG count, ULONG* done) override {
        ULARGE_INTEGER at{};
        inner_->Seek(LARGE_INTEGER{}, STREAM_SEEK_CUR, &at);
        reads.emplace_back(at.LowPart, count);
        if (FAILED(fail_reads)) return fail_reads;
        return inner_->Read(dst, count, done);
    }
    HRESULT STDMETHODCALLTYPE Write(const void* src, ULONG count, ULONG* done) override {
        return inner_->Write(src, count, done);
    }
    HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) override {
        return inner_->Seek(move, origin, position);
    }
    HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER size) override { return inner_->SetSize(size); }
    HRESULT STDMETHODCALLTYPE CopyTo(IStream* target, ULARGE_INTEGER count, ULARGE_INTEGER* read,
                                     ULARGE_INTEGER* written) override {
        return inner_->CopyTo(target, count, read, written);
    }
    HRESULT STDMETHODCALLTYPE Commit(DWORD flags) override { return inner_->Commit(flags); }
    HRESULT STDMETHODCALLTYPE Revert() override { return inner_->Revert(); }
    HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Stat(STATSTG* stat, DWORD flag) override { return inner_->Stat(stat, flag); }
    HRESULT STDMETHODCALLTYPE Clone(IStream** out) override { return inner_->Clone(out); }

private:
    IStream* inner_;
    bool mappable_;
    ULONG refs_ = 1;
};
