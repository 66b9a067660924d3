#include "velalink/transport/connections/message_buffer.hxx"

#include "appframe/memory.h"

namespace velalink {

void free_message_block(void* block) {
    if (block) memory_free(&block);
}

void* alloc_message_block(DWORD size) {
    void* block = nullptr;
    if (memory_alloc(MEMORY_POOL_MAY_FAIL, size, &block, 0) != 0) return nullptr;
    return block;
}

MessageBuffer::~MessageBuffer() { free_message_block(data); }

void* MessageBuffer::take_data() {
    void* block = data;
    data = nullptr;
    return block;
}

}  // namespace velalink
