// Chains and the background thread as the host and the other modules see them.
// The chains and the thread start with the application's start-up, so a freshly
// loaded library refuses insertions and has no background thread.
#include "appframe/chains.h"
#include "test_support/library.hxx"

namespace {

int g_calls = 0;
void APPFRAME_CALL counted(unsigned, void*) { ++g_calls; }
DWORD APPFRAME_CALL job(void*, void*) {
    ++g_calls;
    return 0;
}

}  // namespace

TEST_F(LibraryExports, ChainFunctionsAreExportedUndecorated) {
    expect_exports({"chain_insert", "chain_insert2", "chain_delete", "chain_delete2", "chain_execute",
                    "chain_insert_background_thread", "chain_wait_background_thread",
                    "chain_suspend_background_thread", "chain_resume_background_thread",
                    "chain_get_background_times"});
    EXPECT_EQ(nullptr, proc<FARPROC>("chain_insert@8"));
    EXPECT_EQ(nullptr, proc<FARPROC>("chain_execute@12"));
}

TEST_F(LibraryExports, ChainsRefuseInsertionsUntilStartUp) {
    auto insert = proc<decltype(&chain_insert)>("chain_insert");
    auto insert2 = proc<decltype(&chain_insert2)>("chain_insert2");
    auto remove = proc<decltype(&chain_delete)>("chain_delete");
    auto remove2 = proc<decltype(&chain_delete2)>("chain_delete2");
    auto execute = proc<decltype(&chain_execute)>("chain_execute");
    ASSERT_TRUE(insert && insert2 && remove && remove2 && execute);
    EXPECT_EQ(APPFRAME_FAIL, insert(1, counted));
    EXPECT_EQ(APPFRAME_FAIL, insert2(1, reinterpret_cast<CHAINPROC2>(counted), nullptr, nullptr));
    EXPECT_EQ(0u, remove(1, counted));  // no block on a chain never created
    EXPECT_EQ(0u, remove2(1, reinterpret_cast<CHAINPROC2>(counted), nullptr, nullptr));
    EXPECT_EQ(0u, execute(1, 0, nullptr));
    EXPECT_EQ(APPFRAME_FAIL, execute(48, 0, nullptr));
    EXPECT_EQ(APPFRAME_FAIL, remove(-1, counted));
    EXPECT_EQ(0, g_calls);
}

TEST_F(LibraryExports, BackgroundFunctionsAnswerWithoutTheThread) {
    auto queue = proc<decltype(&chain_insert_background_thread)>("chain_insert_background_thread");
    auto wait = proc<decltype(&chain_wait_background_thread)>("chain_wait_background_thread");
    auto suspend = proc<decltype(&chain_suspend_background_thread)>("chain_suspend_background_thread");
    auto resume = proc<decltype(&chain_resume_background_thread)>("chain_resume_background_thread");
    auto times = proc<decltype(&chain_get_background_times)>("chain_get_background_times");
    ASSERT_TRUE(queue && wait && suspend && resume && times);
    EXPECT_EQ(APPFRAME_FAIL, queue(job, nullptr, nullptr));
    EXPECT_EQ(0u, wait(INFINITE));  // returns at once: nothing to drain
    suspend();
    resume();
    SVAR64 user{1, 2}, kernel{3, 4};
    EXPECT_EQ(APPFRAME_FAIL, times(&user, &kernel));
    EXPECT_EQ(1u, user.lo);
    EXPECT_EQ(0, g_calls);
}
