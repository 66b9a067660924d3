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

// What a module holding the heap's handle learns of a block: its heap size is
// the size asked for, and a freed block is no longer allocated in the heap.
TEST_F(LibraryExports, ABlocksHeapSizeIsTheSizeAskedForAndAFreedBlockIsFree) {
    ASSERT_NE(nullptr, module_) << GetLastError();
    auto heap = proc<HANDLE(__stdcall*)()>("memory_get_heaphandle")();
    auto alloc = proc<DWORD(__stdcall*)(int, DWORD, void**, int)>("memory_alloc");
    auto free_ = proc<DWORD(__stdcall*)(void**)>("memory_free");
    for (DWORD size : {24u, 100u, 250u}) {
        void* block = nullptr;
        ASSERT_EQ(0u, alloc(1, size, &block, 0));
        EXPECT_EQ(size, HeapSize(heap, 0, block));
        void* const freed = block;
        free_(&block);
        EXPECT_FALSE(HeapValidate(heap, 0, freed)) << size << ": still allocated after memory_free";
    }
}

namespace {

struct UnloadThread {
    DWORD(__stdcall* alloc)(int, DWORD, void**, int);
    DWORD(__stdcall* free_)(void**);
    HANDLE freed, go;
};

DWORD WINAPI free_then_wait(void* argument) {
    auto* shared = static_cast<UnloadThread*>(argument);
    void* block = nullptr;
    shared->alloc(1, 24, &block, 0);
    shared->free_(&block);
    SetEvent(shared->freed);
    WaitForSingleObject(shared->go, INFINITE);
    return 7;  // ends after the library is gone
}

}  // namespace

// A module loads the library, calls memory_init once without giving it back,
// frees a small block on a thread and unloads the library: the library may
// leave nothing behind that runs when that thread ends.
TEST(MemoryUnloadChild, AThreadEndsCleanlyAfterTheLibraryWasUnloaded) {
    if (!test_support::is_child()) GTEST_SKIP() << "runs only as a child process";
    HMODULE module = LoadLibraryA((test_support::bin_dir() + "appframe.dll").c_str());
    ASSERT_NE(nullptr, module) << GetLastError();
    auto get = [&](const char* name) { return reinterpret_cast<void*>(GetProcAddress(module, name)); };
    auto init = reinterpret_cast<DWORD(__stdcall*)()>(get("memory_init"));
    UnloadThread shared{reinterpret_cast<decltype(shared.alloc)>(get("memory_alloc")),
                        reinterpret_cast<decltype(shared.free_)>(get("memory_free")),
                        CreateEventA(nullptr, TRUE, FALSE, nullptr), CreateEventA(nullptr, TRUE, FALSE, nullptr)};
    ASSERT_TRUE(init && shared.alloc && shared.free_);
    init();  // never matched by memory_deinit
    HANDLE thread = CreateThread(nullptr, 0, free_then_wait, &shared, 0, nullptr);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(shared.freed, 30000));
    ASSERT_TRUE(FreeLibrary(module));
    EXPECT_EQ(nullptr, GetModuleHandleA("appframe.dll")) << "the library is still loaded";
    SetEvent(shared.go);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 30000));
    DWORD code = 0;
    GetExitCodeThread(thread, &code);
    EXPECT_EQ(7u, code);
    CloseHandle(thread);
}

TEST(MemoryExports, AThreadEndsCleanlyAfterTheLibraryWasUnloadedWithItsCountUnbalanced) {
    // A fault as the thread ends would end the child with its code.
    EXPECT_EQ(0u, test_support::run_self("--gtest_filter=MemoryUnloadChild.* --child"));
}
