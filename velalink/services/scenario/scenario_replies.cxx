#include "velalink/services/scenario/scenario_replies.hxx"

#include "appframe/memory.h"
#include "velalink/transport/dispatch/send.hxx"

namespace velalink::scenario {

ReplyBlock::ReplyBlock(uint32_t size, uint32_t reply_id) : size_(size) {
    void* block = nullptr;
    if (memory_alloc(MEMORY_POOL_LIBRARY, size, &block, 1) != APPFRAME_OK || !block) return;
    bytes_ = static_cast<uint8_t*>(block);
    std::memset(bytes_, 0, size);
    put(8, reply_id);
}

ReplyBlock::~ReplyBlock() {
    if (bytes_) {
        void* block = bytes_;
        memory_free(&block);
    }
}

void ReplyBlock::text(uint32_t offset, uint32_t field, const char* text) {
    if (!text || field == 0) return;
    const size_t length = strnlen(text, field - 1);
    std::memcpy(bytes_ + offset, text, length);
    bytes_[offset + length] = '\0';
}

void ReplyBlock::send(int32_t connection_index) {
    if (!bytes_) return;
    uint8_t* bytes = bytes_;
    bytes_ = nullptr;
    send_reply(connection_index, bytes, size_);
}

}  // namespace velalink::scenario
