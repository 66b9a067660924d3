#include "platform/files/window_backing.hxx"

#include <new>

#include "platform/streams/stream_base.hxx"

namespace platform {
namespace {

class WindowBacking final : public StreamBase<WindowBacking> {
public:
    explicit WindowBacking(IStream* file) : file_(file) {}
    ~WindowBacking() { file_->Release(); }

    bool mappable() const {
        IMappableStream* map = file_mappable();
        if (map) map->Release();
        return map != nullptr;
    }

    HRESULT STDMETHODCALLTYPE Read(void* dst, ULONG count, ULONG* done) override {
        ULONG got = 0;
        HRESULT result = file_->Read(dst, count, &got);
        position_ += got;
        if (done) *done = got;
        return result;
    }

    HRESULT STDMETHODCALLTYPE Write(const void* src, ULONG count, ULONG* done) override {
        ULONG put = 0;
        HRESULT result = file_->Write(src, count, &put);
        position_ += put;
        if (done) *done = put;
        return result;
    }

    // Only this object moves the file, so a seek to where it already is needs no call.
    HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) override {
        const bool stays = known_ && ((origin == STREAM_SEEK_SET && ULONGLONG(move.QuadPart) == position_) ||
                                      (origin == STREAM_SEEK_CUR && move.QuadPart == 0));
        if (!stays) {
            ULARGE_INTEGER at{};
            HRESULT result = file_->Seek(move, origin, &at);
            known_ = SUCCEEDED(result);
            if (!known_) return result;
            position_ = at.QuadPart;
        }
        if (position) position->QuadPart = position_;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER size) override { return file_->SetSize(size); }
    HRESULT STDMETHODCALLTYPE Stat(STATSTG* stat, DWORD flag) override { return file_->Stat(stat, flag); }

    HRESULT STDMETHODCALLTYPE Clone(IStream** out) override {
        if (!out) return STG_E_INVALIDPOINTER;
        *out = nullptr;
        IStream* copy = nullptr;
        HRESULT result = file_->Clone(&copy);
        if (FAILED(result) || !copy) return FAILED(result) ? result : E_FAIL;
        *out = window_backing_create(copy);
        if (*out) return S_OK;
        copy->Release();
        return E_OUTOFMEMORY;
    }

    HRESULT STDMETHODCALLTYPE MapView(void** view, DWORD* size) override {
        IMappableStream* map = file_mappable();
        if (!map) return E_NOTIMPL;
        HRESULT result = map->MapView(view, size);
        map->Release();
        return result;
    }

    HRESULT STDMETHODCALLTYPE UnmapView(void* view) override {
        IMappableStream* map = file_mappable();
        if (!map) return E_NOTIMPL;
        HRESULT result = map->UnmapView(view);
        map->Release();
        return result;
    }

private:
    IMappableStream* file_mappable() const {
        IMappableStream* map = nullptr;
        if (FAILED(file_->QueryInterface(IID_IMappableStream, reinterpret_cast<void**>(&map)))) return nullptr;
        return map;
    }

    IStream* file_;
    ULONGLONG position_ = 0;
    bool known_ = false;
};

}  // namespace

IStream* window_backing_create(IStream* file) { return new (std::nothrow) WindowBacking(file); }

}  // namespace platform
