#include <gtest/gtest.h>

#include "appframe/memory.h"
#include "standins/support/control.hxx"
#include "standins/utility/control.h"

namespace {

// A block that belongs to the library's own heap.
bool from_memory_manager(const void* block) { return HeapValidate(memory_get_heaphandle(), 0, block) != 0; }

TEST(WideStrings, MakeCopiesTheLibraryCanFree) {
    standin_utility_reset();
    wchar_t* wide = nullptr;
    ASSERT_EQ(S_OK, AllocMultiByteToWideChar("Cafe au lait", &wide));
    EXPECT_STREQ(L"Cafe au lait", wide);
    EXPECT_TRUE(from_memory_manager(wide));

    char* narrow = nullptr;
    ASSERT_EQ(S_OK, AllocWideCharToMultiByte(L"Cafe", &narrow));
    EXPECT_STREQ("Cafe", narrow);
    EXPECT_TRUE(from_memory_manager(narrow));

    wchar_t* copy = nullptr;
    ASSERT_EQ(S_OK, AllocAndCopyStringW(L"history entry", &copy));
    EXPECT_STREQ(L"history entry", copy);
    EXPECT_NE(static_cast<const void*>(L"history entry"), copy);
    EXPECT_TRUE(from_memory_manager(copy));

    FreeStringW(&wide);
    EXPECT_EQ(nullptr, wide);
    FreeStringA(&narrow);
    EXPECT_EQ(nullptr, narrow);
    delete[] copy;  // the console frees its history with the library's delete[]
    FreeStringW(&wide);  // already null: nothing to do
    FreeStringW(nullptr);
    EXPECT_EQ(1, memory_validate());

    auto log = standin::read_texts(standin_utility_log_count, standin_utility_log_get);
    EXPECT_EQ((std::vector<std::string>{"AllocMultiByteToWideChar() = 0x00000000",
                                        "AllocWideCharToMultiByte() = 0x00000000",
                                        "AllocAndCopyStringW() = 0x00000000", "FreeStringW(string)",
                                        "FreeStringA(string)", "FreeStringW(null)"}),
              log);
}

TEST(WideStrings, ReportFailuresWithoutACopy) {
    standin_utility_reset();
    wchar_t* wide = reinterpret_cast<wchar_t*>(1);
    EXPECT_EQ(E_INVALIDARG, AllocMultiByteToWideChar(nullptr, &wide));
    EXPECT_EQ(nullptr, wide);
    EXPECT_EQ(E_POINTER, AllocAndCopyStringW(L"x", nullptr));
    char* narrow = reinterpret_cast<char*>(1);
    EXPECT_EQ(E_INVALIDARG, AllocWideCharToMultiByte(nullptr, &narrow));
    EXPECT_EQ(nullptr, narrow);

    standin_utility_alloc_failure_push(E_OUTOFMEMORY);
    standin_utility_alloc_failure_push(HRESULT_FROM_WIN32(ERROR_NO_UNICODE_TRANSLATION));
    EXPECT_EQ(E_OUTOFMEMORY, AllocAndCopyStringW(L"x", &wide));
    EXPECT_EQ(nullptr, wide);
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_NO_UNICODE_TRANSLATION), AllocMultiByteToWideChar("x", &wide));
    EXPECT_EQ(nullptr, wide);
    ASSERT_EQ(S_OK, AllocMultiByteToWideChar("x", &wide));  // the script is used up
    FreeStringW(&wide);
}

}  // namespace
