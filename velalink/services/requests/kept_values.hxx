// What a changed-only request keeps of its last answer: the bytes of its data
// part, in a block that requests whose last answers carried the same bytes
// share. In a walk, every request that keeps the walk's shared record of a
// definition's values (definition_values) takes the one block made of it, and
// whether that record differs from a block is tested once a walk for all the
// requests holding the block: at many clients of one definition an answer reads
// and writes a reference, not a copy of its own. Each request's bytes count
// against its session's kMaxSessionLastValues as a copy of its own would. Main
// thread only.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velalink {

class ClientSession;
struct Remembered;

// Bytes of one or more requests' last answers, which never change while shared.
struct KeptBlock {
    uint32_t refs;
    uint32_t bytes;
    uint64_t serial;  // changes with the bytes; never the same for two blocks' bytes
    uint8_t* data() { return reinterpret_cast<uint8_t*>(this + 1); }
};

// The walk's records whose tests and blocks are remembered at once; another record takes the place of one.
constexpr uint32_t kKeptRecordsRemembered = 16;
// The bytes the blocks of all sessions' requests hold together. Past it a request keeps nothing, as when memory
// is short, and its next answer goes whole: sessions are charged as if each held a copy, so their bound is no
// bound on what is really held when the blocks are not shared.
constexpr size_t kMaxKeptBytesOfAllClients = 64 * 1024 * 1024;
// What the blocks hold now.
size_t kept_values_held_bytes();

class KeptValues {
public:
    KeptValues() = default;
    KeptValues(const KeptValues&) = delete;
    KeptValues& operator=(const KeptValues&) = delete;
    ~KeptValues();

    // The size of the last answer as kept (0: none kept).
    int32_t length() const { return length_; }
    // The bytes kept (null when none are), and their count.
    const uint8_t* data() const { return block_ ? block_->data() : nullptr; }
    uint32_t bytes() const { return bytes_; }
    // Sizes the copy for an answer of `length` bytes, `bytes` of them values; the bytes kept stay when the length
    // does not change. 0 frees it. False, and nothing changes, past the session's budget.
    bool resize(const ClientSession* session, int32_t length, uint32_t bytes) {
        return (length == length_ && bytes == bytes_ && length > 0) || resize_slowly(session, length, bytes);
    }
    // Frees the copy and gives its bytes back to the session.
    void free(const ClientSession* session);
    // The bytes to write, the request's own (copied first when shared, zeros when none were kept); null when
    // memory is short, the bytes kept left as they were.
    uint8_t* writable();
    // Keeps no bytes, the session's count left as it is: the next answer is new (whole).
    void forget();
    // Whether the walk's record `values` of the key (definition_values_key) differs from the bytes kept.
    bool differs_from(const uint8_t* values, uint64_t key);
    // Keeps the walk's record `values` of the key as the bytes of the last answer (or none, when memory is short).
    void keep(const uint8_t* values, uint64_t key);
    // Both at once: whether the record differs from the bytes kept, which are the record's from then on.
    bool differs_then_keep(const uint8_t* values, uint64_t key);

private:
    bool resize_slowly(const ClientSession* session, int32_t length, uint32_t bytes);
    bool differs(Remembered& record, const uint8_t* values);
    void keep(Remembered& record, const uint8_t* values);
    // A block of the request's own for new bytes (the old ones copied, or zeros when none, with keep_bytes); null
    // when memory is short, the block kept left as it was.
    uint8_t* own(bool keep_bytes);

    KeptBlock* block_ = nullptr;
    int32_t length_ = 0;
    int32_t charged_ = 0;  // what the session counts: the largest length since the copy was made
    uint32_t bytes_ = 0;
};

}  // namespace velalink
