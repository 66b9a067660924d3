#include <gtest/gtest.h>

#include <string>

#include "appframe/paths.h"
#include "test_support.hxx"
#include "test_support/path_environment.hxx"

namespace {
bool is_folder(const std::string& path) {
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}
}  // namespace

TEST(Directories, CreateTakesRelativeNamesInTheApplicationFolderAndOneLevelOnly) {
    EXPECT_EQ(0u, directory_create("created_here"));
    EXPECT_TRUE(is_folder(path_test::app_dir() + "created_here"));
    EXPECT_EQ(APPFRAME_FAIL, directory_create("created_here"));  // exists already
    EXPECT_EQ(APPFRAME_FAIL, directory_create("missing_parent\\child"));
    EXPECT_EQ(APPFRAME_FAIL, directory_create(nullptr));
}

TEST(Directories, CreateRecursiveMakesEveryLevelButNotThroughAFile) {
    std::string root = test_support::make_temp_dir("tree");
    EXPECT_EQ(0u, directory_create_recursive((root + "t\\a\\b\\").c_str()));
    EXPECT_TRUE(is_folder(root + "t\\a\\b"));
    EXPECT_EQ(0u, directory_create_recursive((root + "t\\a").c_str()));  // exists: fine
    ASSERT_TRUE(test_support::write_file(root + "file", "x"));
    EXPECT_EQ(APPFRAME_FAIL, directory_create_recursive((root + "file").c_str()));
    EXPECT_EQ(APPFRAME_FAIL, directory_create_recursive((root + "file\\a\\b").c_str()));
    EXPECT_EQ(APPFRAME_FAIL, directory_create_recursive(nullptr));
}

TEST(Directories, ExistIsTrueOnlyForFolders) {
    std::string root = test_support::make_temp_dir("exist");
    ASSERT_TRUE(test_support::write_file(root + "file", "x"));
    EXPECT_EQ(0u, directory_exist(root.c_str()));
    EXPECT_EQ(APPFRAME_FAIL, directory_exist((root + "file").c_str()));
    EXPECT_EQ(APPFRAME_FAIL, directory_exist((root + "none").c_str()));
    EXPECT_EQ(APPFRAME_FAIL, directory_exist(nullptr));
}

TEST(Directories, CopyTheFolderOrOnlyItsContent) {
    std::string root = test_support::make_temp_dir("copy");
    ASSERT_EQ(0u, directory_create_recursive((root + "src\\inner").c_str()));
    ASSERT_TRUE(test_support::write_file(root + "src\\inner\\f.txt", "payload"));
    ASSERT_TRUE(test_support::write_file(root + "src\\top.txt", "top"));

    EXPECT_EQ(0u, directory_copy((root + "src").c_str(), (root + "whole").c_str(), 0));
    EXPECT_EQ("payload", test_support::read_file(root + "whole\\inner\\f.txt"));
    EXPECT_EQ("top", test_support::read_file(root + "whole\\top.txt"));

    ASSERT_EQ(0u, directory_create_recursive((root + "content").c_str()));
    EXPECT_EQ(0u, directory_copy((root + "src").c_str(), (root + "content").c_str(), 1));
    EXPECT_EQ("payload", test_support::read_file(root + "content\\inner\\f.txt"));
    EXPECT_EQ("top", test_support::read_file(root + "content\\top.txt"));
    EXPECT_FALSE(is_folder(root + "content\\src"));

    std::string long_path = root + std::string(258 - root.size(), 'x');
    EXPECT_EQ(APPFRAME_FAIL, directory_copy(long_path.c_str(), (root + "d").c_str(), 0));
    EXPECT_EQ(APPFRAME_FAIL, directory_copy((root + "src").c_str(), long_path.c_str(), 0));
}

TEST(Directories, DeleteRemovesTheFolderWithItsContent) {
    std::string root = test_support::make_temp_dir("delete");
    ASSERT_EQ(0u, directory_create_recursive((root + "gone\\deep").c_str()));
    ASSERT_TRUE(test_support::write_file(root + "gone\\deep\\f.txt", "x"));
    ASSERT_TRUE(test_support::write_file(root + "kept.txt", "x"));
    EXPECT_EQ(0u, directory_delete((root + "gone").c_str()));
    EXPECT_FALSE(is_folder(root + "gone"));
    EXPECT_EQ(0u, directory_delete((root + "kept.txt").c_str()));  // no folder: left alone
    EXPECT_EQ("x", test_support::read_file(root + "kept.txt"));
    EXPECT_EQ(0u, directory_delete((root + "never").c_str()));
    EXPECT_EQ(4u, directory_delete(nullptr));
}
