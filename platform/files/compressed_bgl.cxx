// Compressed scenery files: a scenery header whose flag asks for expansion,
// followed by data that the utility module's decompress_method_2 expands. They
// are opened as if they had been stored expanded.
#include <cstring>

#include "appframe/memory.h"
#include "appframe/streams.h"
#include "modules/utility.h"
#include "platform/files/file_system.hxx"

namespace platform {
namespace {

constexpr DWORD kProbeBytes = 188;
constexpr DWORD kPlainSceneryMagic = 0x19920201;
constexpr DWORD kFlagsOffset = 125;
constexpr BYTE kCompressedFlag = 0x80;
constexpr DWORD kLongHeaderMarkOffset = 118;
constexpr DWORD kLongHeaderMark = 0x87654321;
constexpr DWORD kLongHeader = 168, kShortHeader = 128;
constexpr DWORD kCompressedMagic = 0xABCDEF01;
constexpr DWORD kDataAfterHeader = 20;  // magic, expanded length and 12 unused bytes

DWORD le32(const BYTE* at) {
    DWORD value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

bool seek(IStream* stream, DWORD offset, DWORD origin, DWORD* position = nullptr) {
    LARGE_INTEGER move{};
    move.LowPart = offset;
    ULARGE_INTEGER at{};
    if (FAILED(stream->Seek(move, origin, &at))) return false;
    if (position) *position = at.LowPart;
    return true;
}

bool read_exactly(IStream* stream, void* buffer, DWORD count) {
    ULONG got = 0;
    return stream->Read(buffer, count, &got) == S_OK && got == count;
}

// The expanded file: the stored header, then the data expanded to exactly its
// declared length. Null when the stream is no compressed scenery file.
IStream* expand(IStream* stream) {
    BYTE probe[kProbeBytes];
    if (!seek(stream, 0, STREAM_SEEK_SET) || !read_exactly(stream, probe, kProbeBytes)) return nullptr;
    if (le32(probe) == kPlainSceneryMagic || !(probe[kFlagsOffset] & kCompressedFlag)) return nullptr;
    const DWORD header = le32(probe + kLongHeaderMarkOffset) == kLongHeaderMark ? kLongHeader : kShortHeader;
    if (le32(probe + header) != kCompressedMagic) return nullptr;
    const DWORD expanded = le32(probe + header + 4);

    // The declared lengths decide the buffers: the data must lie inside the file
    // and the header plus the expanded length must fit in a stream.
    DWORD file_size = 0;
    if (!seek(stream, 0, STREAM_SEEK_END, &file_size) || file_size == 0xFFFFFFFFu) return nullptr;
    if (file_size < header + kDataAfterHeader || expanded >= 0xFFFFFFFFu - header) return nullptr;
    const DWORD packed = file_size - header - kDataAfterHeader;

    void* source = nullptr;
    if (packed && memory_alloc(MEMORY_POOL_MAY_FAIL, packed, &source, 0) != 0) return nullptr;
    bool read = seek(stream, header + kDataAfterHeader, STREAM_SEEK_SET) && read_exactly(stream, source, packed);
    void* target = nullptr;
    bool made = read && memory_alloc(MEMORY_POOL_MAY_FAIL, header + expanded, &target, 0) == 0;
    if (made) {
        std::memcpy(target, probe, header);
        int produced = decompress_method_2(source, packed, static_cast<BYTE*>(target) + header, expanded);
        made = produced >= 0 && static_cast<DWORD>(produced) == expanded;
    }
    if (source) memory_free(&source);
    // Read-only: clones share these bytes, and writes would never reach the file.
    IStream* result =
        made ? MemStream_Create(0xFFFFFFFFu, MEMSTREAM_OWNS_BUFFER | MEMSTREAM_READ_ONLY, target, header + expanded,
                                nullptr, 0)
             : nullptr;
    if (!result && target) memory_free(&target);
    return result;
}

}  // namespace

IStream* open_compressed_bgl(IStream* stream) {
    DWORD position = 0;
    if (!stream || !seek(stream, 0, STREAM_SEEK_CUR, &position)) return nullptr;
    IStream* expanded = expand(stream);
    // Back where it was: an appending stream must go on writing at the end.
    if (!expanded) seek(stream, position, STREAM_SEEK_SET);
    return expanded;
}

}  // namespace platform
