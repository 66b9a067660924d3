#include "velalink/transport/connections/reply_pool.hxx"

#include <cstddef>
#include <new>

#include "platform/code/hot_path.hxx"
#include "platform/memory/prefetch.hxx"
#include "velalink/transport/connections/comm_connection.hxx"
#include "velalink/transport/connections/message_buffer.hxx"
#include "velalink/transport/connections/transport_memory.hxx"

namespace velalink {

namespace {

// In front of every send block: the bytes its callers see follow it, 8-aligned as the heap's blocks are.
struct BlockHeader {
    SLIST_ENTRY link;  // in the pool's list while idle
    ReplyPool* pool;   // null: a plain send block
    DWORD capacity;
    WORD list;         // of its pool
    WORD taker;        // 1: a block of the taker's heap (see taker_heap)
    DWORD counted;     // bytes this block counts in transport_held_bytes beyond what the transport counts
};
static_assert(sizeof(BlockHeader) == 20);
constexpr DWORD kHeader = 24;  // the header, 8-aligned
static_assert(kHeader >= sizeof(BlockHeader) && kHeader % 8 == 0);

// Capacities are the answers' sizes rounded up to this: what a block holds beyond its message stays small.
constexpr DWORD kCapacityStep = 64;
// The answer sizes a pool keeps blocks of at once; a new size takes the list used least lately.
constexpr int kSizeLists = 16;
// The frees a block the taker makes does of those owed (reply_blocks_collect) first.
constexpr DWORD kCollectPerTake = 16;

// Counted by take, on the main thread alone.
LONG g_made = 0;
LONG g_reused = 0;

BlockHeader* header_of(const void* block) {
    return reinterpret_cast<BlockHeader*>(static_cast<BYTE*>(const_cast<void*>(block)) - kHeader);
}

// The blocks the main thread takes come from a heap no other thread calls: the send heap's lock is held by
// the send and completion threads as they free what they wrote, and a take that waited behind one of them
// (a thread the machine held back while it held the lock) stopped the frame for milliseconds. What any
// thread lets go of such a block is a push on `returned`; the taker frees them (reply_blocks_collect).
HANDLE taker_heap() {
    static const HANDLE heap = make_send_heap();
    return heap;
}

struct Returned {
    SLIST_HEADER blocks;          // of the taker's heap, let go by any thread
    volatile LONG waiting = 0;    // blocks in `blocks` and `collecting`
    volatile LONG collector = 0;  // 1 while a thread collects: a second one does not wait for it
    BlockHeader* collecting = nullptr;  // taken from `blocks`, not yet freed (the collector's)
    Returned() { InitializeSListHead(&blocks); }
};
Returned& returned() {
    static Returned r;
    return r;
}

volatile DWORD g_taker_thread = 0;

void* make_block(ReplyPool* pool, DWORD capacity, WORD list, bool taker) {
    // Every block the taker makes comes back: freeing a few of those owed at each keeps what waits bounded
    // however many it makes between two polls.
    if (taker) reply_blocks_collect(kCollectPerTake);
    const HANDLE heap = taker ? taker_heap() : send_heap_handle();
    void* raw = heap ? HeapAlloc(heap, 0, kHeader + capacity) : nullptr;
    if (!raw && taker && returned().waiting > 0) {
        reply_blocks_collect(0xFFFFFFFF);  // memory is short: what waits to be freed first
        raw = HeapAlloc(heap, 0, kHeader + capacity);
    }
    if (!raw) return nullptr;
    auto* header = static_cast<BlockHeader*>(raw);
    header->link.Next = nullptr;
    header->pool = pool;
    header->capacity = capacity;
    header->list = list;
    header->taker = taker ? 1 : 0;
    header->counted = 0;
    return static_cast<BYTE*>(raw) + kHeader;
}

// Any thread: a plain send block, of the taker's heap on the taker's thread.
void* make_plain_block(DWORD size) { return make_block(nullptr, size, 0, GetCurrentThreadId() == g_taker_thread); }

// Any thread, no lock of a heap's: a block of the taker's heap waits for the taker to free it.
void unmake_block(BlockHeader* header) {
    if (!header->taker) {
        HeapFree(send_heap_handle(), 0, header);
        return;
    }
    InterlockedIncrement(&returned().waiting);
    InterlockedPushEntrySList(&returned().blocks, &header->link);
}

}  // namespace

class ReplyPool {
public:
    ReplyPool() {
        for (SharedList& list : shared_) InitializeSListHead(&list.idle);
    }

    // Main thread.
    void* take(DWORD size);

    // Any thread: the transport is done with the block.
    void give_back(BlockHeader* header) {
        InterlockedIncrement(&refs_);  // this call's own: a close on another thread may free the others
        const DWORD whole = kHeader + header->capacity;
        SharedList& list = shared_[header->list];
        bool kept = false;
        if (!closed_ && static_cast<DWORD>(list.capacity) == header->capacity && reserve_idle(whole)) {
            // Idle, the block counts whole, unless the bound has no room for what the message held meanwhile.
            const LONG more = static_cast<LONG>(whole - header->counted);
            if (more <= 0 || transport_held_reserve(static_cast<DWORD>(more))) {
                header->counted = whole;
                InterlockedIncrement(&idle_blocks_);
                InterlockedPushEntrySList(&list.idle, &header->link);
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
        // The main thread's own blocks first: after the close only the send threads' drains touch the pool.
        for (int at = 0; at < kSizeLists; ++at)
            while (BlockHeader* header = pop_local(at)) free_block(header);
        closed_ = 1;
        drain();
        release();  // the session's reference
    }

    // Main thread: asks for what the next take reads and writes, a stage at a time, each reading only what
    // the one before asked for (0: the main thread's counts, 1: the list last taken from, 2: the block that
    // take will find first).
    void prefetch(int stage) const {
        if (stage == 0) {
            platform::prefetch_write(&uses_);
            return;
        }
        const int at = last_list_;
        if (stage == 1) {
            platform::prefetch_write(&local_[at]);
            platform::prefetch_write(&shared_[at]);  // a take with nothing of its own flushes its list
            return;
        }
        // The send threads push onto `idle` meanwhile: its first entry, read as it stands, is only a hint.
        const void* next = local_[at].local;
        if (!next) next = *reinterpret_cast<void* const volatile*>(&shared_[at].idle);
        if (next) platform::prefetch_lines(next, kHeader + static_cast<DWORD>(shared_[at].capacity), true);
    }

    DWORD idle_blocks() const { return static_cast<DWORD>(idle_blocks_) + local_blocks_; }
    DWORD idle_bytes() const { return static_cast<DWORD>(idle_bytes_) + local_bytes_; }

    // Whether the main thread's fields lie on lines of their own, past every field a send thread writes (tests).
    static bool lines_apart() {
        const size_t threads_end = offsetof(ReplyPool, shared_end_);
        const size_t main_begin = offsetof(ReplyPool, local_);
        return offsetof(ReplyPool, shared_) < threads_end && offsetof(ReplyPool, refs_) < threads_end &&
               offsetof(ReplyPool, idle_bytes_) < threads_end && offsetof(ReplyPool, idle_blocks_) < threads_end &&
               main_begin >= threads_end + 64 && offsetof(ReplyPool, uses_) > main_begin &&
               offsetof(ReplyPool, local_bytes_) > main_begin && offsetof(ReplyPool, local_blocks_) > main_begin;
    }

private:
    // A size's list as the send threads see it: they push what they give back, and read its size.
    struct SharedList {
        SLIST_HEADER idle;           // given back by the send threads
        volatile LONG capacity = 0;  // 0: no size yet; set by the main thread when the list takes a size
    };
    // The same list's part the main thread writes at every take, apart from the lines the send threads write.
    struct LocalList {
        BlockHeader* local = nullptr;  // what it took from `idle` at once, linked by link.Next
        unsigned used = 0;             // uses_ when last taken from
    };

    // Main thread: the next idle block of the list, from its own ones, else all the send threads gave back
    // taken at once (one interlocked call for a frame's blocks, not several for each).
    BlockHeader* pop_local(int at) {
        LocalList& list = local_[at];
        if (!list.local) {
            auto* all = reinterpret_cast<BlockHeader*>(InterlockedFlushSList(&shared_[at].idle));
            if (!all) return nullptr;
            list.local = all;  // still idle: the counts do not move
        }
        BlockHeader* header = list.local;
        list.local = reinterpret_cast<BlockHeader*>(header->link.Next);
        // A send thread's look at the sum (reserve_idle) may see an older count of the main thread's, which
        // is more idle than there is, never less: the bound holds.
        local_blocks_ = local_blocks_ - 1;
        local_bytes_ = local_bytes_ - (kHeader + header->capacity);
        return header;
    }

    // The list of the capacity: its own, a free one, or the one used least lately, which takes the size (its
    // blocks of the old size go when next popped, or at once when given back).
    int list_for(DWORD capacity) {
        int least = 0;
        for (int i = 0; i < kSizeLists; ++i) {
            if (static_cast<DWORD>(shared_[i].capacity) == capacity) return i;
            if (shared_[i].capacity == 0 || local_[i].used < local_[least].used) least = i;
            if (shared_[i].capacity == 0) break;
        }
        shared_[least].capacity = static_cast<LONG>(capacity);
        return least;
    }

    // Counts the bytes as idle unless they would take the pool past kReplyPoolIdleBytes.
    bool reserve_idle(DWORD whole) {
        for (;;) {
            const LONG now = idle_bytes_;
            if (static_cast<DWORD>(now) + local_bytes_ + whole > kReplyPoolIdleBytes) return false;
            if (InterlockedCompareExchange(&idle_bytes_, now + static_cast<LONG>(whole), now) == now) return true;
        }
    }

    void free_block(BlockHeader* header) {
        transport_held_add(-static_cast<LONG>(header->counted));
        unmake_block(header);
        InterlockedDecrement(&refs_);  // the block's reference; the caller holds one of its own
    }

    void drain() {
        for (SharedList& list : shared_) {
            while (auto* header = reinterpret_cast<BlockHeader*>(InterlockedPopEntrySList(&list.idle))) {
                InterlockedExchangeAdd(&idle_bytes_, -static_cast<LONG>(kHeader + header->capacity));
                InterlockedDecrement(&idle_blocks_);
                free_block(header);
            }
        }
    }

    void release() {
        if (InterlockedDecrement(&refs_) == 0) delete this;
    }

    // The send threads' lines: what they give back, the pool's references and their share of the idle counts.
    SharedList shared_[kSizeLists];
    volatile LONG refs_ = 1;  // the session's, and one for each block it made that still exists
    // What is idle (in the lists' `idle` and `local`) is the sum of two counts, each wrapping: the send
    // threads' (blocks given back, less those dropped) and the main thread's (less those it took), so that
    // a take costs no interlocked operation on a line the send threads write.
    volatile LONG idle_bytes_ = 0;
    volatile LONG idle_blocks_ = 0;
    volatile LONG closed_ = 0;  // read by the send threads at every give-back, written once
    char shared_end_[64] = {};
    // The main thread's alone, written at every take: on lines no send thread writes, which it would
    // otherwise fetch again from theirs each frame.
    LocalList local_[kSizeLists];
    unsigned uses_ = 0;
    int last_list_ = 0;  // the list of the last take
    volatile DWORD local_bytes_ = 0;
    volatile DWORD local_blocks_ = 0;
};

APPFRAME_HOT_PATH void* ReplyPool::take(DWORD size) {
    if (size > kReplyPoolLargestBlock) return make_block(nullptr, size, 0, true);
    const DWORD capacity = (size + kCapacityStep - 1) / kCapacityStep * kCapacityStep;
    const int at = list_for(capacity);
    local_[at].used = ++uses_;
    last_list_ = at;
    BlockHeader* header = nullptr;
    while ((header = pop_local(at)) != nullptr) {
        if (header->capacity == capacity) break;
        free_block(header);  // of the size the list held before
    }
    if (header) {
        ++g_reused;
    } else {
        void* block = make_block(this, capacity, WORD(at), true);
        if (!block) return nullptr;
        header = header_of(block);
        InterlockedIncrement(&refs_);  // the block keeps the pool
        ++g_made;
    }
    // From here the slot counts the message's bytes once it takes them; the rest of the block stays counted
    // here (an idle block counts whole).
    const LONG counted = static_cast<LONG>(kHeader + capacity - size);
    if (counted != static_cast<LONG>(header->counted))
        transport_held_add_main(counted - static_cast<LONG>(header->counted));
    header->counted = static_cast<DWORD>(counted);
    return reinterpret_cast<BYTE*>(header) + kHeader;
}

ReplyPool* reply_pool_make() { return new (std::nothrow) ReplyPool(); }

namespace {

volatile LONG g_closing = 0;  // closes handed to a completion thread, not yet done

void close_elsewhere(void* pool) {
    static_cast<ReplyPool*>(pool)->close();
    InterlockedDecrement(&g_closing);
}

}  // namespace

void reply_pool_close(ReplyPool* pool) {
    if (!pool) return;
    // A session's idle blocks may be many, each an interlocked push: once the main thread let go of the
    // pool, any thread may close it.
    InterlockedIncrement(&g_closing);
    if (!queue_lane_task(0, close_elsewhere, pool)) close_elsewhere(pool);
}

void reply_pools_wait_closed() {
    for (int waits = 0; waits < 500 && g_closing > 0; ++waits) Sleep(2);
    reply_blocks_collect(0xFFFFFFFF);
}

void reply_blocks_taker() { g_taker_thread = GetCurrentThreadId(); }

DWORD reply_blocks_collect(DWORD most) {
    Returned& r = returned();
    if (InterlockedCompareExchange(&r.collector, 1, 0) != 0) return 0;
    if (!r.collecting) r.collecting = reinterpret_cast<BlockHeader*>(InterlockedFlushSList(&r.blocks));
    DWORD freed = 0;
    while (r.collecting && freed < most) {
        BlockHeader* header = r.collecting;
        r.collecting = reinterpret_cast<BlockHeader*>(header->link.Next);
        HeapFree(taker_heap(), 0, header);
        ++freed;
    }
    InterlockedExchangeAdd(&r.waiting, -static_cast<LONG>(freed));
    InterlockedExchange(&r.collector, 0);
    return freed;
}

void reply_blocks_compact() {
    if (GetCurrentThreadId() != g_taker_thread) return;
    reply_blocks_collect(0xFFFFFFFF);
    if (const HANDLE heap = taker_heap()) HeapCompact(heap, 0);
}

LONG reply_blocks_waiting_free() { return returned().waiting; }

APPFRAME_HOT_PATH void* reply_block_take(ReplyPool* pool, DWORD size) {
    if (pool) return pool->take(size);
    return make_plain_block(size ? size : 1);
}

APPFRAME_HOT_PATH void reply_pool_prefetch(const ReplyPool* pool, int stage) {
    if (pool) pool->prefetch(stage);
}

DWORD reply_block_capacity(const void* block) { return header_of(block)->capacity; }

void send_block_release(void* block) {
    BlockHeader* header = header_of(block);
    if (header->pool)
        header->pool->give_back(header);
    else
        unmake_block(header);
}

APPFRAME_HOT_PATH void send_blocks_release(void* const* blocks, int count) {
    for (int i = 0; i < count; ++i)
        if (blocks[i]) platform::prefetch_write(header_of(blocks[i]));  // its link is written as it goes back
    for (int i = 0; i < count; ++i)
        if (blocks[i]) send_block_release(blocks[i]);
}

DWORD reply_pool_idle_blocks(const ReplyPool* pool) { return pool ? pool->idle_blocks() : 0; }
DWORD reply_pool_idle_bytes(const ReplyPool* pool) { return pool ? pool->idle_bytes() : 0; }
LONG reply_pool_heap_blocks_made() { return g_made; }
LONG reply_pool_blocks_reused() { return g_reused; }
bool reply_pool_lines_apart() { return ReplyPool::lines_apart(); }

}  // namespace velalink
