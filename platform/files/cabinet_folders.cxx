// The folder cache: decompressed bytes of the shared folders read lately, kept
// in chunks from the pool that may fail, bounded in all and by idle time.
#include <algorithm>
#include <cstring>
#include <list>

#include "appframe/memory.h"
#include "platform/files/cabinet_folders.hxx"
#include "platform/files/file_system.hxx"

namespace platform {

namespace {

std::list<std::unique_ptr<FolderSpan>> g_spans;  // most recently used first
DWORD g_held = 0;
DWORD g_turn = 0;

void drop(std::list<std::unique_ptr<FolderSpan>>::iterator it) {
    g_held -= (*it)->held();
    g_spans.erase(it);
}

// Drops the least recently used spans until bytes more fit; false when they never can.
bool make_room(DWORD bytes) {
    if (bytes > kFolderCacheBytes) return false;
    while (!g_spans.empty() && g_held + bytes > kFolderCacheBytes) drop(std::prev(g_spans.end()));
    return true;
}

BYTE* new_chunk() {
    for (;;) {
        void* chunk = nullptr;
        if (memory_alloc(MEMORY_POOL_MAY_FAIL, kChunkBytes, &chunk, 0) == 0 && chunk) return static_cast<BYTE*>(chunk);
        if (g_spans.empty()) return nullptr;
        drop(std::prev(g_spans.end()));  // memory is short: what is cached goes first
    }
}

}  // namespace

const FolderSpan* folder_cache_find(const CabinetNode& node, WORD folder, DWORD offset, DWORD size) {
    for (auto it = g_spans.begin(); it != g_spans.end(); ++it) {
        const FolderSpan& span = **it;
        if (span.serial != node.serial || span.folder != folder || offset < span.begin || offset > span.end ||
            size > span.end - offset)
            continue;
        (*it)->last_use = file_clock_now();
        (*it)->turn = g_turn;
        g_spans.splice(g_spans.begin(), g_spans, it);
        return g_spans.front().get();
    }
    return nullptr;
}

std::unique_ptr<FolderSpan> folder_span_make(const CabinetNode& node, WORD folder, DWORD begin, DWORD end) {
    if (begin >= end) return nullptr;
    auto span = std::make_unique<FolderSpan>(node, folder, begin, end);
    if (!make_room(span->held())) return nullptr;
    span->chunks.reserve(span->held() / kChunkBytes);
    return span;
}

bool folder_span_take(FolderSpan& span, const void* bytes, DWORD count) {
    const BYTE* from = static_cast<const BYTE*>(bytes);
    const DWORD first = span.seen;
    span.seen += count;
    // The part of [first, first + count) inside the span.
    DWORD at = std::max(first, span.begin);
    const DWORD stop = std::min(span.seen, span.end);
    while (at < stop) {
        const DWORD inside = at - span.begin;
        if (inside / kChunkBytes == span.chunks.size()) {
            BYTE* chunk = new_chunk();
            if (!chunk) {
                span.short_of_memory = true;
                return false;
            }
            span.chunks.push_back(chunk);
        }
        const DWORD room = kChunkBytes - inside % kChunkBytes;
        const DWORD n = std::min(room, stop - at);
        std::memcpy(span.chunks[inside / kChunkBytes] + inside % kChunkBytes, from + (at - first), n);
        at += n;
    }
    return true;
}

bool folder_span_complete(const FolderSpan& span) { return span.seen >= span.end; }

bool folder_span_copy(const FolderSpan& span, DWORD offset, DWORD size, IStream* stream) {
    while (size > 0) {
        const DWORD n = std::min(size, kChunkBytes - (offset - span.begin) % kChunkBytes);
        ULONG done = 0;
        if (FAILED(stream->Write(span.at(offset), n, &done)) || done != n) return false;
        offset += n;
        size -= n;
    }
    return true;
}

const FolderSpan* folder_cache_add(std::unique_ptr<FolderSpan> span) {
    for (auto it = g_spans.begin(); it != g_spans.end();) {
        const FolderSpan& old = **it;
        const bool covered = old.serial == span->serial && old.folder == span->folder && old.begin >= span->begin &&
                             old.end <= span->end;
        if (covered) {
            auto gone = it++;
            drop(gone);
        } else {
            ++it;
        }
    }
    make_room(span->held());
    span->last_use = file_clock_now();
    span->turn = g_turn;
    g_held += span->held();
    g_spans.push_front(std::move(span));
    return g_spans.front().get();
}

void folder_cache_age(DWORD now) {
    for (auto it = g_spans.begin(); it != g_spans.end();) {
        auto next = std::next(it);
        if (now - (*it)->last_use > kFolderCacheIdleMilliseconds) drop(it);
        it = next;
    }
}

DWORD folder_cache_turn() { return ++g_turn; }

DWORD folder_cache_room(const CabinetNode& node, WORD folder, DWORD since) {
    DWORD taken = 0;
    for (const auto& span : g_spans)
        if ((span->serial != node.serial || span->folder != folder) && span->turn - since - 1 < g_turn - since)
            taken += span->held();
    return taken < kFolderCacheBytes ? kFolderCacheBytes - taken : 0;
}

void folder_cache_forget(DWORD serial) {
    for (auto it = g_spans.begin(); it != g_spans.end();) {
        auto next = std::next(it);
        if ((*it)->serial == serial) drop(it);
        it = next;
    }
}

void folder_cache_clear() {
    g_spans.clear();
    g_held = 0;
}

DWORD folder_cache_bytes() { return g_held; }
DWORD folder_cache_spans() { return static_cast<DWORD>(g_spans.size()); }

}  // namespace platform
