#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "appframe/tables.h"
#include "test_thread.hxx"

namespace {

class StringTable : public testing::Test {
protected:
    void make(int buckets, DWORD user_data, DWORD flags) { ASSERT_EQ(0u, strtbl_create(buckets, user_data, flags, &table_)); }
    void TearDown() override {
        EXPECT_EQ(0u, strtbl_destroy(&table_));
        EXPECT_EQ(nullptr, table_);
    }
    // Every entry: text -> reference count.
    std::map<std::string, DWORD> entries() {
        std::map<std::string, DWORD> result;
        strtbl_enum(table_, collect, &result);
        return result;
    }
    static void APPFRAME_CALL collect(_StringTable*, void* context, const char* text, DWORD count, void*) {
        (*static_cast<std::map<std::string, DWORD>*>(context))[text] = count;
    }
    _StringTable* table_ = nullptr;
};

// The layout right after _StringTable's lock: bucket count, user data size, flags.
const DWORD* header(_StringTable* table) {
    return reinterpret_cast<const DWORD*>(reinterpret_cast<const char*>(table) + sizeof(CRITICAL_SECTION));
}

}  // namespace

TEST_F(StringTable, CreateDefaultsTo71BucketsAndRoundsUserData) {
    make(0, 5, 0);
    EXPECT_EQ(71u, header(table_)[0]);
    EXPECT_EQ(8u, header(table_)[1]);
    const char* stored = strtbl_add(table_, "Arial,12");
    auto* data = static_cast<unsigned char*>(strtbl_get_data_ptr(table_, stored));
    ASSERT_NE(nullptr, data);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(0, data[i]) << i;
    // The user data lies right before the entry's next pointer, count and length.
    EXPECT_EQ(stored - 8 - 8, reinterpret_cast<const char*>(data));
    EXPECT_EQ(8u, *reinterpret_cast<const WORD*>(stored - 2));  // the stored length
}

TEST_F(StringTable, InterningIgnoresCaseUnlessAsked) {
    make(0, 0, 0);
    const char* first = strtbl_add(table_, "Font");
    EXPECT_STREQ("Font", first);
    EXPECT_EQ(first, strtbl_add(table_, "FONT"));
    EXPECT_EQ(first, strtbl_find(table_, "font"));
    EXPECT_EQ((std::map<std::string, DWORD>{{"Font", 2}}), entries());
    EXPECT_EQ(nullptr, strtbl_get_data_ptr(table_, first));  // no user data
    EXPECT_EQ(nullptr, strtbl_find(table_, "Fonts"));

    _StringTable* exact = nullptr;
    ASSERT_EQ(0u, strtbl_create(7, 0, STRTBL_CASE_SENSITIVE, &exact));
    const char* a = strtbl_add(exact, "Font");
    const char* b = strtbl_add(exact, "FONT");
    EXPECT_NE(a, b);
    EXPECT_EQ(nullptr, strtbl_find(exact, "font"));
    strtbl_destroy(&exact);
}

TEST_F(StringTable, RemoveCountsDownAndPurgeFreesAtOnce) {
    make(3, 4, 0);
    const char* stored = strtbl_add(table_, "shared");
    strtbl_add(table_, "shared");
    EXPECT_EQ(stored, strtbl_remove(table_, "shared"));
    EXPECT_EQ(nullptr, strtbl_remove(table_, "shared"));
    EXPECT_EQ(nullptr, strtbl_find(table_, "shared"));
    EXPECT_EQ(nullptr, strtbl_remove(table_, "shared"));  // unknown now

    for (int i = 0; i < 3; ++i) strtbl_add(table_, "purged");
    strtbl_add(table_, "kept");
    EXPECT_EQ(nullptr, strtbl_purge(table_, "PURGED"));
    EXPECT_EQ(nullptr, strtbl_find(table_, "purged"));
    EXPECT_EQ(nullptr, strtbl_purge(table_, "absent"));
    EXPECT_EQ((std::map<std::string, DWORD>{{"kept", 1}}), entries());
}

TEST_F(StringTable, ManyEntriesSharingBucketsStayDistinct) {
    make(3, 0, 0);
    std::map<std::string, DWORD> expected;
    for (int i = 0; i < 200; ++i) {
        std::string text = "name" + std::to_string(i);
        strtbl_add(table_, text.c_str());
        if (i % 3 == 0) strtbl_add(table_, text.c_str());
        expected[text] = i % 3 == 0 ? 2 : 1;
    }
    // Anagrams have the same hash.
    strtbl_add(table_, "ab");
    strtbl_add(table_, "ba");
    expected["ab"] = expected["ba"] = 1;
    EXPECT_EQ(expected, entries());
    for (int i = 0; i < 200; i += 2) strtbl_purge(table_, ("name" + std::to_string(i)).c_str());
    for (int i = 0; i < 200; ++i) {
        const std::string text = "name" + std::to_string(i);
        const char* found = strtbl_find(table_, text.c_str());
        if (i % 2 == 0)
            EXPECT_EQ(nullptr, found) << text;
        else
            EXPECT_STREQ(text.c_str(), found);
    }
}

TEST_F(StringTable, AnAddThatWouldWrapTheCountFails) {
    make(0, 0, 0);
    const char* stored = nullptr;
    for (int i = 0; i < 0xFFFF; ++i) stored = strtbl_add(table_, "busy");
    EXPECT_EQ(nullptr, strtbl_add(table_, "busy"));
    EXPECT_EQ((std::map<std::string, DWORD>{{"busy", 0xFFFF}}), entries());
    EXPECT_EQ(stored, strtbl_remove(table_, "busy"));  // still in use
}

TEST_F(StringTable, TextsTooLongForTheLengthFieldAreRefused) {
    make(0, 0, 0);
    const std::string longest(0xFFFF, 'x'), too_long(0x10000, 'x');
    EXPECT_NE(nullptr, strtbl_add(table_, longest.c_str()));
    EXPECT_EQ(nullptr, strtbl_add(table_, too_long.c_str()));
    EXPECT_EQ(nullptr, strtbl_find(table_, too_long.c_str()));
    EXPECT_EQ(1u, entries().size());
}

TEST(StringTableCreate, RefusesSizesThatCannotBeAllocated) {
    _StringTable* table = reinterpret_cast<_StringTable*>(1);
    EXPECT_EQ(0xFFFFFFFFu, strtbl_create(-1, 0, 0, &table));
    EXPECT_EQ(nullptr, table);
    EXPECT_EQ(0xFFFFFFFFu, strtbl_create(0, 0xFFFFFFFE, 0, &table));
    EXPECT_EQ(nullptr, table);
    EXPECT_EQ(0u, strtbl_destroy(&table));
}

namespace {
void APPFRAME_CALL remove_each(_StringTable* table, void* context, const char* text, DWORD, void* data) {
    ++*static_cast<int*>(context);
    EXPECT_EQ(strtbl_get_data_ptr(table, text), data);
    strtbl_purge(table, text);
}
}  // namespace

TEST_F(StringTable, EnumerationMayFreeTheCurrentEntry) {
    make(2, 12, STRTBL_LOCKING);
    for (const char* text : {"a", "b", "c", "d", "e"}) strtbl_add(table_, text);
    int visited = 0;
    strtbl_enum(table_, remove_each, &visited);
    EXPECT_EQ(5, visited);
    EXPECT_TRUE(entries().empty());
    strtbl_enum(nullptr, remove_each, &visited);  // nothing
    EXPECT_EQ(5, visited);
}

TEST_F(StringTable, LockingTablesSerialiseConcurrentUse) {
    make(0, 0, STRTBL_LOCKING);
    std::vector<test_support::Thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([this] {
            for (int i = 0; i < 2000; ++i) {
                const std::string text = "key" + std::to_string(i % 50);
                strtbl_add(table_, text.c_str());
                strtbl_remove(table_, text.c_str());
                strtbl_add(table_, text.c_str());
            }
        });
    }
    for (auto& t : threads) t.join();
    const auto all = entries();
    ASSERT_EQ(50u, all.size());
    for (const auto& [text, count] : all) EXPECT_EQ(160u, count) << text;  // 4 threads x 40 net additions
}
