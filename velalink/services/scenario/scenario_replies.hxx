// Building the scenario family's replies: zeroed blocks of the memory manager,
// fields put at their offsets, texts copied as plain text into fixed fields.
#pragma once

#include <cstdint>
#include <cstring>

namespace velalink::scenario {

class ReplyBlock {
public:
    // A zeroed reply of size bytes with its reply id; empty when none could be allocated.
    ReplyBlock(uint32_t size, uint32_t reply_id);
    ~ReplyBlock();
    ReplyBlock(const ReplyBlock&) = delete;
    ReplyBlock& operator=(const ReplyBlock&) = delete;

    explicit operator bool() const { return bytes_ != nullptr; }
    template <typename T>
    void put(uint32_t offset, const T& value) {
        std::memcpy(bytes_ + offset, &value, sizeof value);
    }
    // Cut to the field less one byte and terminated; null is an empty text.
    void text(uint32_t offset, uint32_t field, const char* text);
    // Hands the reply to send_reply; the block is empty afterwards.
    void send(int32_t connection_index);

private:
    uint8_t* bytes_ = nullptr;
    uint32_t size_;
};

}  // namespace velalink::scenario
