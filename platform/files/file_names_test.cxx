#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "appframe/paths.h"
#include "test_support.hxx"
#include "test_support/path_environment.hxx"

namespace {
bool exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }
}  // namespace

TEST(FileNameTemp, GivesAFreshNameInTheFolderWithoutCreatingIt) {
    std::string dir = test_support::make_temp_dir("tempname");
    ASSERT_TRUE(CreateDirectoryA((dir + "sub").c_str(), nullptr));
    struct Case {
        std::string folder;
        std::string expected_dir;
    } cases[] = {
        {dir + "sub", dir + "sub\\"},
        {dir + "sub\\", dir + "sub\\"},
        {dir + "sub.x", dir + "sub\\"},  // the last part is a folder; its extension is dropped
    };
    for (const Case& c : cases) {
        char out[MAX_PATH];
        ASSERT_EQ(0u, file_name_temp(out, c.folder.c_str())) << c.folder;
        std::string name = out;
        EXPECT_EQ(c.expected_dir, name.substr(0, c.expected_dir.size())) << name;
        EXPECT_EQ(std::string::npos, name.find('.', c.expected_dir.size())) << name;
        EXPECT_GT(name.size(), c.expected_dir.size());
        EXPECT_FALSE(exists(name));
        EXPECT_FALSE(exists(name + ".tmp"));
    }
    char out[MAX_PATH];
    ASSERT_EQ(0u, file_name_temp(out, nullptr));
    EXPECT_EQ(path_test::app_dir(), std::string(out).substr(0, path_test::app_dir().size()));
    EXPECT_EQ(APPFRAME_FAIL, file_name_temp(out, (dir + "missing\\deeper").c_str()));
}

TEST(FileNameValidate, RefusesOrBlanksTheNineReservedCharacters) {
    const char reserved[] = "\"*/:<>?\\|";
    for (const char* p = reserved; *p; ++p) {
        char name[] = "a?b";
        name[1] = *p;
        EXPECT_EQ(APPFRAME_FAIL, file_name_validate(name, 10, FALSE)) << *p;
        EXPECT_EQ(0u, file_name_validate(name, 10, TRUE)) << *p;
        EXPECT_STREQ("a b", name);
    }
    char mixed[] = "a:b*c|d";
    EXPECT_EQ(0u, file_name_validate(mixed, 4, TRUE));  // only the first four characters are examined
    EXPECT_STREQ("a b c|d", mixed);
    char late[] = "ab:c";
    EXPECT_EQ(0u, file_name_validate(late, 2, FALSE));
    char fine[] = "plain name.txt";
    EXPECT_EQ(0u, file_name_validate(fine, 100, FALSE));
    char empty[] = "";
    EXPECT_EQ(APPFRAME_FAIL, file_name_validate(empty, 10, TRUE));
    EXPECT_EQ(APPFRAME_FAIL, file_name_validate(nullptr, 10, TRUE));
}

TEST(FileNameUnique, IsTheLocalTime) {
    SYSTEMTIME before;
    GetLocalTime(&before);
    char out[64];
    ASSERT_EQ(0u, file_generate_unique_name(out, sizeof out));
    unsigned year, month, day, hour, minute, second, milli;
    char rest = 0;
    ASSERT_EQ(7, sscanf(out, "%u-%u-%u_%u-%u-%u-%u%c", &year, &month, &day, &hour, &minute, &second, &milli, &rest))
        << out;
    EXPECT_EQ(before.wYear, year);
    EXPECT_EQ(before.wMonth, month);
    EXPECT_LT(milli, 1000u);
    char small[8];
    EXPECT_EQ(APPFRAME_FAIL, file_generate_unique_name(small, sizeof small));
    EXPECT_EQ(7u, strlen(small));  // the cut text, terminated
    EXPECT_EQ(std::string(out).substr(0, 7), small);
}

TEST(IsSameFile, ComparesIdentityNotText) {
    std::string dir = test_support::make_temp_dir("same");
    std::string a = dir + "a.dat", b = dir + "b.dat", link = dir + "link.dat";
    ASSERT_TRUE(test_support::write_file(a, "one"));
    ASSERT_TRUE(test_support::write_file(b, "one"));
    ASSERT_TRUE(CreateHardLinkA(link.c_str(), a.c_str(), nullptr));
    EXPECT_TRUE(is_same_file("C:\\X", "c:\\x"));  // equal text, not looked up
    EXPECT_TRUE(is_same_file(a.c_str(), link.c_str()));
    EXPECT_TRUE(is_same_file((dir + "sub\\..\\a.dat").c_str(), a.c_str()));
    EXPECT_TRUE(is_same_file(dir.c_str(), (dir + ".").c_str()));  // folders open too
    EXPECT_FALSE(is_same_file(a.c_str(), b.c_str()));
    EXPECT_FALSE(is_same_file(a.c_str(), (dir + "missing.dat").c_str()));
    // A name in the ANSI code page that is no valid UTF-8 is still found.
    std::string ansi = dir + "caf\xE9.dat", ansi_link = dir + "other.dat";
    ASSERT_TRUE(test_support::write_file(ansi, "two"));
    ASSERT_TRUE(CreateHardLinkA(ansi_link.c_str(), ansi.c_str(), nullptr));
    EXPECT_TRUE(is_same_file(ansi.c_str(), ansi_link.c_str()));
    EXPECT_FALSE(is_same_file(nullptr, a.c_str()));
    EXPECT_FALSE(is_same_file(a.c_str(), nullptr));
}
