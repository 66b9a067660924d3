// The library's global allocation operators map onto the memory manager (pool 1).
#include <new>

#include "appframe/memory.h"

void* operator new(std::size_t bytes) {
    void* block = nullptr;
    memory_alloc_new(MEMORY_POOL_LIBRARY, static_cast<DWORD>(bytes), &block, 0);
    return block;
}

void* operator new[](std::size_t bytes) { return operator new(bytes); }
void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept { return operator new(bytes); }
void* operator new[](std::size_t bytes, const std::nothrow_t&) noexcept { return operator new(bytes); }

void operator delete(void* block) noexcept { memory_free(&block); }
void operator delete[](void* block) noexcept { memory_free(&block); }
void operator delete(void* block, std::size_t) noexcept { memory_free(&block); }
void operator delete[](void* block, std::size_t) noexcept { memory_free(&block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { memory_free(&block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { memory_free(&block); }
