#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "appframe/chains.h"
#include "platform/threads/chains.hxx"

namespace {

constexpr CHAINID kChain = 12;  // a chain the library itself never runs

std::vector<std::string> g_log;

void log_call(const char* name, unsigned code, void* pointer) {
    g_log.push_back(std::string(name) + ":" + std::to_string(code) + ":" +
                    std::to_string(reinterpret_cast<uintptr_t>(pointer)));
}

void APPFRAME_CALL first(unsigned code, void* pointer) { log_call("first", code, pointer); }
void APPFRAME_CALL second(unsigned code, void* pointer) { log_call("second", code, pointer); }
void APPFRAME_CALL four(unsigned code, void* pointer, void* user1, void* user2) {
    log_call("four", code, pointer);
    g_log.back() += ":" + std::to_string(reinterpret_cast<uintptr_t>(user1)) + ":" +
                    std::to_string(reinterpret_cast<uintptr_t>(user2));
}

// Inserts `second` on the running chain once.
void APPFRAME_CALL inserts_second(unsigned code, void* pointer) {
    log_call("inserter", code, pointer);
    if (code == 1) chain_insert(kChain, second);
}

void APPFRAME_CALL deletes_itself(unsigned code, void* pointer) {
    log_call("self", code, pointer);
    g_log.push_back("delete=" + std::to_string(chain_delete(kChain, deletes_itself)));
}

void APPFRAME_CALL deletes_second(unsigned code, void* pointer) {
    log_call("deleter", code, pointer);
    chain_delete(kChain, second);
}

// Runs the chain again from inside (code 1 only) and deletes `first` there.
void APPFRAME_CALL nests(unsigned code, void* pointer) {
    log_call("nest", code, pointer);
    if (code != 1) return;
    chain_delete(kChain, first);
    chain_execute(kChain, 2, nullptr);
    g_log.push_back("count=" + std::to_string(platform::chain_list(kChain)->count));
}

class Chains : public testing::Test {
protected:
    void SetUp() override {
        g_log.clear();
        platform::chain_system_init();
    }
    void TearDown() override { platform::chain_system_shutdown(); }
    static std::vector<std::string> run(unsigned code = 7, void* pointer = reinterpret_cast<void*>(9)) {
        g_log.clear();
        EXPECT_EQ(0u, chain_execute(kChain, code, pointer));
        return g_log;
    }
    using Log = std::vector<std::string>;
};

TEST(ChainsNotReady, InsertIsRefusedBeforeStartAndAfterShutdown) {
    EXPECT_EQ(APPFRAME_FAIL, chain_insert(kChain, first));
    EXPECT_EQ(APPFRAME_FAIL, chain_insert2(kChain, four, nullptr, nullptr));
    EXPECT_EQ(nullptr, platform::chain_list(kChain));
    platform::chain_system_init();
    ASSERT_EQ(0u, chain_insert(kChain, first));
    platform::chain_system_shutdown();
    EXPECT_EQ(nullptr, platform::chain_list(kChain));  // freed with the chains
    EXPECT_EQ(APPFRAME_FAIL, chain_insert(kChain, first));
    EXPECT_EQ(0u, chain_delete(kChain, first));  // no block: nothing to delete
    EXPECT_EQ(0u, chain_execute(kChain, 0, nullptr));
}

TEST_F(Chains, RunsBothFormsInInsertionOrderWithDuplicates) {
    ASSERT_EQ(0u, chain_insert(kChain, first));
    ASSERT_EQ(0u, chain_insert2(kChain, four, reinterpret_cast<void*>(3), reinterpret_cast<void*>(4)));
    ASSERT_EQ(0u, chain_insert(kChain, first));
    EXPECT_EQ((Log{"first:7:9", "four:7:9:3:4", "first:7:9"}), run());
    EXPECT_EQ(nullptr, platform::chain_list(kChain + 1));  // other chains stay untouched
}

TEST_F(Chains, IdsOutsideTheTableAreRefused) {
    for (CHAINID id : {-1, CHAIN_COUNT, 0x7FFFFFFF, static_cast<CHAINID>(0x80000000)}) {
        EXPECT_EQ(APPFRAME_FAIL, chain_insert(id, first)) << id;
        EXPECT_EQ(APPFRAME_FAIL, chain_insert2(id, four, nullptr, nullptr)) << id;
        EXPECT_EQ(APPFRAME_FAIL, chain_delete(id, first)) << id;
        EXPECT_EQ(APPFRAME_FAIL, chain_delete2(id, four, nullptr, nullptr)) << id;
        EXPECT_EQ(APPFRAME_FAIL, chain_execute(id, 0, nullptr)) << id;
    }
    EXPECT_EQ(0u, chain_insert(0, first));
    EXPECT_EQ(0u, chain_insert(CHAIN_COUNT - 1, first));
}

TEST_F(Chains, DeleteResults) {
    const auto u1 = reinterpret_cast<void*>(1), u2 = reinterpret_cast<void*>(2);
    EXPECT_EQ(0u, chain_delete(kChain, first));  // chain never created
    ASSERT_EQ(0u, chain_insert(kChain, first));
    ASSERT_EQ(0u, chain_insert2(kChain, four, u1, u2));
    ASSERT_EQ(0u, chain_insert(kChain, first));
    EXPECT_EQ(APPFRAME_FAIL, chain_delete(kChain, second));
    EXPECT_EQ(APPFRAME_FAIL, chain_delete2(kChain, four, u1, u1));
    EXPECT_EQ(APPFRAME_FAIL, chain_delete2(kChain, four, nullptr, nullptr));
    EXPECT_EQ(0u, chain_delete(kChain, first));  // the first of the two only
    EXPECT_EQ((Log{"four:7:9:1:2", "first:7:9"}), run());
    EXPECT_EQ(0u, chain_delete(kChain, reinterpret_cast<CHAINPROC>(four)));  // by callback, whatever the form
    EXPECT_EQ((Log{"first:7:9"}), run());
    ASSERT_EQ(0u, chain_insert2(kChain, four, u1, u2));
    EXPECT_EQ(0u, chain_delete2(kChain, four, u1, u2));
    EXPECT_EQ(0u, chain_delete(kChain, first));
    EXPECT_EQ(0u, platform::chain_list(kChain)->count);
    EXPECT_EQ(APPFRAME_FAIL, chain_delete(kChain, first));  // empty, but the block stays
    EXPECT_EQ((Log{}), run());
}

TEST_F(Chains, BlockGrowsByTenAndKeepsEntries) {
    for (int i = 0; i < 10; ++i) ASSERT_EQ(0u, chain_insert(kChain, i % 2 ? second : first));
    EXPECT_EQ(10u, platform::chain_list(kChain)->capacity);
    ASSERT_EQ(0u, chain_insert(kChain, first));
    EXPECT_EQ(20u, platform::chain_list(kChain)->capacity);
    for (int i = 0; i < 10; ++i) ASSERT_EQ(0u, chain_insert(kChain, second));
    ASSERT_EQ(30u, platform::chain_list(kChain)->capacity);
    const platform::ChainList* list = platform::chain_list(kChain);
    EXPECT_EQ(21u, list->count);
    EXPECT_EQ(reinterpret_cast<void*>(second), const_cast<platform::ChainList*>(list)->entries()[20].callback);
    const auto log = run();
    ASSERT_EQ(21u, log.size());
    EXPECT_EQ("second:7:9", log[1]);
    EXPECT_EQ("first:7:9", log[10]);
}

TEST_F(Chains, CallbackInsertedDuringThePassRunsInIt) {
    ASSERT_EQ(0u, chain_insert(kChain, inserts_second));
    // Nine more fill the first block, so the insertion moves it mid-pass.
    for (int i = 0; i < 9; ++i) ASSERT_EQ(0u, chain_insert(kChain, first));
    const auto log = run(1);
    ASSERT_EQ(11u, log.size());
    EXPECT_EQ("second:1:9", log.back());
    EXPECT_EQ(20u, platform::chain_list(kChain)->capacity);
}

TEST_F(Chains, SelfDeletionIsMarkedThenCompactedAfterThePass) {
    ASSERT_EQ(0u, chain_insert(kChain, deletes_itself));
    ASSERT_EQ(0u, chain_insert(kChain, first));
    EXPECT_EQ((Log{"self:7:9", "delete=0", "first:7:9"}), run());
    EXPECT_EQ(1u, platform::chain_list(kChain)->count);
    EXPECT_EQ(0, platform::chain_list(kChain)->pending);
    EXPECT_EQ((Log{"first:7:9"}), run());
}

TEST_F(Chains, DeletingAnEntryBehindStopsItRunningInThePass) {
    ASSERT_EQ(0u, chain_insert(kChain, deletes_second));
    ASSERT_EQ(0u, chain_insert(kChain, second));
    ASSERT_EQ(0u, chain_insert(kChain, first));
    EXPECT_EQ((Log{"deleter:7:9", "first:7:9"}), run());
    EXPECT_EQ(2u, platform::chain_list(kChain)->count);
}

TEST_F(Chains, NestedRunCompletesAndDeletionsWaitForTheOuterEnd) {
    ASSERT_EQ(0u, chain_insert(kChain, nests));
    ASSERT_EQ(0u, chain_insert(kChain, first));
    ASSERT_EQ(0u, chain_insert(kChain, second));
    // Inside, `first` is already marked; it stays in the block until the outer run ends.
    EXPECT_EQ((Log{"nest:1:0", "nest:2:0", "second:2:0", "count=3", "second:1:0"}), run(1, nullptr));
    EXPECT_EQ(2u, platform::chain_list(kChain)->count);
    EXPECT_EQ(0u, platform::chain_list(kChain)->depth);
}

}  // namespace
