// FileStream: an IStream over a Windows file handle.
#include <cstring>
#include <new>

#include "platform/containers/pool_allocator.hxx"
#include "platform/streams/stream_base.hxx"

namespace platform {
namespace {

enum : BYTE { kAccessRead = 0, kAccessWrite = 1, kAccessReadWrite = 2 };  // as STGM_READ, _WRITE, _READWRITE

class FileStream final : public StreamBase<FileStream> {
public:
    // High churn: file streams come from the file-stream pool.
    static void* operator new(std::size_t) { return platform::FileStreamPool().Take(); }
    static void operator delete(void* object) { platform::FileStreamPool().GiveBack(object); }

    FileStream(HANDLE file, BYTE access, LPCSTR name) : file_(file), access_(access) {
        lstrcpynA(path_, name ? name : "", sizeof path_);
    }
    ~FileStream() { CloseHandle(file_); }

    bool mappable() const { return true; }

    HRESULT STDMETHODCALLTYPE Read(void* dst, ULONG count, ULONG* done) override {
        DWORD n = 0;
        BOOL ok = ReadFile(file_, dst, count, &n, nullptr);
        if (done) *done = n;
        return ok ? S_OK : E_FAIL;
    }

    HRESULT STDMETHODCALLTYPE Write(const void* src, ULONG count, ULONG* done) override {
        DWORD n = 0;
        BOOL ok = WriteFile(file_, src, count, &n, nullptr);
        if (done) *done = n;
        return ok ? S_OK : E_FAIL;
    }

    // Positions are 32-bit: only the low half of the move counts.
    HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) override {
        DWORD at = SetFilePointer(file_, static_cast<LONG>(move.LowPart), nullptr, origin);
        if (at == INVALID_SET_FILE_POINTER) return E_FAIL;
        if (position) position->QuadPart = at;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER size) override {
        if (size.HighPart) return E_FAIL;  // cutting to the low half would lose the file's data
        LARGE_INTEGER here{}, end{};
        end.QuadPart = size.LowPart;
        if (!SetFilePointerEx(file_, LARGE_INTEGER{}, &here, FILE_CURRENT)) return E_FAIL;
        BOOL ok = SetFilePointerEx(file_, end, nullptr, FILE_BEGIN) && SetEndOfFile(file_);
        ok = SetFilePointerEx(file_, here, nullptr, FILE_BEGIN) && ok;
        return ok ? S_OK : E_FAIL;
    }

    HRESULT STDMETHODCALLTYPE Stat(STATSTG* stat, DWORD flag) override {
        if (!stat) return STG_E_INVALIDPOINTER;
        std::memset(stat, 0, sizeof *stat);
        stat->type = STGTY_STREAM;
        SetLastError(NO_ERROR);
        DWORD high = 0, low = GetFileSize(file_, &high);
        if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) return E_FAIL;
        stat->cbSize.LowPart = low;
        stat->cbSize.HighPart = high;
        if (!GetFileTime(file_, &stat->ctime, &stat->atime, &stat->mtime)) return E_FAIL;
        stat->grfMode = access_;
        if (flag & STATFLAG_NONAME) return S_OK;
        int chars = MultiByteToWideChar(CP_ACP, 0, path_, -1, nullptr, 0);
        stat->pwcsName = static_cast<LPOLESTR>(CoTaskMemAlloc(chars * sizeof(WCHAR)));
        if (!stat->pwcsName) return E_OUTOFMEMORY;
        MultiByteToWideChar(CP_ACP, 0, path_, -1, stat->pwcsName, chars);
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE Clone(IStream** out) override {
        if (!out) return STG_E_INVALIDPOINTER;
        *out = nullptr;
        DWORD access = 0, share = 0;
        switch (access_) {
        case kAccessRead: access = GENERIC_READ, share = FILE_SHARE_READ; break;
        case kAccessWrite: access = GENERIC_WRITE, share = FILE_SHARE_WRITE; break;
        case kAccessReadWrite:
            access = GENERIC_READ | GENERIC_WRITE, share = FILE_SHARE_READ | FILE_SHARE_WRITE;
            break;
        default: return STG_E_UNKNOWN;
        }
        *out = FileStream_CreateFile(path_, access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        return *out ? S_OK : E_FAIL;
    }

    HRESULT STDMETHODCALLTYPE MapView(void** view, DWORD* size) override {
        if (!view) return STG_E_INVALIDPOINTER;
        *view = nullptr;
        if (access_ == kAccessWrite) return E_FAIL;
        const bool writable = access_ == kAccessReadWrite;
        HANDLE mapping = CreateFileMappingA(file_, nullptr, writable ? PAGE_READWRITE : PAGE_READONLY, 0, 0, nullptr);
        if (!mapping) return E_FAIL;
        // The view keeps the mapping alive.
        void* bytes = MapViewOfFile(mapping, writable ? FILE_MAP_WRITE : FILE_MAP_READ, 0, 0, 0);
        CloseHandle(mapping);
        if (!bytes) return E_FAIL;
        if (size) *size = GetFileSize(file_, nullptr);
        *view = bytes;
        AddRef();
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE UnmapView(void* view) override {
        if (!UnmapViewOfFile(view)) return E_FAIL;
        Release();
        return S_OK;
    }

private:
    HANDLE file_;
    BYTE access_;
    char path_[260];
};
// The file-stream pool's object size.
static_assert(sizeof(FileStream) == 276);

BYTE access_of(DWORD desired) {
    if ((desired & GENERIC_READ) && (desired & GENERIC_WRITE)) return kAccessReadWrite;
    return (desired & GENERIC_WRITE) ? kAccessWrite : kAccessRead;
}

}  // namespace
}  // namespace platform

APPFRAME_API IStream* APPFRAME_CALL FileStream_CreateFile(LPCSTR name, DWORD desired_access, DWORD share_mode,
                                                          LPSECURITY_ATTRIBUTES security, DWORD disposition,
                                                          DWORD flags_and_attributes, HANDLE template_file) {
    HANDLE file =
        CreateFileA(name, desired_access, share_mode, security, disposition, flags_and_attributes, template_file);
    if (file == INVALID_HANDLE_VALUE) return nullptr;
    return new platform::FileStream(file, platform::access_of(desired_access), name);
}
