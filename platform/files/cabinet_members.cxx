// Members of cabinets extracted on demand into memory streams. The cabinet
// library is shown a cabinet that holds the wanted member alone: a one-member
// index in memory, behind which every offset is the cabinet file's own, so that
// the library decompresses the member's own folder and nothing else. The
// extraction state is global, so extractions run one at a time under the
// cabinet list lock.
#include <cstring>

#include "appframe/files.h"
#include "appframe/memory.h"
#include "appframe/streams.h"
#include "platform/files/cabinet_library.hxx"
#include "platform/files/cabinets.hxx"
#include "platform/files/file_system.hxx"

namespace platform {
namespace {

struct Extraction {
    IStream* cabinet = nullptr;    // the cabinet file, open while extracting
    BYTE index[kMemberIndexMax] = {};
    DWORD index_length = 0;
    DWORD size = 0;                // of the whole cabinet
    DWORD wanted_size = 0;
    IStream* target = nullptr;     // one reference held while extracting
    bool make_target = false;      // a new memory stream on the member's notification
    DWORD written = 0;
    bool done = false;             // the member's bytes were all written
    DWORD opens = 0;
    DWORD reads = 0;               // bytes the library read of the cabinet
};

Extraction g_extraction;
HFDI g_context = nullptr;
// The library keeps the address of the context's error record and writes it on
// every failed copy, so the record lives as long as the context.
ERF g_context_error{};
DWORD g_extractions = 0, g_last_reads = 0;

IStream* stream_of(INT_PTR handle) { return reinterpret_cast<IStream*>(handle); }

// Every handle the library opens is the one-member index over the cabinet file,
// as long as the cabinet's header says the cabinet is.
INT_PTR DIAMONDAPI stream_open(char*, int, int) {
    Extraction& x = g_extraction;
    if (!x.cabinet) return -1;
    IStream* view = MemStream_Create(x.size, MEMSTREAM_DIRECT_READS, x.index, x.index_length, x.cabinet, 0);
    if (!view) return -1;
    ++x.opens;
    return reinterpret_cast<INT_PTR>(view);
}

UINT DIAMONDAPI stream_read(INT_PTR handle, void* buffer, UINT count) {
    ULONG done = 0;
    if (FAILED(stream_of(handle)->Read(buffer, count, &done))) return static_cast<UINT>(-1);
    if (stream_of(handle) != g_extraction.target) g_extraction.reads += done;
    return done;
}

UINT DIAMONDAPI stream_write(INT_PTR handle, void* buffer, UINT count) {
    ULONG done = 0;
    if (FAILED(stream_of(handle)->Write(buffer, count, &done))) return static_cast<UINT>(-1);
    if (stream_of(handle) == g_extraction.target) g_extraction.written += done;
    return done;
}

LONG DIAMONDAPI stream_seek(INT_PTR handle, LONG distance, int origin) {
    LARGE_INTEGER move;
    move.QuadPart = distance;
    ULARGE_INTEGER at{};
    return SUCCEEDED(stream_of(handle)->Seek(move, origin, &at)) ? static_cast<LONG>(at.LowPart) : -1;
}

int DIAMONDAPI stream_close(INT_PTR handle) {
    stream_of(handle)->Release();
    return 0;
}

// A writable stream of the member's size. The size comes from the cabinet, so
// its buffer comes from the pool that may fail, and goes with the stream.
IStream* member_stream(DWORD size) {
    if (size == 0) return MemStream_Create(0, 0, nullptr, 0, nullptr, 0);
    void* buffer = nullptr;
    if (memory_alloc(MEMORY_POOL_MAY_FAIL, size, &buffer, 0) != 0 || !buffer) return nullptr;
    IStream* stream = MemStream_Create(size, MEMSTREAM_OWNS_BUFFER, buffer, size, nullptr, 0);
    if (!stream) memory_free(&buffer);
    return stream;
}

INT_PTR DIAMONDAPI member_notify(FDINOTIFICATIONTYPE code, PFDINOTIFICATION info) {
    Extraction& x = g_extraction;
    switch (code) {
    case fdintCOPY_FILE:
        // The only file of the cabinet shown; once, and of the size indexed.
        if (x.written || x.done || static_cast<DWORD>(info->cb) != x.wanted_size) return 0;
        if (x.make_target && !x.target) x.target = member_stream(x.wanted_size);
        if (!x.target) return -1;
        x.target->AddRef();  // the library's handle; the extraction keeps its own reference
        return reinterpret_cast<INT_PTR>(x.target);
    case fdintCLOSE_FILE_INFO: {
        IStream* stream = stream_of(info->hf);
        if (stream == x.target) {
            LARGE_INTEGER start{};
            x.done = x.written == x.wanted_size && SUCCEEDED(stream->Seek(start, STREAM_SEEK_SET, nullptr));
        }
        stream->Release();
        return x.done ? TRUE : FALSE;
    }
    default:
        return 0;
    }
}

// Shows the library the member at the entry as a cabinet of its own, with the
// cabinet file open behind it. The library reads little at a time, each read
// where it needs it, so the file is read without a window of its own.
bool prepare(Extraction& x, const CabinetNode& node, DWORD entry) {
    x.size = cabinet_total_size(node);
    x.index_length = cabinet_member_index(node, entry, x.size, x.index);
    if (x.index_length == 0) return false;
    if (file_open(&x.cabinet, node.file, kCabinetFileType, FILEMODE_READ_UNBUFFERED) != 0) return false;
    // A member cannot be larger than the data the file holds for its folder can give.
    DWORD file_size = 0;
    const CabinetEntry member = cabinet_entry_at(node, entry);
    return file_size_get(x.cabinet, &file_size) == 0 &&
           ULONGLONG{member.folder_offset} + member.size <= cabinet_folder_capacity(node, member.folder, file_size);
}

// Extracts the member at the path into the target (or into a new memory
// stream when target is null); the stream that received it, or null.
IStream* extract(const char* path, IStream* target) {
    char inner[MAX_PATH];
    std::shared_ptr<CabinetNode> node = cabinet_lookup(path, inner);
    if (!node || node->file_count == 0) return nullptr;
    CriticalSectionLock hold(cabinet_list_lock());
    DWORD attributes = 0;
    const DWORD at = cabinet_member_find(*node, inner, &attributes);
    const CabinetLibrary* library = cabinet_library();
    if (at == kNoEntry || attributes != kMemberAttributes || !g_context || !library) return nullptr;
    Extraction& x = g_extraction;
    x = Extraction{};
    x.wanted_size = cabinet_entry_at(*node, at).size;
    x.target = target;
    x.make_target = target == nullptr;
    if (target) target->AddRef();
    if (prepare(x, *node, at)) {
        char name[] = "X", folder[] = "";
        ++g_extractions;
        library->FDICopy(g_context, name, folder, 0, member_notify, nullptr, nullptr);
        g_last_reads = x.reads;
    }
    // The result of the copy does not count: the member's bytes do.
    IStream* result = x.done ? x.target : nullptr;
    if (!x.done && x.target) x.target->Release();
    if (x.done && target) target->Release();
    if (x.cabinet) x.cabinet->Release();
    x = Extraction{};
    return result;
}

}  // namespace

bool cabinet_member_context_create() {
    CriticalSectionLock hold(cabinet_list_lock());
    const CabinetLibrary* library = cabinet_library();
    if (g_context) return true;
    if (!library) return false;
    g_context_error = ERF{};
    g_context = library->FDICreate(cabinet_memory_alloc, cabinet_memory_free, stream_open, stream_read,
                                   stream_write, stream_close, stream_seek, cpu80386, &g_context_error);
    return g_context != nullptr;
}

void cabinet_member_context_destroy() {
    CriticalSectionLock hold(cabinet_list_lock());
    if (g_context) cabinet_library()->FDIDestroy(g_context);
    g_context = nullptr;
}

DWORD cabinet_extraction_count() {
    CriticalSectionLock hold(cabinet_list_lock());
    return g_extractions;
}

DWORD cabinet_last_extraction_reads() {
    CriticalSectionLock hold(cabinet_list_lock());
    return g_last_reads;
}

IStream* cabinet_file_open(const char* path, DWORD access) {
    if (access != GENERIC_READ) return nullptr;
    return extract(path, nullptr);
}

bool cabinet_file_copy(const char* path, IStream* target) { return target && extract(path, target) != nullptr; }

DWORD cabinet_file_attributes(const char* path) {
    char inner[MAX_PATH];
    std::shared_ptr<CabinetNode> node = cabinet_lookup(path, inner);
    // A file that is no usable cabinet is not there, not even as a folder.
    if (!node || node->file_count == 0) return INVALID_FILE_ATTRIBUTES;
    if (inner[0] == '\0') return kCabinetFolderAttributes;
    CriticalSectionLock hold(cabinet_list_lock());
    DWORD attributes = INVALID_FILE_ATTRIBUTES;
    cabinet_member_find(*node, inner, &attributes);
    return attributes;
}

}  // namespace platform
