// The library-wide list of pools and the library's pool instances.
#include "platform/containers/pool_allocator.hxx"

namespace {

// Constant-initialised, so pools made by any static initialiser find it ready.
SRWLOCK g_pools_lock = SRWLOCK_INIT;
platform::PoolAllocatorBase* g_first_pool = nullptr;

}  // namespace

namespace platform {

PoolAllocatorBase::PoolAllocatorBase() {
    AcquireSRWLockExclusive(&g_pools_lock);
    next_pool_ = g_first_pool;
    g_first_pool = this;
    ReleaseSRWLockExclusive(&g_pools_lock);
}

PoolAllocatorBase::~PoolAllocatorBase() {
    AcquireSRWLockExclusive(&g_pools_lock);
    for (PoolAllocatorBase** link = &g_first_pool; *link; link = &(*link)->next_pool_) {
        if (*link == this) {
            *link = next_pool_;
            break;
        }
    }
    ReleaseSRWLockExclusive(&g_pools_lock);
}

PoolAllocatorBase* PoolAllocatorBase::first_pool() {
    AcquireSRWLockShared(&g_pools_lock);
    PoolAllocatorBase* first = g_first_pool;
    ReleaseSRWLockShared(&g_pools_lock);
    return first;
}

PoolAllocator<28, 1024>& ForegroundCallbackJobPool() {
    static PoolAllocator<28, 1024> pool;
    return pool;
}

PoolAllocator<276, 1024>& FileStreamPool() {
    static PoolAllocator<276, 1024> pool;
    return pool;
}

PoolAllocator<48, 128>& MemStreamPool() {
    static PoolAllocator<48, 128> pool;
    return pool;
}

PoolAllocator<1024, 8>& ScratchPool1024() {
    static PoolAllocator<1024, 8> pool;
    return pool;
}

PoolAllocator<24, 16>& ScratchPool24() {
    static PoolAllocator<24, 16> pool;
    return pool;
}

}  // namespace platform
