#include "velalink/transport/connections/block_free_list.hxx"

#include <new>

#include "velalink/transport/connections/message_buffer.hxx"

namespace velalink {

BlockFreeList::BlockFreeList(size_t size, LONG most)
    : size_(size < sizeof(SLIST_ENTRY) ? sizeof(SLIST_ENTRY) : size), most_(most) {
    InitializeSListHead(&head_);
}

void* BlockFreeList::take() {
    if (SLIST_ENTRY* entry = InterlockedPopEntrySList(&head_)) {
        InterlockedDecrement(&kept_);
        return entry;
    }
    const HANDLE heap = send_heap_handle();
    void* block = heap ? HeapAlloc(heap, 0, size_) : nullptr;
    if (!block) throw std::bad_alloc();
    return block;
}

void BlockFreeList::give(void* block) {
    if (!block) return;
    // The count may pass the bound by a block per racing thread; it only bounds what lies unused.
    if (kept_ < most_) {
        InterlockedIncrement(&kept_);
        InterlockedPushEntrySList(&head_, static_cast<SLIST_ENTRY*>(block));
        return;
    }
    HeapFree(send_heap_handle(), 0, block);
}

}  // namespace velalink
