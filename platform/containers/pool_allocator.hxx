// Pools of fixed-size objects carved from large blocks, so that objects made and
// destroyed at a high rate cost no heap call in the common case. Any thread may
// take and give back; both hold the pool's lock shared, and only adding, trimming
// or freeing blocks holds it exclusive.
#pragma once

#include <windows.h>

#include "appframe/memory.h"
#include "platform/containers/concurrent_queue.hxx"

namespace platform {

// Every pool links itself into one library-wide list (newest first).
class PoolAllocatorBase {
public:
    virtual ~PoolAllocatorBase();
    virtual void ReleaseAll() = 0;
    virtual void Trim() = 0;
    virtual LONG UsedCount() = 0;
    virtual LONG FreeCount() = 0;
    virtual LONG Capacity() = 0;
    virtual LONG BlockCount() = 0;
    virtual LONG MaxBlockCount() = 0;
    virtual LONG ObjectsPerBlock() = 0;
    virtual LONG ByteSize() = 0;
    virtual LONG ObjectSize() = 0;

    // The list of pools, for diagnostics.
    static PoolAllocatorBase* first_pool();
    PoolAllocatorBase* next_pool() const { return next_pool_; }

protected:
    PoolAllocatorBase();
    PoolAllocatorBase(const PoolAllocatorBase&) = delete;
    PoolAllocatorBase& operator=(const PoolAllocatorBase&) = delete;

private:
    PoolAllocatorBase* next_pool_;
};

// Objects of S bytes, N to a block.
template <DWORD S, DWORD N>
class PoolAllocator final : public PoolAllocatorBase {
    static_assert(S >= 1 && N >= 1 && S % sizeof(void*) == 0, "the block trailer follows the objects, aligned");

public:
    PoolAllocator() { InitializeSRWLock(&lock_); }
    ~PoolAllocator() override { ReleaseAll(); }

    // A free object, not initialised; never null (block allocation ends the process rather than fail).
    void* Take() {
        AcquireSRWLockShared(&lock_);
        for (Block* block = first_block_; block; block = block->trailer()->next) {
            void* object = nullptr;
            if (block->trailer()->free_list && block->trailer()->free_list->try_take(object)) {
                InterlockedDecrement(&block->trailer()->free_count);
                ReleaseSRWLockShared(&lock_);
                return object;
            }
        }
        ReleaseSRWLockShared(&lock_);

        AcquireSRWLockExclusive(&lock_);
        void* memory = nullptr;
        memory_alloc(MEMORY_POOL_LIBRARY, kBlockBytes, &memory, 0);
        Block* block = static_cast<Block*>(memory);
        *block->trailer() = Trailer{LONG(N), nullptr, first_block_};
        FillBlock(block);
        first_block_ = block;
        if (++block_count_ > most_blocks_) most_blocks_ = block_count_;
        void* object = nullptr;
        block->trailer()->free_list->try_take(object);
        --block->trailer()->free_count;
        ReleaseSRWLockExclusive(&lock_);
        return object;
    }

    // Returns an object (already destroyed by the caller) to its block; an address inside no block is ignored.
    void GiveBack(void* object) {
        AcquireSRWLockShared(&lock_);
        auto* address = static_cast<BYTE*>(object);
        for (Block* block = first_block_; block; block = block->trailer()->next) {
            if (address >= block->objects && address < block->objects + N * S) {
                block->trailer()->free_list->push(object);
                InterlockedIncrement(&block->trailer()->free_count);
                break;
            }
        }
        ReleaseSRWLockShared(&lock_);
    }

    void ReleaseAll() override {
        AcquireSRWLockExclusive(&lock_);
        Block* block = first_block_;
        first_block_ = nullptr;
        block_count_ = 0;
        while (block) block = free_block(block);
        ReleaseSRWLockExclusive(&lock_);
    }

    void Trim() override {
        AcquireSRWLockExclusive(&lock_);
        for (Block** link = &first_block_; *link;) {
            if ((*link)->trailer()->free_count == LONG(N)) {
                *link = free_block(*link);
                --block_count_;
            } else {
                link = &(*link)->trailer()->next;
            }
        }
        ReleaseSRWLockExclusive(&lock_);
    }

    LONG UsedCount() override { return Capacity() - FreeCount(); }
    LONG FreeCount() override {
        AcquireSRWLockShared(&lock_);
        LONG free = 0;
        for (Block* block = first_block_; block; block = block->trailer()->next) free += block->trailer()->free_count;
        ReleaseSRWLockShared(&lock_);
        return free;
    }
    LONG Capacity() override { return block_count_ * LONG(N); }
    LONG BlockCount() override { return block_count_; }
    LONG MaxBlockCount() override { return most_blocks_; }
    LONG ObjectsPerBlock() override { return LONG(N); }
    LONG ByteSize() override { return block_count_ * LONG(kBlockBytes); }
    LONG ObjectSize() override { return LONG(S); }

private:
    struct Block;
    // Follows the N objects of a block.
    struct Trailer {
        LONG free_count;                     // objects now in the free list
        ConcurrentQueue<void*>* free_list;  // addresses of the free objects
        Block* next;
    };
    static_assert(sizeof(Trailer) == 12);
    struct Block {
        BYTE objects[N * S];
        Trailer* trailer() { return reinterpret_cast<Trailer*>(objects + N * S); }
    };
    static constexpr DWORD kBlockBytes = N * S + sizeof(Trailer);

    // Empties or creates the block's free list and puts objects 0 to N-1 on it, in address order.
    void FillBlock(Block* block) {
        Trailer* trailer = block->trailer();
        if (trailer->free_list)
            trailer->free_list->clear();
        else
            trailer->free_list = new ConcurrentQueue<void*>;
        for (DWORD i = 0; i < N; ++i) trailer->free_list->push(block->objects + i * S);
        trailer->free_count = LONG(N);
    }

    // Frees a block and its free list; returns the next block.
    static Block* free_block(Block* block) {
        Block* next = block->trailer()->next;
        delete block->trailer()->free_list;
        void* memory = block;
        memory_free(&memory);
        return next;
    }

    Block* first_block_ = nullptr;  // newest first
    SRWLOCK lock_;
    LONG block_count_ = 0;
    LONG most_blocks_ = 0;
};

// The library's pools; each is created on its first call and destroyed at process exit.
PoolAllocator<28, 1024>& ForegroundCallbackJobPool();
PoolAllocator<276, 1024>& FileStreamPool();
PoolAllocator<48, 128>& MemStreamPool();
PoolAllocator<1024, 8>& ScratchPool1024();
PoolAllocator<24, 16>& ScratchPool24();

}  // namespace platform
