// The memory manager as the host sees it.
#include "test_support/library.hxx"

TEST_F(LibraryExports, MemoryFunctionsAreExportedUndecorated) {
    expect_exports({"memory_init", "memory_deinit", "memory_get_heaphandle", "memory_alloc_new", "memory_alloc",
                    "memory_realloc", "memory_free", "memory_copy", "memory_set", "memory_compare", "memory_swap",
                    "memory_search", "memory_sort", "memory_validate", "memory_size_get", "memory_size_set"});
    EXPECT_EQ(nullptr, proc<FARPROC>("memory_alloc@16"));
}

TEST_F(LibraryExports, HeapIsUpAfterLoadAndAllocationsWork) {
    ASSERT_NE(nullptr, module_) << GetLastError();
    auto heap = proc<HANDLE(__stdcall*)()>("memory_get_heaphandle");
    auto alloc = proc<DWORD(__stdcall*)(int, DWORD, void**, int)>("memory_alloc");
    auto free_ = proc<DWORD(__stdcall*)(void**)>("memory_free");
    // The entry hook created the heap before any static object of the library.
    ASSERT_NE(nullptr, heap());
    void* block = nullptr;
    EXPECT_EQ(0u, alloc(1, 100, &block, 1));
    EXPECT_TRUE(HeapValidate(heap(), 0, block));
    free_(&block);
    EXPECT_EQ(nullptr, block);
}
