// The cache of opened cabinets: one index read per cabinet in use, one
// extraction per member read, ageing by idle time and by place, threads.
#include <gtest/gtest.h>

#include <vector>

#include "appframe/files.h"
#include "platform/files/cabinets.hxx"
#include "platform/files/file_system.hxx"
#include "test_support.hxx"
#include "test_support/cabinet_fixtures.hxx"
#include "test_thread.hxx"

namespace {

using cabinet_test::read_member;

class CabinetCache : public cabinet_test::CabinetTest {
protected:
    void SetUp() override {
        CabinetTest::SetUp();
        cabinet_test::write_files(dir_, {{"ONE.TXT", "one"}, {"TWO.TXT", std::string(70000, 'x') + "two"}});
        ASSERT_TRUE(cabinet_test::gcab(dir_ + "pack.cab", dir_, {"ONE.TXT", "TWO.TXT"}, true));
        pack_ = test_support::read_file(dir_ + "pack.cab");
    }
    std::string pack_;
};

TEST_F(CabinetCache, EachReadExtractsOnceFromTheCachedIndex) {
    const DWORD before = platform::cabinet_extraction_count();
    EXPECT_EQ("one", read_member(dir_ + "pack.cab\\ONE.TXT"));
    EXPECT_EQ(std::string(70000, 'x') + "two", read_member(dir_ + "pack.cab\\TWO.TXT"));
    EXPECT_EQ("one", read_member(dir_ + "pack.cab\\one.txt"));
    // The two share a folder: the first read decompresses it up to ONE, the
    // second all of it, and the third is answered from what was kept.
    EXPECT_EQ(before + 2, platform::cabinet_extraction_count());
    EXPECT_EQ(1u, platform::cabinet_cache_count());
    // The index is the cached one: the file itself is no longer consulted for it.
    ASSERT_TRUE(test_support::write_file(dir_ + "pack.cab", "not a cabinet any more"));
    EXPECT_EQ(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_NORMAL,
              platform::cabinet_file_attributes((dir_ + "pack.cab\\TWO.TXT").c_str()));
    EXPECT_EQ("<none>", read_member(dir_ + "pack.cab\\ONE.TXT"));  // but the data is read from the file
}

TEST_F(CabinetCache, AnUnusableFileIsNotReadAgainUntilItAgesOut) {
    ASSERT_TRUE(test_support::write_file(dir_ + "late.cab", "MSCF and nothing else"));
    EXPECT_EQ("<none>", read_member(dir_ + "late.cab\\ONE.TXT"));
    ASSERT_TRUE(test_support::write_file(dir_ + "late.cab", pack_));
    EXPECT_EQ("<none>", read_member(dir_ + "late.cab\\ONE.TXT"));
    const DWORD now = platform::file_clock_now();
    platform::cabinet_cache_age(now + 1000);  // still fresh
    EXPECT_EQ(1u, platform::cabinet_cache_count());
    platform::cabinet_cache_age(now + 300001);
    EXPECT_EQ(0u, platform::cabinet_cache_count());
    EXPECT_EQ("one", read_member(dir_ + "late.cab\\ONE.TXT"));
}

TEST_F(CabinetCache, AgeingKeepsTheThousandMostRecent) {
    for (int i = 0; i < 1001; ++i) {
        const std::string copy = dir_ + "c" + std::to_string(i) + ".cab";
        ASSERT_TRUE(CopyFileA((dir_ + "pack.cab").c_str(), copy.c_str(), FALSE));
        ASSERT_EQ(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_NORMAL,
                  platform::cabinet_file_attributes((copy + "\\ONE.TXT").c_str()));
    }
    ASSERT_EQ(1001u, platform::cabinet_cache_count());
    // The oldest is used again, so the second oldest is the one beyond the thousandth.
    EXPECT_EQ("one", read_member(dir_ + "c0.cab\\ONE.TXT"));
    platform::cabinet_cache_age(platform::file_clock_now());
    EXPECT_EQ(1000u, platform::cabinet_cache_count());
    ASSERT_TRUE(test_support::write_file(dir_ + "c0.cab", "gone"));
    ASSERT_TRUE(test_support::write_file(dir_ + "c1.cab", "gone"));
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, platform::cabinet_file_attributes((dir_ + "c0.cab\\ONE.TXT").c_str()));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, platform::cabinet_file_attributes((dir_ + "c1.cab\\ONE.TXT").c_str()));
}

TEST_F(CabinetCache, ASearchOutlivesTheAgeingOfItsCabinet) {
    HANDLE search = nullptr;
    ASSERT_EQ(0u, file_find_open(&search, (dir_ + "pack.cab").c_str(), "*", -1));
    platform::cabinet_cache_age(platform::file_clock_now() + 300001);
    EXPECT_EQ(0u, platform::cabinet_cache_count());
    FINDDATA entry;
    ASSERT_EQ(0u, file_find_next(search, &entry));
    ASSERT_EQ(0u, file_find_next(search, &entry));
    EXPECT_STREQ("TWO", entry.name);
    EXPECT_EQ(70003u, entry.size.lo);
    EXPECT_EQ(APPFRAME_FAIL, file_find_next(search, &entry));
    file_find_close(&search);
}

TEST_F(CabinetCache, ThreadsReadMembersAtTheSameTime) {
    std::vector<test_support::Thread> threads;
    std::vector<int> good(4, 0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 10; ++i) good[t] += read_member(dir_ + (i % 2 ? "pack.cab\\ONE.TXT" : "pack.cab\\TWO.TXT")).size() == (i % 2 ? 3u : 70003u);
        });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ((std::vector<int>{10, 10, 10, 10}), good);
}

TEST_F(CabinetCache, ShutDownForgetsEveryCabinetAndStopsExtraction) {
    EXPECT_EQ("one", read_member(dir_ + "pack.cab\\ONE.TXT"));
    platform::cabinet_system_shutdown();
    EXPECT_EQ(0u, platform::cabinet_cache_count());
    EXPECT_EQ("<none>", read_member(dir_ + "pack.cab\\ONE.TXT"));
    platform::cabinet_system_init();
    EXPECT_EQ("one", read_member(dir_ + "pack.cab\\ONE.TXT"));
}

}  // namespace
