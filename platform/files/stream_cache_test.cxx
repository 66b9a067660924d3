#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "appframe/chains.h"
#include "appframe/files.h"
#include "appframe/streams.h"
#include "platform/files/file_system.hxx"
#include "platform/threads/chains.hxx"
#include "test_support.hxx"
#include "test_support/file_fixtures.hxx"
#include "test_thread.hxx"

using file_test::read_rest;

namespace {

class StreamCache : public testing::Test {
protected:
    void SetUp() override {
        platform::stream_cache_empty();
        dir_ = test_support::make_temp_dir("cache");
    }
    void TearDown() override { platform::stream_cache_empty(); }

    // A scenery file that exists only inside a cabinet.
    std::string member(int n) {
        const std::string name = dir_ + "pack.cab\\M" + std::to_string(n);
        cabinets_.add_member(name + ".bgl", "member " + std::to_string(n));
        return name;
    }
    std::string open_and_read(const std::string& name, FILEMODE mode = FILEMODE_READ, FILETYPE type = 1) {
        IStream* stream = nullptr;
        if (file_open(&stream, name.c_str(), type, mode) != 0) return "<fail>";
        std::string bytes = read_rest(stream);
        stream->Release();
        return bytes;
    }

    file_test::FakeCabinets cabinets_;
    std::string dir_;
};

}  // namespace

TEST_F(StreamCache, CabinetMembersOpenForReadingOnly) {
    const std::string name = dir_ + "pack.cab\\TEX\\A";
    cabinets_.add_member(name + ".bmp", "bitmap");
    for (FILEMODE mode : {0, 1, 2, 6}) EXPECT_EQ("bitmap", open_and_read(name, mode, 12)) << mode;
    EXPECT_EQ(4, cabinets_.opens);  // not scenery: extracted on every open
    for (FILEMODE mode : {3, 4}) EXPECT_EQ("<fail>", open_and_read(name, mode, 12)) << mode;
    EXPECT_EQ(4, cabinets_.opens);
    // A cabinet is never looked for inside a cabinet.
    cabinets_.add_member(dir_ + "outer.cab\\inner.cab", "cabinet");
    EXPECT_EQ("<fail>", open_and_read(dir_ + "outer.cab\\inner", FILEMODE_READ, 52));
    EXPECT_EQ("cabinet", open_and_read(dir_ + "outer.cab\\inner.cab", FILEMODE_READ, 0));
}

TEST_F(StreamCache, SceneryFromCabinetsIsExtractedOnce) {
    const std::string name = member(1);
    EXPECT_EQ("member 1", open_and_read(name));
    EXPECT_EQ("member 1", open_and_read(name, FILEMODE_READ_SEQUENTIAL));
    EXPECT_EQ(1, cabinets_.opens);
    EXPECT_EQ(1u, platform::stream_cache_count());
    EXPECT_EQ("member 1", open_and_read(name, FILEMODE_READ_UNBUFFERED));  // past the cache, uncached
    EXPECT_EQ(2, cabinets_.opens);
    EXPECT_TRUE(platform::stream_cache_find((name + ".BGL").c_str(), nullptr));  // case does not matter
    EXPECT_FALSE(platform::stream_cache_find((dir_ + "other.bgl").c_str(), nullptr));
}

TEST_F(StreamCache, CompressedSceneryInACabinetIsExpandedOnce) {
    file_test::CompressedScenery file;
    for (int i = 0; i < 400; ++i) file.data += std::to_string(i * 7919) + ",";  // more than the 188-byte probe once packed
    const std::string name = dir_ + "pack.cab\\PACKED";
    cabinets_.add_member(name + ".bgl", file.bytes());
    const std::string expanded = file.bytes().substr(0, 128) + file.data;
    EXPECT_EQ(expanded, open_and_read(name));
    EXPECT_EQ(expanded, open_and_read(name, FILEMODE_READ_RANDOM));
    EXPECT_EQ(1, cabinets_.opens);
    EXPECT_EQ(1u, platform::stream_cache_count());
}

TEST_F(StreamCache, AgeingDropsIdleAndSurplusNodesNobodyHolds) {
    for (int n = 0; n < 5; ++n) open_and_read(member(n));
    IStream* held = nullptr;
    ASSERT_EQ(0u, file_open(&held, member(5).c_str(), 1, FILEMODE_READ));  // the first node, held
    ASSERT_EQ(6u, platform::stream_cache_count());

    DWORD now = platform::file_clock_now();
    platform::stream_cache_age(now);  // the sixth node (member 0) goes
    EXPECT_EQ(5u, platform::stream_cache_count());
    EXPECT_FALSE(platform::stream_cache_find((member(0) + ".bgl").c_str(), nullptr));
    platform::stream_cache_age(now + 200000);  // none idle long enough
    EXPECT_EQ(5u, platform::stream_cache_count());
    platform::stream_cache_age(now + 300000 + 5000);  // all idle; only the held one stays
    EXPECT_EQ(1u, platform::stream_cache_count());
    EXPECT_TRUE(platform::stream_cache_find((member(5) + ".bgl").c_str(), nullptr));
    held->Release();
    platform::stream_cache_age(platform::file_clock_now() + 300000 + 5000);
    EXPECT_EQ(0u, platform::stream_cache_count());

    // A clone handed out holds the cached stream too.
    const std::string name = member(7);
    open_and_read(name);
    IStream* clone = nullptr;
    ASSERT_TRUE(platform::stream_cache_find((name + ".bgl").c_str(), &clone));
    platform::stream_cache_age(platform::file_clock_now() + 300000 + 5000);
    EXPECT_EQ(1u, platform::stream_cache_count());
    EXPECT_EQ("member 7", read_rest(clone));
    clone->Release();
}

TEST_F(StreamCache, AddingAgesFirstAndKeepsOneNodePerPath) {
    for (int n = 0; n < 8; ++n) open_and_read(member(n));
    EXPECT_EQ(6u, platform::stream_cache_count());  // aged to five before each addition
    IStream* stream = MemStream_Create(4, 0, nullptr, 0, nullptr, 0);
    platform::stream_cache_add((member(7) + ".bgl").c_str(), stream);  // already there: ignored
    platform::stream_cache_add("", stream);
    platform::stream_cache_add((dir_ + "x.bgl").c_str(), nullptr);
    EXPECT_EQ(6u, platform::stream_cache_count());
    EXPECT_EQ(0u, stream->Release());  // ours was the only reference: the cache took none
}

TEST_F(StreamCache, TheAgeingTickAgesOnEveryEighthCall) {
    open_and_read(member(0));
    std::vector<int> ageing_calls;
    for (int call = 1; call <= 24; ++call) {
        const size_t before = cabinets_.ageing_times.size();
        for (int n = 1; n <= 5; ++n) open_and_read(member(10 * call + n));  // six nodes between ticks
        platform::file_cache_ageing_tick(0, nullptr);
        if (cabinets_.ageing_times.size() > before) {
            ageing_calls.push_back(call);
            EXPECT_EQ(5u, platform::stream_cache_count()) << call;  // the stream cache aged with the cabinets
        }
    }
    ASSERT_EQ(3u, ageing_calls.size());
    EXPECT_EQ(8, ageing_calls[1] - ageing_calls[0]);
    EXPECT_EQ(8, ageing_calls[2] - ageing_calls[1]);
}

TEST_F(StreamCache, AgeingRunsOnItsChainBetweenStartAndStop) {
    platform::chain_system_init();
    platform::file_cache_ageing_start();
    for (int i = 0; i < 8; ++i) chain_execute(platform::kAgeingChain, 0, nullptr);
    EXPECT_EQ(1u, cabinets_.ageing_times.size());
    platform::file_cache_ageing_stop();
    for (int i = 0; i < 16; ++i) chain_execute(platform::kAgeingChain, 0, nullptr);
    EXPECT_EQ(1u, cabinets_.ageing_times.size());
    platform::chain_system_shutdown();
}

TEST_F(StreamCache, ClonesServeManyThreadsAtOnce) {
    const std::string name = member(1);
    std::atomic<int> wrong{0};
    std::vector<test_support::Thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i)
                if (open_and_read(name) != "member 1") ++wrong;
        });
    for (test_support::Thread& thread : threads) thread.join();
    EXPECT_EQ(0, wrong.load());
    EXPECT_EQ(1u, platform::stream_cache_count());
}

TEST(FileSystem, ShutdownEmptiesTheCachesAndFreesTheFileTypes) {
    if (!test_support::is_child()) {
        EXPECT_EQ(0u, test_support::run_self("--gtest_filter=FileSystem.ShutdownEmptiesTheCachesAndFreesTheFileTypes --child"));
        return;
    }
    // In a child: the shut-down takes the registered file types from the whole process.
    file_test::FakeCabinets cabinets;
    platform::file_system_init();
    EXPECT_EQ(1, cabinets.inits);
    const std::string name = test_support::make_temp_dir("shutdown") + "pack.cab\\S";
    cabinets.add_member(name + ".bgl", "s");
    IStream* stream = nullptr;
    ASSERT_EQ(0u, file_open(&stream, name.c_str(), 1, FILEMODE_READ));
    stream->Release();
    char extension[] = ".shutdown";
    FILETYPE type = 0;
    ASSERT_EQ(0u, file_type_register(extension, &type));
    ASSERT_EQ(1u, platform::stream_cache_count());
    platform::file_system_shutdown();
    EXPECT_EQ(0u, platform::stream_cache_count());
    EXPECT_EQ(1, cabinets.shutdowns);
    EXPECT_STREQ("", get_file_extension(type));
}
