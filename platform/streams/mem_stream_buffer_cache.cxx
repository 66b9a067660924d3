#include "platform/streams/mem_stream_buffer_cache.hxx"

#include <algorithm>
#include <cstdlib>

#include "appframe/memory.h"

namespace platform {
namespace {

// A block is its size word followed by the caller's bytes.
DWORD block_size(const void* block) { return static_cast<const DWORD*>(block)[-1]; }

void free_block(void* block) {
    void* whole = static_cast<DWORD*>(block) - 1;
    memory_free(&whole);
}

bool smaller(const void* a, const void* b) { return block_size(a) < block_size(b); }

[[maybe_unused]] MemStreamBufferCache& g_created_at_start = mem_stream_buffer_cache();

}  // namespace

MemStreamBufferCache::MemStreamBufferCache(DWORD free_limit) : free_limit_(free_limit) {}

MemStreamBufferCache::~MemStreamBufferCache() {
    for (void* block : used_) free_block(block);
    for (void* block : free_) free_block(block);
}

void* MemStreamBufferCache::take(DWORD size) {
    if (size == 0 || size > 0xFFFFFFFFu - sizeof(DWORD)) return nullptr;
    {
        CriticalSectionLock guard(lock_);
        auto fit = std::lower_bound(free_.begin(), free_.end(), size,
                                    [](const void* block, DWORD wanted) { return block_size(block) < wanted; });
        if (fit != free_.end()) {
            void* block = *fit;
            free_.erase(fit);
            used_.insert(std::lower_bound(used_.begin(), used_.end(), block), block);
            return block;
        }
    }
    void* whole = nullptr;
    memory_alloc(MEMORY_POOL_LIBRARY, size + sizeof(DWORD), &whole, 0);
    *static_cast<DWORD*>(whole) = size;
    void* block = static_cast<DWORD*>(whole) + 1;
    CriticalSectionLock guard(lock_);
    used_.insert(std::lower_bound(used_.begin(), used_.end(), block), block);
    return block;
}

void MemStreamBufferCache::give_back(void* block) {
    CriticalSectionLock guard(lock_);
    auto found = std::lower_bound(used_.begin(), used_.end(), block);
    if (found == used_.end() || *found != block) return;
    used_.erase(found);
    if (free_.size() >= free_limit_) {
        auto victim = free_.begin() + std::rand() % free_limit_;
        free_block(*victim);
        free_.erase(victim);
    }
    free_.insert(std::upper_bound(free_.begin(), free_.end(), block, smaller), block);
}

size_t MemStreamBufferCache::free_count() {
    CriticalSectionLock guard(lock_);
    return free_.size();
}

size_t MemStreamBufferCache::used_count() {
    CriticalSectionLock guard(lock_);
    return used_.size();
}

MemStreamBufferCache& mem_stream_buffer_cache() {
    static MemStreamBufferCache cache;
    return cache;
}

}  // namespace platform
