#include "velalink/transport/connections/message_buffer.hxx"

#include "appframe/memory.h"
#include "velalink/transport/connections/block_free_list.hxx"
#include "velalink/transport/connections/reply_pool.hxx"

namespace velalink {

// A received message (a larger class) takes the heap as before.
void* MessageBuffer::operator new(size_t size) {
    return size == sizeof(MessageBuffer) ? kept_blocks<MessageBuffer>(size).take() : ::operator new(size);
}

void MessageBuffer::operator delete(void* block, size_t size) {
    if (size == sizeof(MessageBuffer))
        kept_blocks<MessageBuffer>(size).give(block);
    else
        ::operator delete(block);
}

void free_message_block(void* block) {
    if (block) memory_free(&block);
}

void* alloc_message_block(DWORD size) {
    void* block = nullptr;
    if (memory_alloc(MEMORY_POOL_MAY_FAIL, size, &block, 0) != 0) return nullptr;
    return block;
}

HANDLE make_send_heap() {
    HANDLE made = HeapCreate(0, 0, 0);
    ULONG low_fragmentation = 2;
    if (made) HeapSetInformation(made, HeapCompatibilityInformation, &low_fragmentation, sizeof low_fragmentation);
    return made;
}

HANDLE send_heap_handle() {
    static const HANDLE heap = make_send_heap();
    return heap;
}

void* alloc_send_block(DWORD size) { return reply_block_take(nullptr, size); }

void free_send_block(void* block) {
    if (block) send_block_release(block);
}

IntrusiveRef<MessageBuffer> send_buffer(void* block, DWORD size, DWORD generation) {
    auto* message = new MessageBuffer(block, size, generation);
    message->send_block = true;
    return IntrusiveRef<MessageBuffer>(message);
}

void send_heap_compact() {
    if (const HANDLE heap = send_heap_handle()) HeapCompact(heap, 0);
    reply_blocks_compact();
}

MessageBuffer::~MessageBuffer() {
    if (send_block)
        free_send_block(data);
    else
        free_message_block(data);
}

void* MessageBuffer::take_data() {
    void* block = data;
    data = nullptr;
    return block;
}

}  // namespace velalink
