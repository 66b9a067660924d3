#include "velalink/services/requests/kept_values.hxx"

#include <cstring>
#include <new>

#include "platform/code/hot_path.hxx"
#include "velalink/services/requests/request_registry.hxx"

namespace velalink {

namespace {

uint64_t g_serial = 0;
size_t g_held = 0;  // the bytes of all blocks, within kMaxKeptBytesOfAllClients

// A block the table of records let go of in the call under way, which no request holds: the block that call
// makes next (a walk's first keep of a record whose values changed) is it again when the sizes agree, in place
// of a free and an allocation of blocks that were cold since an earlier frame. Freed at the end of the call.
KeptBlock* g_spare = nullptr;

// Null when memory is short: the request then keeps nothing and its next answer goes whole.
KeptBlock* block_make(uint32_t bytes) {
    if (KeptBlock* spare = g_spare; spare && spare->bytes == bytes) {
        g_spare = nullptr;
        *spare = KeptBlock{1, bytes, ++g_serial};
        return spare;
    }
    if (bytes > kMaxKeptBytesOfAllClients - g_held) return nullptr;
    auto* block = static_cast<KeptBlock*>(::operator new(sizeof(KeptBlock) + bytes, std::nothrow));
    if (!block) return nullptr;
    *block = KeptBlock{1, bytes, ++g_serial};
    g_held += bytes;
    return block;
}

void block_release(KeptBlock* block) {
    if (!block || --block->refs != 0) return;
    g_held -= block->bytes;
    ::operator delete(block);
}

// The table's reference let go: the block is the spare when nothing else holds it.
void block_let_go(KeptBlock* block) {
    if (block && block->refs == 1 && !g_spare)
        g_spare = block;
    else
        block_release(block);
}

// A call that may let a block go: what it did not make again is freed at its end.
struct SpareScope {
    SpareScope() = default;
    SpareScope(const SpareScope&) = delete;
    SpareScope& operator=(const SpareScope&) = delete;
    ~SpareScope() {
        if (KeptBlock* spare = g_spare) {
            g_spare = nullptr;
            block_release(spare);
        }
    }
};

}  // namespace

// What a walk's record is known to be: a block of its bytes, and its test against the block last compared.
struct Remembered {
    uint64_t key = 0;            // definition_values_key of the record; 0 for none
    KeptBlock* block = nullptr;  // of the record's bytes (a reference held), or null
    uint64_t compared = 0;       // the serial of the block last compared with the record
    bool differs = false;
};

namespace {

struct RememberedTable {
    Remembered entries[kKeptRecordsRemembered];
    ~RememberedTable() {
        for (Remembered& entry : entries) block_release(entry.block);
    }
};

APPFRAME_HOT_PATH Remembered& remembered(uint64_t key) {
    static RememberedTable table;
    const uint64_t h = key * 0x9E3779B97F4A7C15ull;
    Remembered& entry = table.entries[(h >> 32) % kKeptRecordsRemembered];
    if (entry.key != key) {
        block_let_go(entry.block);
        entry = Remembered{key, nullptr, 0, false};
    }
    return entry;
}

}  // namespace

size_t kept_values_held_bytes() { return g_held; }

KeptValues::~KeptValues() { block_release(block_); }

bool KeptValues::resize_slowly(const ClientSession* session, int32_t length, uint32_t bytes) {
    if (length <= 0) {
        free(session);
        return true;
    }
    if (length > charged_) {
        if (!last_values_recount(session, size_t(charged_), size_t(length))) return false;
        charged_ = length;
    }
    if (length != length_ || bytes != bytes_) {
        block_release(block_);
        block_ = nullptr;
    }
    length_ = length;
    bytes_ = bytes;
    return true;
}

void KeptValues::free(const ClientSession* session) {
    last_values_recount(session, size_t(charged_), 0);
    block_release(block_);
    block_ = nullptr;
    length_ = charged_ = 0;
    bytes_ = 0;
}

uint8_t* KeptValues::own(bool keep_bytes) {
    if (block_ && block_->refs == 1) {
        block_->serial = ++g_serial;
        return block_->data();
    }
    KeptBlock* own = block_make(bytes_);
    if (!own) return nullptr;
    if (!keep_bytes) {
    } else if (block_) {
        std::memcpy(own->data(), block_->data(), bytes_);
    } else {
        std::memset(own->data(), 0, bytes_);
    }
    block_release(block_);
    block_ = own;
    return own->data();
}

uint8_t* KeptValues::writable() { return own(true); }

void KeptValues::forget() {
    block_release(block_);
    block_ = nullptr;
}

APPFRAME_HOT_PATH bool KeptValues::differs_from(const uint8_t* values, uint64_t key) {
    if (!block_) return true;
    const SpareScope scope;
    return differs(remembered(key), values);
}

APPFRAME_HOT_PATH bool KeptValues::differs(Remembered& record, const uint8_t* values) {
    if (block_ == record.block) return false;
    if (block_->serial != record.compared) {
        record.compared = block_->serial;
        record.differs = std::memcmp(values, block_->data(), bytes_) != 0;
    }
    return record.differs;
}

APPFRAME_HOT_PATH bool KeptValues::differs_then_keep(const uint8_t* values, uint64_t key) {
    const SpareScope scope;
    Remembered& record = remembered(key);
    const bool changed = !block_ || differs(record, values);
    if (!changed && !record.block) {  // the bytes kept are the record's: they stand for it
        record.block = block_;
        ++block_->refs;
        record.compared = block_->serial;
        record.differs = false;
        return false;
    }
    keep(record, values);
    return changed;
}

APPFRAME_HOT_PATH void KeptValues::keep(const uint8_t* values, uint64_t key) {
    const SpareScope scope;
    keep(remembered(key), values);
}

APPFRAME_HOT_PATH void KeptValues::keep(Remembered& record, const uint8_t* values) {
    if (record.block && record.block->bytes == bytes_) {
        if (record.block != block_) {
            ++record.block->refs;
            block_release(block_);
            block_ = record.block;
        }
        return;
    }
    // The first request to keep the record in this walk: its block (its own one, written again, when it has
    // one) becomes the record's.
    uint8_t* mine = own(false);
    if (!mine) {
        forget();
        return;
    }
    std::memcpy(mine, values, bytes_);
    block_release(record.block);
    record.block = block_;
    ++block_->refs;
    record.compared = block_->serial;
    record.differs = false;
}

}  // namespace velalink
