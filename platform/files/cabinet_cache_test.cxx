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
    const DWORD before = platform::cabinet_extraction_count(), indexes = platform::cabinet_index_reads();
    EXPECT_EQ("one", read_member(dir_ + "pack.cab\\ONE.TXT"));
    EXPECT_EQ(std::string(70000, 'x') + "two", read_member(dir_ + "pack.cab\\TWO.TXT"));
    EXPECT_EQ("one", read_member(dir_ + "pack.cab\\one.txt"));
    // The two share a folder, small enough that the first read keeps all of
    // it: the others are answered from what was kept.
    EXPECT_EQ(before + 1, platform::cabinet_extraction_count());
    EXPECT_EQ(1u, platform::cabinet_cache_count());
    EXPECT_EQ(indexes + 1, platform::cabinet_index_reads());  // the index was read once
    // A file written since is another cabinet: its index is read again.
    ASSERT_TRUE(test_support::write_file(dir_ + "pack.cab", "not a cabinet any more"));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, platform::cabinet_file_attributes((dir_ + "pack.cab\\TWO.TXT").c_str()));
    EXPECT_EQ("<none>", read_member(dir_ + "pack.cab\\ONE.TXT"));
    EXPECT_EQ(indexes + 2, platform::cabinet_index_reads());
    EXPECT_EQ(1u, platform::cabinet_cache_count());
}

TEST_F(CabinetCache, AnUnusableFileIsNotReadAgainUntilItChangesOrAgesOut) {
    ASSERT_TRUE(test_support::write_file(dir_ + "late.cab", "MSCF and nothing else"));
    const DWORD indexes = platform::cabinet_index_reads();
    EXPECT_EQ("<none>", read_member(dir_ + "late.cab\\ONE.TXT"));
    EXPECT_EQ("<none>", read_member(dir_ + "late.cab\\ONE.TXT"));
    EXPECT_EQ(indexes + 1, platform::cabinet_index_reads());
    const DWORD now = platform::file_clock_now();
    platform::cabinet_cache_age(now + 1000);  // still fresh
    EXPECT_EQ(1u, platform::cabinet_cache_count());
    platform::cabinet_cache_age(now + 300001);
    EXPECT_EQ(0u, platform::cabinet_cache_count());
    EXPECT_EQ("<none>", read_member(dir_ + "late.cab\\ONE.TXT"));
    EXPECT_EQ(indexes + 2, platform::cabinet_index_reads());
    ASSERT_TRUE(test_support::write_file(dir_ + "late.cab", pack_));
    EXPECT_EQ("one", read_member(dir_ + "late.cab\\ONE.TXT"));
}

// A cabinet written anew under its name is read anew, however the rewrite
// keeps what the file system tells of it: with the same size and last write
// time (cp -p, as rsync and restoring a backup do), its folder bytes kept and
// its index are not the new file's; with members grown, neither is its index.
TEST_F(CabinetCache, ACabinetWrittenAnewIsReadAnew) {
    const std::string src = dir_ + "src\\";
    CreateDirectoryA(src.c_str(), nullptr);
    auto fill = [](size_t size, char c) { return std::string(size, c) + std::to_string(size); };
    using Members = std::vector<std::pair<std::string, std::string>>;
    // Stored, so that the same sizes give the same file size.
    auto build = [&](const std::string& name, const Members& members, bool shared) {
        std::vector<platform::CabinetBuildFile> files;
        for (const auto& [member, bytes] : members) {
            if (!test_support::write_file(src + name + "." + member, bytes)) return false;
            files.push_back({src + name + "." + member, member});
        }
        return platform::cabinet_build(dir_.c_str(), name.c_str(), files, !shared, false);
    };
    const struct {
        const char* what;
        bool shared, keep_time;
        Members before, after;
    } cases[] = {
        {"shared folder, same size and time", true, true,
         {{"A.TXT", fill(5000, 'a')}, {"B.TXT", fill(6000, 'b')}},
         {{"A.TXT", fill(5000, 'c')}, {"B.TXT", fill(6000, 'd')}}},
        {"folder each, sizes swapped, same size and time", false, true,
         {{"A.TXT", fill(4000, 'a')}, {"B.TXT", fill(6000, 'b')}},
         {{"A.TXT", fill(6000, 'c')}, {"B.TXT", fill(4000, 'd')}}},
        {"folder each, members grown", false, false,
         {{"A.TXT", fill(4096, 'a')}, {"B.TXT", fill(4096, 'b')}},
         {{"A.TXT", fill(6000, 'c')}, {"B.TXT", fill(6000, 'd')}}},
    };
    int made = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string pack = dir_ + "pack" + std::to_string(made++) + ".cab";
        ASSERT_TRUE(build("old.cab", c.before, c.shared));
        ASSERT_TRUE(build("new.cab", c.after, c.shared));
        const std::string old_bytes = test_support::read_file(dir_ + "old.cab");
        if (c.keep_time) {
            ASSERT_EQ(old_bytes.size(), test_support::read_file(dir_ + "new.cab").size());
        }
        ASSERT_TRUE(test_support::write_file(pack, old_bytes));
        for (const auto& [member, bytes] : c.before) ASSERT_TRUE(bytes == read_member(pack + "\\" + member)) << member;
        const std::string target = cabinet_test::unix_path(pack), next = cabinet_test::unix_path(dir_ + "new.cab");
        const std::string rewrite = c.keep_time ? "touch -r '" + target + "' '" + next + "' && cp -p '" + next + "' '" + target + "'"
                                                : "cp '" + next + "' '" + target + "'";
        ASSERT_EQ(0, cabinet_test::run_shell(rewrite));
        for (const auto& [member, bytes] : c.after) {
            const std::string got = read_member(pack + "\\" + member);
            EXPECT_TRUE(bytes == got) << member << ": " << got.size() << " bytes, " << got.substr(0, 4) << "...";
        }
    }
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
    // c0 is still cached, c1 is read again.
    const DWORD indexes = platform::cabinet_index_reads();
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, platform::cabinet_file_attributes((dir_ + "c0.cab\\ONE.TXT").c_str()));
    EXPECT_EQ(indexes, platform::cabinet_index_reads());
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, platform::cabinet_file_attributes((dir_ + "c1.cab\\ONE.TXT").c_str()));
    EXPECT_EQ(indexes + 1, platform::cabinet_index_reads());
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
