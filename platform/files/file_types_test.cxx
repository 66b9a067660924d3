#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "appframe/paths.h"
#include "platform/files/paths.hxx"
#include "test_thread.hxx"

namespace {

// Registration numbers depend on what was registered before: start each test from an empty list.
class FileTypes : public testing::Test {
protected:
    void SetUp() override { platform::file_types_free(); }
    void TearDown() override { platform::file_types_free(); }
};

}  // namespace

TEST_F(FileTypes, BuiltInExtensionsByNumber) {
    struct Case {
        FILETYPE type;
        const char* extension;
    } cases[] = {{0, ""},       {1, ".bgl"},   {36, ".cfg"},     {39, ".flt"},   {47, ".fx"},  {52, ".cab"},
                 {62, ".anim"}, {66, ".qvsave"}, {73, ".pnl"},  {78, ".sxml"},  {-2, ""},     {-1, ""},
                 {79, ""},      {-100, ""}};
    for (const Case& c : cases) EXPECT_STREQ(c.extension, get_file_extension(c.type)) << c.type;
}

TEST_F(FileTypes, FindMapsTextToTheFirstMatchingRowAndUpperCasesInPlace) {
    struct Case {
        const char* text;
        FILETYPE type;
    } cases[] = {{".PNL", 25}, {".pnl", 25}, {"", 0}, {".Cfg", 36}, {".QVSAVE", 66}, {".xmlx", 63}};
    for (const Case& c : cases) {
        char text[16];
        strcpy(text, c.text);
        FILETYPE type = 1234;
        EXPECT_EQ(0u, platform::file_type_find(text, &type)) << c.text;
        EXPECT_EQ(c.type, type) << c.text;
    }
    char unknown[] = ".zzz";
    FILETYPE type = 1234;
    EXPECT_EQ(APPFRAME_FAIL, platform::file_type_find(unknown, &type));
    EXPECT_EQ(1234, type);
    EXPECT_STREQ(".ZZZ", unknown);
}

TEST_F(FileTypes, RegisterNumbersNewExtensionsFromSeventyNineAndKeepsThem) {
    char abc[] = ".abc";
    FILETYPE type = 0;
    ASSERT_EQ(0u, file_type_register(abc, &type));
    EXPECT_EQ(79, type);
    EXPECT_STREQ(".ABC", abc);
    char again[] = ".Abc";
    FILETYPE same = 0;
    EXPECT_EQ(0u, file_type_register(again, &same));
    EXPECT_EQ(79, same);
    char other[] = "xyz";  // without a dot it is stored as given, upper-cased
    ASSERT_EQ(0u, file_type_register(other, &type));
    EXPECT_EQ(80, type);
    EXPECT_STREQ(".ABC", get_file_extension(79));
    EXPECT_STREQ("XYZ", get_file_extension(80));
    EXPECT_STREQ("", get_file_extension(81));  // one past the list
    char builtin[] = ".cab";
    ASSERT_EQ(0u, file_type_register(builtin, &type));
    EXPECT_EQ(52, type);
    EXPECT_EQ(APPFRAME_FAIL, file_type_register(nullptr, &type));

    platform::file_types_free();
    EXPECT_STREQ("", get_file_extension(79));
    char fresh[] = ".def";
    ASSERT_EQ(0u, file_type_register(fresh, &type));
    EXPECT_EQ(79, type);
}

TEST_F(FileTypes, FindFileExtensionCopiesCutToTheBuffer) {
    char out[8] = "junk";
    EXPECT_EQ(0u, find_file_extension(66, out, sizeof out));
    EXPECT_STREQ(".qvsave", out);
    EXPECT_EQ(0u, find_file_extension(36, out, 3));
    EXPECT_STREQ(".c", out);
    EXPECT_EQ(0u, find_file_extension(-2, out, sizeof out));
    EXPECT_STREQ("", out);
    EXPECT_EQ(APPFRAME_FAIL, find_file_extension(36, nullptr, 8));
}

TEST_F(FileTypes, AddExtensionAppendsUnlessTheNameEndsWithIt) {
    struct Case {
        const char* name;
        FILETYPE type;
        const char* result;
    } cases[] = {{"x", 36, "x.cfg"},     {"x.CFG", 36, "x.CFG"}, {".cfg", 36, ".cfg.cfg"},  // not longer than it
                 {"x.cfgz", 36, "x.cfgz.cfg"}, {"x", 0, "x"},   {"x", -2, "x"},  {"x", 5000, "x"}};
    for (const Case& c : cases) {
        char out[MAX_PATH];
        ASSERT_EQ(0u, platform::file_name_add_extension(out, c.name, c.type)) << c.name;
        EXPECT_STREQ(c.result, out);
    }
    char out[MAX_PATH];
    std::string fits(MAX_PATH - 5, 'a'), too_long(MAX_PATH - 4, 'a');
    EXPECT_EQ(0u, platform::file_name_add_extension(out, fits.c_str(), 36));
    EXPECT_EQ(APPFRAME_FAIL, platform::file_name_add_extension(out, too_long.c_str(), 36));
}

// The list is shared by every thread that splits paths: each text gets exactly one number.
TEST_F(FileTypes, ConcurrentRegistrationGivesEachTextOneNumber) {
    constexpr int kThreads = 8, kTexts = 40;
    std::vector<std::vector<FILETYPE>> seen(kThreads, std::vector<FILETYPE>(kTexts));
    std::vector<test_support::Thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t, &seen] {
            for (int i = 0; i < kTexts; ++i) {
                char text[16];
                sprintf(text, ".t%d", (i + t * 7) % kTexts);
                FILETYPE type = 0;
                file_type_register(text, &type);
                seen[t][(i + t * 7) % kTexts] = type;
            }
        });
    for (test_support::Thread& thread : threads) thread.join();
    std::set<FILETYPE> numbers;
    for (int i = 0; i < kTexts; ++i) {
        for (int t = 1; t < kThreads; ++t) EXPECT_EQ(seen[0][i], seen[t][i]) << i;
        char expected[16];
        sprintf(expected, ".T%d", i);
        EXPECT_STREQ(expected, get_file_extension(seen[0][i]));
        numbers.insert(seen[0][i]);
    }
    EXPECT_EQ(static_cast<size_t>(kTexts), numbers.size());
    EXPECT_EQ(79, *numbers.begin());
    EXPECT_EQ(79 + kTexts - 1, *numbers.rbegin());
}
