#include <gtest/gtest.h>

#include "platform/threads/exception_guard.hxx"

namespace {

constexpr DWORD kCode = 0xE0004242;
LONG g_inner_verdict = 0;
int g_inner_calls = 0, g_outer_calls = 0;

LONG __stdcall inner_filter(DWORD code, EXCEPTION_POINTERS*) {
    ++g_inner_calls;
    return code == kCode ? g_inner_verdict : 0;
}
LONG __stdcall outer_filter(DWORD, EXCEPTION_POINTERS*) {
    ++g_outer_calls;
    return 1;
}

DWORD raise_then_return(void*) {
    RaiseException(kCode, 0, 0, nullptr);
    return 77;
}

DWORD inner_call(void* reached) {
    DWORD result = 0;
    const bool completed = platform::call_filtered(inner_filter, raise_then_return, nullptr, &result);
    *static_cast<bool*>(reached) = true;
    return completed ? result : 99;
}

struct Case {
    LONG inner_verdict;
    bool outer_completed;  // the outer call returned normally
    bool inner_returned;   // control came back to the inner caller
    DWORD result;
    int outer_calls;
};

TEST(CallFiltered, VerdictsContinueSearchOrHandle) {
    const Case cases[] = {
        {-1, true, true, 77, 0},   // continue execution: RaiseException returns
        {1, true, true, 99, 0},    // execute handler: the inner call ends through its handler
        {0, false, false, 0, 1},   // continue search: the outer frame handles it
    };
    for (const Case& c : cases) {
        g_inner_verdict = c.inner_verdict;
        g_inner_calls = g_outer_calls = 0;
        bool reached = false;
        DWORD result = 0;
        const bool completed = platform::call_filtered(outer_filter, inner_call, &reached, &result);
        EXPECT_EQ(c.outer_completed, completed) << c.inner_verdict;
        EXPECT_EQ(c.inner_returned, reached) << c.inner_verdict;
        if (completed) {
            EXPECT_EQ(c.result, result) << c.inner_verdict;
        }
        EXPECT_EQ(1, g_inner_calls) << c.inner_verdict;
        EXPECT_EQ(c.outer_calls, g_outer_calls) << c.inner_verdict;
    }
}

DWORD g_seen = 0;
LONG __stdcall recording_filter(DWORD code, EXCEPTION_POINTERS*) {
    g_seen = code;
    return 1;
}

TEST(CallFiltered, AccessViolationIsHandedToTheFilter) {
    DWORD result = 0;
    const bool completed = platform::call_filtered(
        recording_filter, [](void* at) -> DWORD { return *static_cast<volatile DWORD*>(at); }, nullptr, &result);
    EXPECT_FALSE(completed);
    EXPECT_EQ(static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION), g_seen);
    // Afterwards calls through a frame return normally again.
    EXPECT_TRUE(platform::call_filtered(recording_filter, [](void*) -> DWORD { return 5; }, nullptr, &result));
    EXPECT_EQ(5u, result);
}

}  // namespace
