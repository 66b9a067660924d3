// Members of cabinets extracted on demand into memory streams. The cabinet
// library is shown a cabinet that holds one file alone: a one-file index in
// memory, behind which every offset is the cabinet file's own. For a member
// alone in its folder that file is the member, so the library decompresses
// the member's own folder and nothing else. For a folder that many members
// share, it is the folder's uncompressed bytes up to some end, which the
// folder cache keeps, so that the members read after it cost their own bytes
// (otherwise every member would cost the decompression from the start of the
// folder up to it, and reading them all would be quadratic). The extraction
// state is global, so extractions run one at a time under the extraction lock;
// the cabinet list lock is only held to find the member, so that lookups,
// attributes and searches of other threads do not wait for a decompression.
#include <algorithm>
#include <cstring>

#include "appframe/files.h"
#include "appframe/memory.h"
#include "appframe/streams.h"
#include "platform/files/cabinet_folders.hxx"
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
    DWORD wanted_size = 0;         // of the one file shown
    IStream* target = nullptr;     // one reference held while extracting
    bool make_target = false;      // a new memory stream on the member's notification
    FolderSpan* span = nullptr;    // or the folder's bytes go here
    DWORD written = 0;
    bool done = false;             // the file's bytes were all written
    DWORD opens = 0;
    DWORD reads = 0;               // bytes the library read of the cabinet
};

Extraction g_extraction;
HFDI g_context = nullptr;
// The library keeps the address of the context's error record and writes it on
// every failed copy, so the record lives as long as the context.
ERF g_context_error{};
DWORD g_extractions = 0, g_last_reads = 0;
ULONGLONG g_decompressed = 0;
bool g_use_folder_cache = true;

// The library's handle of the folder span being filled (no stream).
char g_span_mark;
const INT_PTR kSpanHandle = reinterpret_cast<INT_PTR>(&g_span_mark);

IStream* stream_of(INT_PTR handle) { return reinterpret_cast<IStream*>(handle); }

// Every handle the library opens is the one-file index over the cabinet file,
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
    if (handle == kSpanHandle) return static_cast<UINT>(-1);
    ULONG done = 0;
    if (FAILED(stream_of(handle)->Read(buffer, count, &done))) return static_cast<UINT>(-1);
    if (stream_of(handle) != g_extraction.target) g_extraction.reads += done;
    return done;
}

UINT DIAMONDAPI stream_write(INT_PTR handle, void* buffer, UINT count) {
    Extraction& x = g_extraction;
    if (handle == kSpanHandle) {
        if (!x.span || !folder_span_take(*x.span, buffer, count)) return static_cast<UINT>(-1);
        x.written += count;
        return count;
    }
    ULONG done = 0;
    if (FAILED(stream_of(handle)->Write(buffer, count, &done))) return static_cast<UINT>(-1);
    if (stream_of(handle) == x.target) x.written += done;
    return done;
}

LONG DIAMONDAPI stream_seek(INT_PTR handle, LONG distance, int origin) {
    if (handle == kSpanHandle) return -1;
    LARGE_INTEGER move;
    move.QuadPart = distance;
    ULARGE_INTEGER at{};
    return SUCCEEDED(stream_of(handle)->Seek(move, origin, &at)) ? static_cast<LONG>(at.LowPart) : -1;
}

int DIAMONDAPI stream_close(INT_PTR handle) {
    if (handle != kSpanHandle) stream_of(handle)->Release();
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
        if (x.span) return kSpanHandle;
        if (x.make_target && !x.target) x.target = member_stream(x.wanted_size);
        if (!x.target) return -1;
        x.target->AddRef();  // the library's handle; the extraction keeps its own reference
        return reinterpret_cast<INT_PTR>(x.target);
    case fdintCLOSE_FILE_INFO: {
        if (info->hf == kSpanHandle) {
            x.done = x.written == x.wanted_size && folder_span_complete(*x.span);
            return x.done ? TRUE : FALSE;
        }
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

// Opens the cabinet file behind the index prepared, and checks that the folder's
// data in it can give the first end bytes of the folder.
bool open_cabinet(Extraction& x, const CabinetNode& node, WORD folder, ULONGLONG end) {
    if (x.index_length == 0) return false;
    if (file_open(&x.cabinet, node.file, kCabinetFileType, FILEMODE_READ_UNBUFFERED) != 0) return false;
    // Nothing can be larger than the data the file holds for its folder can give.
    DWORD file_size = 0;
    return file_size_get(x.cabinet, &file_size) == 0 && end <= cabinet_folder_capacity(node, folder, file_size);
}

// Runs the library over the one-file cabinet prepared in x; true when the file's bytes all arrived.
bool run(Extraction& x) {
    char name[] = "X", folder[] = "";
    ++g_extractions;
    cabinet_library()->FDICopy(g_context, name, folder, 0, member_notify, nullptr, nullptr);
    g_last_reads = x.reads;
    // The result of the copy does not count: the file's bytes do.
    return x.done;
}

void finish(Extraction& x) {
    if (x.cabinet) x.cabinet->Release();
    x = Extraction{};
}

// Extracts the member alone into the target (or into a new memory stream when
// target is null); the stream that received it, or null.
IStream* extract_member(const CabinetNode& node, DWORD entry, IStream* target) {
    Extraction& x = g_extraction;
    x = Extraction{};
    const CabinetEntry member = cabinet_entry_at(node, entry);
    x.wanted_size = member.size;
    x.target = target;
    x.make_target = target == nullptr;
    if (target) target->AddRef();
    x.size = cabinet_total_size(node);
    x.index_length = cabinet_member_index(node, entry, x.size, x.index);
    const bool done = open_cabinet(x, node, member.folder, ULONGLONG{member.folder_offset} + member.size) && run(x);
    if (done) g_decompressed += ULONGLONG{member.folder_offset} + member.size;  // the folder up to the member's end
    IStream* result = done ? x.target : nullptr;
    if (!done && x.target) x.target->Release();
    if (done && target) target->Release();
    finish(x);
    return result;
}

// Decompresses the folder up to the span's end into the span.
bool fill(const CabinetNode& node, FolderSpan& span, WORD folder, DWORD end) {
    Extraction& x = g_extraction;
    x = Extraction{};
    x.wanted_size = end;
    x.span = &span;
    x.size = cabinet_total_size(node);
    x.index_length = cabinet_folder_index(node, folder, end, x.size, x.index);
    const bool done = open_cabinet(x, node, folder, end) && run(x);
    g_decompressed += x.written;
    finish(x);
    return done;
}

// The part of a shared folder to decompress and keep for a member the cache
// could not answer, in at most room bytes. The library decompresses from the
// folder's start up to the span's end whatever is kept, so the end is the
// cost: at least the member's, past it only as far as the folder's reads so
// far have saved against extracting each member alone (use.alone, which counts
// this read), plus kFolderSlackBytes. So no order of reads, over any number of
// folders and whatever the cache had to give up, decompresses more than
// extracting each member alone would, but that slack once per folder. Of a
// folder larger than the room, the last room bytes up to the end are kept, with
// the member in them; when the reads go back, the end is the member's.
void span_for(CabinetFolderUse& use, DWORD offset, DWORD end, DWORD room, DWORD& span_begin, DWORD& span_end) {
    const ULONGLONG allowed = use.alone + kFolderSlackBytes;
    const ULONGLONG reach = allowed > use.spent ? std::max<ULONGLONG>(end, allowed - use.spent) : end;
    const bool backward = use.misses > 0 && offset < use.last_miss && use.end > room;
    span_end = backward ? end : static_cast<DWORD>(std::min<ULONGLONG>({reach, use.end, ULONGLONG{offset} + room}));
    span_end = std::max(span_end, end);
    span_begin = span_end > room ? span_end - room : 0;
    use.spent += span_end;
    ++use.misses;
    use.last_miss = offset;
}

// A member of a folder that others share, through the folder cache; null when
// the cache cannot hold it (then the member is extracted alone).
IStream* extract_shared(CabinetNode& node, DWORD entry, IStream* target, bool& tried) {
    const CabinetEntry member = cabinet_entry_at(node, entry);
    if (member.size > kFolderCacheBytes / 2) return nullptr;
    CabinetFolderUse& use = node.folder_uses[member.folder];
    const DWORD since = use.last_turn;
    use.last_turn = folder_cache_turn();
    use.alone += ULONGLONG{member.folder_offset} + member.size;
    const FolderSpan* span = folder_cache_find(node, member.folder, member.folder_offset, member.size);
    if (!span) {
        const DWORD alone = member.folder_offset + member.size;
        // The caller then extracts the member alone, which costs what the read was counted to save.
        auto read_alone = [&]() -> IStream* {
            use.spent += alone;
            return nullptr;
        };
        // Folders read since this one's last read keep their room.
        const DWORD room = folder_cache_room(node, member.folder, since);
        if (member.size > room) return read_alone();
        DWORD begin = 0, end = 0;
        span_for(use, member.folder_offset, alone, room, begin, end);
        std::unique_ptr<FolderSpan> made = folder_span_make(node, member.folder, begin, end);
        if (!made) return read_alone();
        if (!fill(node, *made, member.folder, end)) {
            // Damaged data (perhaps past the member) fails every time; memory may be there later.
            if (!made->short_of_memory) use.unkept = true;
            return read_alone();
        }
        span = folder_cache_add(std::move(made));
    }
    tried = true;
    IStream* stream = target ? target : member_stream(member.size);
    if (!stream) return nullptr;
    if (!folder_span_copy(*span, member.folder_offset, member.size, stream) ||
        (!target && FAILED(stream->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr)))) {
        if (!target) stream->Release();
        return nullptr;
    }
    return stream;
}

// Extracts the member at the path into the target (or into a new memory
// stream when target is null); the stream that received it, or null.
IStream* extract(const char* path, IStream* target) {
    char inner[MAX_PATH];
    std::shared_ptr<CabinetNode> node = cabinet_lookup(path, inner);
    if (!node || node->file_count == 0) return nullptr;
    DWORD attributes = 0, at = kNoEntry;
    {
        CriticalSectionLock hold(cabinet_list_lock());
        at = cabinet_member_find(*node, inner, &attributes);
    }
    if (at == kNoEntry || attributes != kMemberAttributes) return nullptr;
    // The node's index never changes; its folder uses are the extraction lock's.
    CriticalSectionLock hold(cabinet_extraction_lock());
    if (!g_context || !cabinet_library()) return nullptr;
    const CabinetEntry member = cabinet_entry_at(*node, at);
    const CabinetFolderUse& use = node->folder_uses[member.folder];
    if (g_use_folder_cache && use.members > 1 && !use.unkept && member.size > 0) {
        bool tried = false;  // the member's bytes were in the cache, and writing them failed
        IStream* stream = extract_shared(*node, at, target, tried);
        if (stream || tried) return stream;
    }
    return extract_member(*node, at, target);
}

}  // namespace

CriticalSection& cabinet_extraction_lock() {
    static CriticalSection lock;
    return lock;
}

bool cabinet_member_context_create() {
    CriticalSectionLock hold(cabinet_extraction_lock());
    const CabinetLibrary* library = cabinet_library();
    if (g_context) return true;
    if (!library) return false;
    g_context_error = ERF{};
    g_context = library->FDICreate(cabinet_memory_alloc, cabinet_memory_free, stream_open, stream_read,
                                   stream_write, stream_close, stream_seek, cpu80386, &g_context_error);
    return g_context != nullptr;
}

void cabinet_member_context_destroy() {
    CriticalSectionLock hold(cabinet_extraction_lock());
    if (g_context) cabinet_library()->FDIDestroy(g_context);
    g_context = nullptr;
}

DWORD cabinet_extraction_count() {
    CriticalSectionLock hold(cabinet_extraction_lock());
    return g_extractions;
}

DWORD cabinet_last_extraction_reads() {
    CriticalSectionLock hold(cabinet_extraction_lock());
    return g_last_reads;
}

ULONGLONG cabinet_decompressed_bytes() {
    CriticalSectionLock hold(cabinet_extraction_lock());
    return g_decompressed;
}

void cabinet_folder_cache_use(bool use) {
    CriticalSectionLock hold(cabinet_extraction_lock());
    g_use_folder_cache = use;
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
