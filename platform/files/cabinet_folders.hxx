// The folder cache of the cabinet file system.
#pragma once

#include <windows.h>
#include <objidl.h>

#include <memory>
#include <vector>

#include "appframe/memory.h"
#include "platform/files/cabinets.hxx"

namespace platform {

// The decompressed bytes of shared folders read lately, so that a member of a
// folder that holds many costs about its own bytes however the members are
// read. At most kFolderCacheBytes are held (counted in whole chunks); the least
// recently used go first, all of them when memory runs out, and any idle for
// kFolderCacheIdleMilliseconds go at the ageing of the caches. The caller holds
// the extraction lock.
constexpr DWORD kFolderCacheBytes = 32u << 20;
// How far the bytes decompressed for the cache in a folder may run ahead of
// what extracting each member read alone would have decompressed: a first
// read keeps this much past its member, so that reading in order pays off.
constexpr DWORD kFolderSlackBytes = 1u << 20;
constexpr DWORD kFolderCacheIdleMilliseconds = 30000;
constexpr DWORD kChunkBytes = 64u << 10;

// [begin, end) of a folder's uncompressed bytes, in chunks.
class FolderSpan {
public:
    FolderSpan(const CabinetNode& node, WORD folder, DWORD begin, DWORD end)
        : serial(node.serial), folder(folder), begin(begin), end(end) {}
    ~FolderSpan() {
        for (void* chunk : chunks) memory_free(&chunk);
    }
    FolderSpan(const FolderSpan&) = delete;
    FolderSpan& operator=(const FolderSpan&) = delete;

    // Bytes held, counted in whole chunks.
    DWORD held() const { return (end - begin + kChunkBytes - 1) / kChunkBytes * kChunkBytes; }
    const BYTE* at(DWORD offset) const { return chunks[(offset - begin) / kChunkBytes] + (offset - begin) % kChunkBytes; }

    const DWORD serial;
    const WORD folder;
    const DWORD begin, end;
    DWORD seen = 0;  // bytes of the folder passed so far, from offset 0
    bool short_of_memory = false;  // a chunk could not be had
    DWORD last_use = 0;  // milliseconds of the application clock
    DWORD turn = 0;      // of the read that used it last
    std::vector<BYTE*> chunks;
};

// The span that holds [offset, offset + size) of the node's folder, or null.
const FolderSpan* folder_cache_find(const CabinetNode& node, WORD folder, DWORD offset, DWORD size);
// A span for [begin, end) of the node's folder to be filled, room made for it;
// null when it could not be.
std::unique_ptr<FolderSpan> folder_span_make(const CabinetNode& node, WORD folder, DWORD begin, DWORD end);
// Takes the next bytes of the folder from offset 0 on, keeping those inside
// the span; false when memory for them ran out.
bool folder_span_take(FolderSpan& span, const void* bytes, DWORD count);
// Whether the span received every byte up to its end.
bool folder_span_complete(const FolderSpan& span);
// Writes [offset, offset + size) of the folder from the span into the stream.
bool folder_span_copy(const FolderSpan& span, DWORD offset, DWORD size, IStream* stream);
// Adds a filled span (those of the same folder it covers go).
const FolderSpan* folder_cache_add(std::unique_ptr<FolderSpan> span);
void folder_cache_age(DWORD now);
// Numbers the reads through the cache: the turn of a new read.
DWORD folder_cache_turn();
// The bytes the node's folder may keep without taking room from another
// folder read since the given turn: reads that take turns keep their folders
// side by side rather than drive each other out.
DWORD folder_cache_room(const CabinetNode& node, WORD folder, DWORD since);
// Drops every span of the node of that serial (its file was written since).
void folder_cache_forget(DWORD serial);
void folder_cache_clear();
// Bytes the cache holds, and its spans, for tests and benchmarks.
DWORD folder_cache_bytes();
DWORD folder_cache_spans();

}  // namespace platform
