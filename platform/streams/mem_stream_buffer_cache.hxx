// MemStreamBufferCache: recycles the buffers of memory-block streams. Free
// blocks are reused best-fit by size and kept rather than given back to the heap.
#pragma once

#include <windows.h>

#include <vector>

#include "platform/threads/critical_section.hxx"

namespace platform {

class MemStreamBufferCache {
public:
    // free_limit (at least 1): free blocks kept before a random one is freed.
    explicit MemStreamBufferCache(DWORD free_limit = 2147483647);
    ~MemStreamBufferCache();
    MemStreamBufferCache(const MemStreamBufferCache&) = delete;
    MemStreamBufferCache& operator=(const MemStreamBufferCache&) = delete;

    // A block of at least size bytes; null for size 0 or a size the heap cannot describe.
    void* take(DWORD size);
    // Returns a block taken from this cache; any other address is ignored.
    void give_back(void* block);

    size_t free_count();
    size_t used_count();

private:
    CriticalSection lock_;
    std::vector<void*> used_;  // sorted by address
    std::vector<void*> free_;  // sorted by block size
    DWORD free_limit_;
};

// The process's cache, created during static initialisation.
MemStreamBufferCache& mem_stream_buffer_cache();

}  // namespace platform
