#include "velalink/transport/connections/reply_pool.hxx"

#include <new>

#include "velalink/transport/connections/message_buffer.hxx"
#include "velalink/transport/connections/transport_memory.hxx"

namespace velalink {

namespace {

// In front of every send block: the bytes its callers see follow it, 8-aligned as the heap's blocks are.
struct BlockHeader {
    SLIST_ENTRY link;  // in the pool's list while idle
    ReplyPool* pool;   // null: a plain send block
    DWORD capacity;
    DWORD counted;     // bytes this block counts in transport_held_bytes beyond what the transport counts
};
static_assert(sizeof(BlockHeader) == 16);
constexpr DWORD kHeader = sizeof(BlockHeader);

constexpr DWORD kSmallestBlock = 64;
constexpr int kClasses = 12;  // 64 bytes to 128 KiB
static_assert((kSmallestBlock << (kClasses - 1)) == kReplyPoolLargestBlock);

volatile LONG g_made = 0;
volatile LONG g_reused = 0;

BlockHeader* header_of(const void* block) {
    return reinterpret_cast<BlockHeader*>(static_cast<BYTE*>(const_cast<void*>(block)) - kHeader);
}

// The class whose blocks hold size bytes, or -1 past the largest.
int class_of(DWORD size) {
    if (size > kReplyPoolLargestBlock) return -1;
    int c = 0;
    for (DWORD capacity = kSmallestBlock; capacity < size; capacity <<= 1) ++c;
    return c;
}

void* make_block(ReplyPool* pool, DWORD capacity) {
    const HANDLE heap = send_heap_handle();
    void* raw = heap ? HeapAlloc(heap, 0, kHeader + capacity) : nullptr;
    if (!raw) return nullptr;
    auto* header = static_cast<BlockHeader*>(raw);
    header->link.Next = nullptr;
    header->pool = pool;
    header->capacity = capacity;
    header->counted = 0;
    return static_cast<BYTE*>(raw) + kHeader;
}

void unmake_block(BlockHeader* header) { HeapFree(send_heap_handle(), 0, header); }

}  // namespace

class ReplyPool {
public:
    ReplyPool() {
        for (SLIST_HEADER& list : idle_) InitializeSListHead(&list);
    }

    void* take(DWORD size) {
        const int c = class_of(size);
        if (c < 0) return make_block(nullptr, size);
        const DWORD capacity = kSmallestBlock << c;
        const DWORD whole = kHeader + capacity;
        BlockHeader* header = reinterpret_cast<BlockHeader*>(InterlockedPopEntrySList(&idle_[c]));
        if (header) {
            InterlockedExchangeAdd(&idle_bytes_, -static_cast<LONG>(whole));
            InterlockedDecrement(&idle_blocks_);
            InterlockedIncrement(&g_reused);
        } else {
            void* block = make_block(this, capacity);
            if (!block) return nullptr;
            header = header_of(block);
            InterlockedIncrement(&refs_);  // the block keeps the pool
            InterlockedIncrement(&g_made);
            header->counted = 0;
        }
        // From here the slot counts the message's bytes once it takes them; the rest of the block stays counted
        // here (an idle block counted whole).
        const LONG counted = static_cast<LONG>(whole - (size < capacity ? size : capacity));
        transport_held_add(counted - static_cast<LONG>(header->counted));
        header->counted = static_cast<DWORD>(counted);
        return reinterpret_cast<BYTE*>(header) + kHeader;
    }

    // Any thread: the transport is done with the block.
    void give_back(BlockHeader* header) {
        InterlockedIncrement(&refs_);  // this call's own: a close on another thread may free the others
        const DWORD whole = kHeader + header->capacity;
        const int c = class_of(header->capacity);
        bool kept = false;
        if (!closed_ && reserve_idle(whole)) {
            // Idle, the block counts whole, unless the bound has no room for what the message held meanwhile.
            const LONG more = static_cast<LONG>(whole - header->counted);
            if (more <= 0 || transport_held_reserve(static_cast<DWORD>(more))) {
                header->counted = whole;
                InterlockedIncrement(&idle_blocks_);
                InterlockedPushEntrySList(&idle_[c], &header->link);
                kept = true;
            } else {
                InterlockedExchangeAdd(&idle_bytes_, -static_cast<LONG>(whole));
            }
        }
        if (!kept) free_block(header);
        if (closed_) drain();  // a close that came meanwhile did not see this block
        release();
    }

    void close() {
        closed_ = 1;
        drain();
        release();  // the session's reference
    }

    DWORD idle_blocks() const { return static_cast<DWORD>(idle_blocks_); }
    DWORD idle_bytes() const { return static_cast<DWORD>(idle_bytes_); }

private:
    // Counts the bytes as idle unless they would take the pool past kReplyPoolIdleBytes.
    bool reserve_idle(DWORD whole) {
        for (;;) {
            const LONG now = idle_bytes_;
            if (static_cast<DWORD>(now) + whole > kReplyPoolIdleBytes) return false;
            if (InterlockedCompareExchange(&idle_bytes_, now + static_cast<LONG>(whole), now) == now) return true;
        }
    }

    void free_block(BlockHeader* header) {
        transport_held_add(-static_cast<LONG>(header->counted));
        unmake_block(header);
        InterlockedDecrement(&refs_);  // the block's reference; the caller holds one of its own
    }

    void drain() {
        for (SLIST_HEADER& list : idle_) {
            while (auto* header = reinterpret_cast<BlockHeader*>(InterlockedPopEntrySList(&list))) {
                InterlockedExchangeAdd(&idle_bytes_, -static_cast<LONG>(kHeader + header->capacity));
                InterlockedDecrement(&idle_blocks_);
                free_block(header);
            }
        }
    }

    void release() {
        if (InterlockedDecrement(&refs_) == 0) delete this;
    }

    SLIST_HEADER idle_[kClasses];
    volatile LONG refs_ = 1;  // the session's, and one for each block it made that still exists
    volatile LONG idle_bytes_ = 0;
    volatile LONG idle_blocks_ = 0;
    volatile LONG closed_ = 0;
};

ReplyPool* reply_pool_make() { return new (std::nothrow) ReplyPool(); }

void reply_pool_close(ReplyPool* pool) {
    if (pool) pool->close();
}

void* reply_block_take(ReplyPool* pool, DWORD size) {
    if (pool) return pool->take(size);
    return make_block(nullptr, size ? size : 1);
}

DWORD reply_block_capacity(const void* block) { return header_of(block)->capacity; }

void send_block_release(void* block) {
    BlockHeader* header = header_of(block);
    if (header->pool)
        header->pool->give_back(header);
    else
        unmake_block(header);
}

DWORD reply_pool_idle_blocks(const ReplyPool* pool) { return pool ? pool->idle_blocks() : 0; }
DWORD reply_pool_idle_bytes(const ReplyPool* pool) { return pool ? pool->idle_bytes() : 0; }
LONG reply_pool_heap_blocks_made() { return g_made; }
LONG reply_pool_blocks_reused() { return g_reused; }

}  // namespace velalink
