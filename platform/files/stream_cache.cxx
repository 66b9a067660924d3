// The stream cache: decompressed and cabinet-held scenery streams, most recently
// used first, handed out again as clones so that reopening them is cheap.
#include <windows.h>

#include <new>

#include "appframe/clock.h"
#include "platform/files/file_system.hxx"
#include "platform/threads/critical_section.hxx"

namespace platform {
namespace {

constexpr DWORD kIdleMilliseconds = 300000;
constexpr DWORD kNodesKept = 5;

struct StreamCacheNode {
    StreamCacheNode* next;
    DWORD hits;
    DWORD last_use;
    IStream* stream;
    char path[MAX_PATH];
};

CriticalSection& cache_lock() {
    static CriticalSection lock;
    return lock;
}
StreamCacheNode* g_first = nullptr;

// The key of a path: qualified without a type, as every cached path is.
bool cache_key(const char* path, char* key) {
    return path && *path && file_path_qualify(key, MAX_PATH, path, 0) == 0;
}

void drop(StreamCacheNode** link) {
    StreamCacheNode* node = *link;
    *link = node->next;
    node->stream->Release();
    delete node;
}

// Caller holds the lock.
void age_locked(DWORD now) {
    DWORD place = 0;
    for (StreamCacheNode** link = &g_first; *link;) {
        StreamCacheNode* node = *link;
        const bool candidate = ++place > kNodesKept || now - node->last_use > kIdleMilliseconds;
        // The cache's own reference is the only one when the release after an AddRef reports 1.
        if (candidate && (node->stream->AddRef(), node->stream->Release() == 1)) {
            drop(link);
            continue;
        }
        link = &node->next;
    }
}

}  // namespace

DWORD file_clock_now() { return application_elapsed_milliseconds_u32_get(); }

bool stream_cache_find(const char* path, IStream** out) {
    char key[MAX_PATH];
    if (!cache_key(path, key)) return false;
    CriticalSectionLock guard(cache_lock());
    for (StreamCacheNode** link = &g_first; *link; link = &(*link)->next) {
        StreamCacheNode* node = *link;
        if (lstrcmpiA(node->path, key) != 0) continue;
        ++node->hits;
        node->last_use = file_clock_now();
        *link = node->next;
        node->next = g_first;
        g_first = node;
        if (!out) return true;
        *out = nullptr;
        return SUCCEEDED(node->stream->Clone(out)) && *out;
    }
    return false;
}

void stream_cache_add(const char* path, IStream* stream) {
    char key[MAX_PATH];
    if (!stream || !cache_key(path, key)) return;
    CriticalSectionLock guard(cache_lock());
    for (StreamCacheNode* node = g_first; node; node = node->next)
        if (lstrcmpiA(node->path, key) == 0) return;
    const DWORD now = file_clock_now();
    age_locked(now);
    StreamCacheNode* node = new (std::nothrow) StreamCacheNode{g_first, 0, now, stream, {}};
    if (!node) return;
    lstrcpynA(node->path, key, MAX_PATH);
    stream->AddRef();
    g_first = node;
}

void stream_cache_age(DWORD now) {
    CriticalSectionLock guard(cache_lock());
    age_locked(now);
}

void stream_cache_empty() {
    CriticalSectionLock guard(cache_lock());
    while (g_first) drop(&g_first);
}

DWORD stream_cache_count() {
    CriticalSectionLock guard(cache_lock());
    DWORD count = 0;
    for (StreamCacheNode* node = g_first; node; node = node->next) ++count;
    return count;
}

}  // namespace platform
