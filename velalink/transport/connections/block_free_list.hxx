// Small blocks of one size kept for reuse by any thread (a lock-free list), so
// that queueing a message on a slot costs the send threads no call into a heap
// per message: the memory manager's lock is one the main thread takes too. At
// most `most` blocks are kept; the rest go back to the transport's send heap.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <cstddef>
#include <new>

namespace velalink {

class BlockFreeList {
public:
    BlockFreeList(size_t size, LONG most);
    BlockFreeList(const BlockFreeList&) = delete;
    BlockFreeList& operator=(const BlockFreeList&) = delete;

    // A kept block, or a new one of the send heap; throws std::bad_alloc as new does when there is none.
    void* take();
    void give(void* block);
    LONG kept() const { return kept_; }

private:
    SLIST_HEADER head_;
    volatile LONG kept_ = 0;
    size_t size_;
    LONG most_;
};

constexpr LONG kKeptBlocks = 4096;

// The kept blocks of one class (the size of its objects): never destroyed, since the transport's threads
// may free its objects after the static objects went.
template <typename Of>
BlockFreeList& kept_blocks(size_t size) {
    alignas(BlockFreeList) static unsigned char storage[sizeof(BlockFreeList)];
    static BlockFreeList* const list = new (storage) BlockFreeList(size, kKeptBlocks);
    return *list;
}

}  // namespace velalink
