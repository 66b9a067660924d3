// Opening files as streams, and reading, writing and positioning them.
#include "appframe/files.h"
#include "appframe/streams.h"
#include "platform/files/cabinet_hooks.hxx"
#include "platform/files/file_system.hxx"
#include "platform/files/paths.hxx"
#include "platform/files/window_backing.hxx"

namespace platform {
namespace {

constexpr DWORD kWindowBytes = 4096;
constexpr DWORD kMessageCloseNull = 62752, kMessageOpen = 62753, kMessageSeek = 62754, kMessageRead = 62755;

bool is_read_mode(FILEMODE mode) {
    return mode == FILEMODE_READ || mode == FILEMODE_READ_RANDOM || mode == FILEMODE_READ_SEQUENTIAL ||
           mode == FILEMODE_READ_UNBUFFERED;
}
bool is_buffered(FILEMODE mode) { return mode >= FILEMODE_READ && mode <= FILEMODE_READ_SEQUENTIAL; }

// The disk file in the given mode, or null (also for a mode that does not exist).
IStream* open_by_mode(const char* path, FILEMODE mode) {
    DWORD access = GENERIC_READ, share = FILE_SHARE_READ, disposition = OPEN_EXISTING,
          flags = FILE_ATTRIBUTE_NORMAL;
    switch (mode) {
    case FILEMODE_READ: case FILEMODE_READ_UNBUFFERED: break;
    case FILEMODE_READ_RANDOM: flags |= FILE_FLAG_RANDOM_ACCESS; break;
    case FILEMODE_READ_SEQUENTIAL: flags |= FILE_FLAG_SEQUENTIAL_SCAN; break;
    case FILEMODE_READ_WRITE: access = GENERIC_READ | GENERIC_WRITE, share = 0; break;
    case FILEMODE_WRITE: access = GENERIC_WRITE, share = 0; break;
    case FILEMODE_APPEND: access = GENERIC_WRITE, share = 0, disposition = OPEN_ALWAYS; break;
    default: return nullptr;
    }
    IStream* stream = FileStream_CreateFile(path, access, share, nullptr, disposition, flags, nullptr);
    if (stream && mode == FILEMODE_APPEND) {
        LARGE_INTEGER none{};
        if (FAILED(stream->Seek(none, STREAM_SEEK_END, nullptr))) stream->Release(), stream = nullptr;
    }
    return stream;
}

// The stream behind a window that keeps small reads from each reaching the system.
IStream* buffered(IStream* file) {
    IStream* backing = window_backing_create(file);
    if (!backing) return file;
    IStream* window = MemStream_Create(0xFFFFFFFFu, 0, nullptr, kWindowBytes, backing, 0);
    if (!window) return backing;
    backing->Release();  // the window holds the reference it needs
    return window;
}

HRESULT seek(IStream* stream, LONGLONG offset, DWORD origin, ULARGE_INTEGER* position) {
    LARGE_INTEGER move;
    move.QuadPart = offset;
    return stream->Seek(move, origin, position);
}

}  // namespace
}  // namespace platform

using namespace platform;

APPFRAME_API DWORD APPFRAME_CALL file_open(IStream** out, const char* name, FILETYPE type, FILEMODE mode) {
    char path[MAX_PATH];
    if (!out || file_path_qualify(path, MAX_PATH, name, type) != 0) return APPFRAME_FAIL;
    *out = nullptr;
    const bool scenery = type == kSceneryFileType;
    // Unbuffered reading gives the stored form, so it never takes a cached (expanded) stream.
    if (scenery && is_buffered(mode) && stream_cache_find(path, out)) return 0;

    IStream* stream = open_by_mode(path, mode);
    bool from_cabinet = false;
    if (!stream && is_read_mode(mode) && type != kCabinetFileType) {
        stream = cabinets().file_open(path, GENERIC_READ);
        from_cabinet = stream != nullptr;
    }
    if (!stream) return APPFRAME_FAIL;

    const bool cacheable = scenery && mode != FILEMODE_READ_UNBUFFERED;
    if (cacheable) {
        if (IStream* expanded = open_compressed_bgl(stream)) {
            stream->Release();
            stream_cache_add(path, expanded);
            *out = expanded;
            return 0;
        }
    }
    if (from_cabinet) {
        if (cacheable) stream_cache_add(path, stream);
    } else if (is_buffered(mode)) {
        stream = buffered(stream);
    }
    *out = stream;
    return 0;
}

APPFRAME_API void APPFRAME_CALL file_open_abort(IStream** out, const char* name, FILETYPE type, FILEMODE mode) {
    if (file_open(out, name, type, mode) != 0) fatal_file_error(kMessageOpen, name);
}

APPFRAME_API DWORD APPFRAME_CALL file_create(IStream** out, const char* name, FILETYPE type) {
    char path[MAX_PATH];
    if (!out || file_path_qualify(path, MAX_PATH, name, type) != 0) return APPFRAME_FAIL;
    *out = FileStream_CreateFile(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    return *out ? 0 : APPFRAME_FAIL;
}

APPFRAME_API DWORD APPFRAME_CALL file_close(IStream* stream) {
    if (!stream) return APPFRAME_FAIL;
    stream->Release();
    return 0;
}

APPFRAME_API void APPFRAME_CALL file_close_abort(IStream* stream) {
    if (file_close(stream) != 0) fatal_file_error(kMessageCloseNull, nullptr);
}

APPFRAME_API DWORD APPFRAME_CALL file_read(IStream* stream, void* buffer, DWORD count, DWORD* done) {
    if (!stream) return APPFRAME_FAIL;
    return static_cast<DWORD>(stream->Read(buffer, count, done));
}

APPFRAME_API void APPFRAME_CALL file_read_abort(IStream* stream, void* buffer, DWORD count, DWORD* done) {
    if (file_read(stream, buffer, count, done) != 0) fatal_file_error(kMessageRead, nullptr);
}

APPFRAME_API DWORD APPFRAME_CALL file_write(IStream* stream, const void* buffer, DWORD count, DWORD* done) {
    if (!stream) return APPFRAME_FAIL;
    return static_cast<DWORD>(stream->Write(buffer, count, done));
}

APPFRAME_API DWORD APPFRAME_CALL file_position_get(IStream* stream, DWORD* position) {
    if (!stream || !position) return APPFRAME_FAIL;
    ULARGE_INTEGER at{};
    HRESULT result = seek(stream, 0, STREAM_SEEK_CUR, &at);
    if (SUCCEEDED(result)) *position = at.LowPart;
    return static_cast<DWORD>(result);
}

APPFRAME_API DWORD APPFRAME_CALL file_position_set(IStream* stream, DWORD offset, FILEPOSITION origin) {
    if (!stream) return APPFRAME_FAIL;
    return static_cast<DWORD>(seek(stream, offset, static_cast<DWORD>(origin), nullptr));
}

APPFRAME_API void APPFRAME_CALL file_position_set_abort(IStream* stream, DWORD offset, FILEPOSITION origin) {
    if (file_position_set(stream, offset, origin) != 0) fatal_file_error(kMessageSeek, nullptr);
}

APPFRAME_API DWORD APPFRAME_CALL file_size_get(IStream* stream, DWORD* size) {
    if (!stream || !size) return APPFRAME_FAIL;
    ULARGE_INTEGER here{}, end{};
    HRESULT result = seek(stream, 0, STREAM_SEEK_CUR, &here);
    if (SUCCEEDED(result)) result = seek(stream, 0, STREAM_SEEK_END, &end);
    if (FAILED(result)) return static_cast<DWORD>(result);
    *size = end.LowPart;
    return static_cast<DWORD>(seek(stream, static_cast<LONGLONG>(here.QuadPart), STREAM_SEEK_SET, nullptr));
}

APPFRAME_API DWORD APPFRAME_CALL file_size_set(IStream* stream, DWORD size) {
    if (!stream) return APPFRAME_FAIL;
    ULARGE_INTEGER bytes;
    bytes.QuadPart = size;
    return static_cast<DWORD>(stream->SetSize(bytes));
}

APPFRAME_API DWORD APPFRAME_CALL file_get_time(IStream* stream, FILETIME* creation, FILETIME* last_access,
                                               FILETIME* last_write) {
    STATSTG stat;
    if (!stream || FAILED(stream->Stat(&stat, STATFLAG_NONAME))) return APPFRAME_FAIL;
    if (creation) *creation = stat.ctime;
    if (last_access) *last_access = stat.atime;
    if (last_write) *last_write = stat.mtime;
    return 0;
}
