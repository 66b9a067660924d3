// The memory manager as the host sees it.
#include <vector>

#include "appframe/memory.h"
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

namespace {

int __cdecl ascending(const void* a, const void* b) {
    const int x = *static_cast<const int*>(a), y = *static_cast<const int*>(b);
    return x < y ? -1 : x > y ? 1 : 0;
}
int __cdecl descending(const void* a, const void* b) { return ascending(b, a); }

struct SortWork {
    decltype(&memory_sort) sort;
    MEMORY_COMPARE_PROC compare;
    int wrong = 0;
};

// Sorts many small arrays with one comparator; counts the results out of its order.
DWORD WINAPI sort_many(void* argument) {
    auto& work = *static_cast<SortWork*>(argument);
    unsigned seed = work.compare == ascending ? 1u : 2u;
    for (int round = 0; round < 3000; ++round) {
        int values[48];
        for (int& v : values) v = static_cast<int>((seed = seed * 1103515245u + 12345u) >> 16);
        work.sort(values, 48, sizeof(int), work.compare);
        for (int i = 1; i < 48; ++i)
            if (work.compare(&values[i - 1], &values[i]) > 0) ++work.wrong;
    }
    return 0;
}

}  // namespace

TEST_F(LibraryExports, MemoryBlockFunctionsThroughTheLibrary) {
    auto set = proc<decltype(&memory_set)>("memory_set");
    auto compare = proc<decltype(&memory_compare)>("memory_compare");
    auto swap = proc<decltype(&memory_swap)>("memory_swap");
    auto search = proc<decltype(&memory_search)>("memory_search");
    auto sort = proc<decltype(&memory_sort)>("memory_sort");
    auto validate = proc<decltype(&memory_validate)>("memory_validate");
    auto size_get = proc<decltype(&memory_size_get)>("memory_size_get");
    auto size_set = proc<decltype(&memory_size_set)>("memory_size_set");
    ASSERT_TRUE(set && compare && swap && search && sort && validate && size_get && size_set);

    unsigned char a[11], b[11];
    EXPECT_EQ(0u, set(a, 0x1234, sizeof a));  // the low byte only
    EXPECT_EQ(0x34, a[10]);
    EXPECT_EQ(0u, set(b, 0x34, sizeof b));
    EXPECT_EQ(0, compare(a, b, sizeof a));
    b[9] = 0x35;  // past the last whole word: the byte loop finds it
    EXPECT_EQ(-1, compare(a, b, sizeof a));
    EXPECT_EQ(1, compare(b, a, sizeof a));
    EXPECT_EQ(0, compare(a, b, 9));
    EXPECT_EQ(0u, swap(a, b, sizeof a));
    EXPECT_EQ(0x35, a[9]);
    EXPECT_EQ(0x34, b[9]);

    int values[] = {9, 3, 7, 1, 5};
    EXPECT_EQ(0u, sort(values, 5, sizeof(int), ascending));
    EXPECT_EQ((std::vector<int>{1, 3, 5, 7, 9}), std::vector<int>(values, values + 5));
    void* place = nullptr;
    const int seven = 7, four = 4, ten = 10;
    EXPECT_EQ(1, search(&seven, values, 5, sizeof(int), ascending, &place));
    EXPECT_EQ(&values[3], place);
    EXPECT_EQ(0, search(&four, values, 5, sizeof(int), ascending, &place));
    EXPECT_EQ(&values[2], place) << "where it would go";
    EXPECT_EQ(0, search(&ten, values, 5, sizeof(int), ascending, &place));
    EXPECT_EQ(&values[5], place);

    EXPECT_EQ(1, validate());
    DWORD size = 7;
    EXPECT_EQ(APPFRAME_FAIL, size_get(1, &size)) << "pools have no size to read or set";
    EXPECT_EQ(APPFRAME_FAIL, size_set(1, 4096));
}

// Two modules sorting at once each get their own order.
TEST_F(LibraryExports, MemorySortsOnTwoThreadsKeepTheirOwnComparators) {
    auto sort = proc<decltype(&memory_sort)>("memory_sort");
    ASSERT_TRUE(sort);
    SortWork up{sort, ascending}, down{sort, descending};
    HANDLE threads[] = {CreateThread(nullptr, 0, sort_many, &up, 0, nullptr),
                        CreateThread(nullptr, 0, sort_many, &down, 0, nullptr)};
    ASSERT_TRUE(threads[0] && threads[1]);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForMultipleObjects(2, threads, TRUE, 120000));
    for (HANDLE t : threads) CloseHandle(t);
    EXPECT_EQ(0, up.wrong);
    EXPECT_EQ(0, down.wrong);
}

namespace {

// The host's event callback of the exhausted child: it notes the out-of-memory event in a file.
DWORD APPFRAME_CALL note_out_of_memory(DWORD code, DWORD, DWORD, void*) {
    char path[MAX_PATH] = "";
    GetEnvironmentVariableA("MEMORY_EVENT_FILE", path, sizeof path);
    if (code == 0x2000C) test_support::write_file(path, "out of memory");
    return 0;
}

}  // namespace

// A block the library's pool cannot give: the host hears of it, the user is told and the process ends.
TEST(MemoryExhaustedChild, AskForMoreThanTheAddressSpace) {
    if (!test_support::is_child()) GTEST_SKIP() << "runs only as a child process";
    HMODULE module = LoadLibraryA((test_support::bin_dir() + "appframe.dll").c_str());
    ASSERT_NE(nullptr, module);
    auto open = reinterpret_cast<DWORD(__stdcall*)(const APPOPEN*)>(
        reinterpret_cast<void*>(GetProcAddress(module, "application_open")));
    auto alloc = reinterpret_cast<DWORD(__stdcall*)(int, DWORD, void**, int)>(
        reinterpret_cast<void*>(GetProcAddress(module, "memory_alloc")));
    auto realloc_ = reinterpret_cast<DWORD(__stdcall*)(int, DWORD, void**)>(
        reinterpret_cast<void*>(GetProcAddress(module, "memory_realloc")));
    ASSERT_TRUE(open && alloc && realloc_);
    const APPOPEN callbacks{nullptr, nullptr, nullptr, note_out_of_memory};
    open(&callbacks);
    void* block = nullptr;
    EXPECT_EQ(APPFRAME_FAIL, alloc(MEMORY_POOL_MAY_FAIL, 0xFFFFFF00u, &block, 0)) << "the pool that may fail says so";
    char which[16] = "";
    GetEnvironmentVariableA("MEMORY_EXHAUSTED_CALL", which, sizeof which);
    if (std::string(which) == "realloc") {
        ASSERT_EQ(0u, alloc(MEMORY_POOL_LIBRARY, 16, &block, 0));
        realloc_(MEMORY_POOL_LIBRARY, 0xFFFFFF00u, &block);
    } else {
        alloc(MEMORY_POOL_LIBRARY, 0xFFFFFF00u, &block, 0);
    }
    ADD_FAILURE() << "the process went on";
}

TEST(MemoryExports, ExhaustionOfAPoolThatMustNotFailEndsTheProcessAfterTellingHostAndUser) {
    const std::string dir = test_support::make_temp_dir("memory_exhausted");
    for (const char* call : {"alloc", "realloc"}) {
        const std::string log = dir + call + ".log", event = dir + call + ".event";
        SetEnvironmentVariableA("MEMORY_EXHAUSTED_CALL", call);
        SetEnvironmentVariableA("MEMORY_EVENT_FILE", event.c_str());
        SetEnvironmentVariableA("APPFRAME_MESSAGE_LOG", log.c_str());
        EXPECT_EQ(1u, test_support::run_self("--gtest_filter=MemoryExhaustedChild.* --child")) << call;
        EXPECT_EQ("out of memory", test_support::read_file(event)) << call << ": the host was told first";
        EXPECT_NE(std::string::npos, test_support::read_file(log).find("(type 0x10)")) << call << ": one error box";
    }
    SetEnvironmentVariableA("MEMORY_EXHAUSTED_CALL", nullptr);
    SetEnvironmentVariableA("MEMORY_EVENT_FILE", nullptr);
    SetEnvironmentVariableA("APPFRAME_MESSAGE_LOG", nullptr);
}
