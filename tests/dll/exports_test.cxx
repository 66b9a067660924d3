// Loads the built library the way the host does and reaches it only through
// its export table.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "test_support.hxx"

namespace {

class LibraryExports : public testing::Test {
protected:
    static void SetUpTestSuite() { module_ = LoadLibraryA((test_support::bin_dir() + "appframe.dll").c_str()); }
    static void TearDownTestSuite() {
        if (module_) FreeLibrary(module_);
        module_ = nullptr;
    }
    template <typename T>
    static T proc(const char* name) {
        return reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(module_, name)));
    }
    static HMODULE module_;
};
HMODULE LibraryExports::module_ = nullptr;

}  // namespace

TEST_F(LibraryExports, LoadsAndExportsUndecoratedNames) {
    ASSERT_NE(nullptr, module_) << GetLastError();
    const char* names[] = {"memory_init",  "memory_deinit",  "memory_get_heaphandle", "memory_alloc_new",
                           "memory_alloc", "memory_realloc", "memory_free",           "memory_copy",
                           "memory_set",   "memory_compare", "memory_swap",           "memory_search",
                           "memory_sort",  "memory_validate", "memory_size_get",      "memory_size_set"};
    for (const char* name : names) EXPECT_NE(nullptr, proc<FARPROC>(name)) << name;
    EXPECT_EQ(nullptr, proc<FARPROC>("memory_alloc@16"));
}

TEST_F(LibraryExports, HeapIsUpAfterLoadAndAllocationsWork) {
    ASSERT_NE(nullptr, module_);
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
