#include <gtest/gtest.h>

#include <string>

#include "appframe/files.h"
#include "platform/files/file_system.hxx"
#include "test_support.hxx"
#include "test_support/file_fixtures.hxx"

using test_support::read_file;
using test_support::write_file;

namespace {

DWORD windows_attributes(const std::string& path) { return GetFileAttributesA(path.c_str()); }

}  // namespace

TEST(FileAttributes, SetsAndSystemWordsMapBothWays) {
    struct Case {
        DWORD windows;
        FILEATTRIBUTES set;
    } cases[] = {
        {FILE_ATTRIBUTE_NORMAL, 1},
        {FILE_ATTRIBUTE_ARCHIVE, 4},
        {FILE_ATTRIBUTE_NORMAL | FILE_ATTRIBUTE_ARCHIVE, 5},
        {FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_NORMAL, 3},
        {FILE_ATTRIBUTE_HIDDEN, 8},
        {FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY, 18},
        {FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN, 14},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.set, platform::attribute_set_of(c.windows)) << c.windows;
        EXPECT_EQ(c.windows, platform::windows_attributes_of(c.set)) << c.set;
    }
    EXPECT_EQ(0u, platform::attribute_set_of(FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_TEMPORARY));
}

TEST(FileAttributes, ReadAndWrittenOnRealFiles) {
    const std::string dir = test_support::make_temp_dir("attributes");
    const std::string file = dir + "a.txt";
    ASSERT_TRUE(write_file(file, "a"));
    const DWORD hidden_read_only = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN;
    ASSERT_EQ(0u, file_attributes_set(FILEATTRIBUTES_READ_ONLY | FILEATTRIBUTES_HIDDEN, (dir + "a").c_str(), 41));
    EXPECT_EQ(hidden_read_only, windows_attributes(file) & hidden_read_only);
    FILEATTRIBUTES got = 0;
    ASSERT_EQ(0u, file_attributes_get(&got, file.c_str(), 0));
    EXPECT_EQ(platform::attribute_set_of(windows_attributes(file)), got);
    EXPECT_EQ(FILEATTRIBUTES_READ_ONLY | FILEATTRIBUTES_HIDDEN, got & (FILEATTRIBUTES_READ_ONLY | FILEATTRIBUTES_HIDDEN));
    ASSERT_EQ(0u, file_attributes_set(FILEATTRIBUTES_NORMAL, file.c_str(), 0));
    EXPECT_EQ(0u, windows_attributes(file) & hidden_read_only);
    EXPECT_EQ(0xFFFFFFFFu, file_attributes_get(&got, (dir + "none").c_str(), 0));
    EXPECT_EQ(0xFFFFFFFFu, file_attributes_set(1, (dir + "none").c_str(), 0));
    EXPECT_EQ(0xFFFFFFFFu, file_attributes_get(nullptr, file.c_str(), 0));
}

TEST(FileAttributes, FolderTypeDemandsAFolder) {
    const std::string dir = test_support::make_temp_dir("folder_type");
    ASSERT_TRUE(CreateDirectoryA((dir + "sub").c_str(), nullptr));
    ASSERT_TRUE(write_file(dir + "plain", "a file without extension"));
    FILEATTRIBUTES got = 0;
    ASSERT_EQ(0u, file_attributes_get(&got, (dir + "sub").c_str(), FILETYPE_FOLDER));
    EXPECT_TRUE(got & FILEATTRIBUTES_FOLDER);
    EXPECT_EQ(0xFFFFFFFFu, file_attributes_get(&got, (dir + "plain").c_str(), FILETYPE_FOLDER));
    EXPECT_EQ(0u, file_exist((dir + "sub").c_str(), FILETYPE_FOLDER));
    EXPECT_EQ(0xFFFFFFFFu, file_exist((dir + "plain").c_str(), FILETYPE_FOLDER));

    // Unless the cabinet layer says the name stands for a folder.
    file_test::FakeCabinets cabinets;
    cabinets.add_folder(dir + "plain");
    ASSERT_EQ(0u, file_attributes_get(&got, (dir + "plain").c_str(), FILETYPE_FOLDER));
    EXPECT_EQ(FILEATTRIBUTES_READ_ONLY | FILEATTRIBUTES_FOLDER, got);
}

TEST(FileAttributes, PathsInsideCabinetsExistReadOnly) {
    const std::string dir = test_support::make_temp_dir("cab_attributes");
    EXPECT_EQ(0xFFFFFFFFu, file_exist((dir + "pack.cab\\A.BMP").c_str(), 0));  // no cabinet layer: not found
    file_test::FakeCabinets cabinets;
    cabinets.add_member(dir + "pack.cab\\A.BMP", "bitmap");
    cabinets.add_folder(dir + "pack.cab\\TEX");
    FILEATTRIBUTES got = 0;
    ASSERT_EQ(0u, file_attributes_get(&got, (dir + "pack.cab\\A.BMP").c_str(), 0));
    EXPECT_EQ(FILEATTRIBUTES_NORMAL | FILEATTRIBUTES_READ_ONLY, got);
    ASSERT_EQ(0u, file_attributes_get(&got, (dir + "pack.cab\\TEX").c_str(), 0));
    EXPECT_EQ(FILEATTRIBUTES_READ_ONLY | FILEATTRIBUTES_FOLDER, got);
    EXPECT_EQ(0u, file_exist((dir + "pack.cab\\A").c_str(), 12));
    EXPECT_EQ(0xFFFFFFFFu, file_attributes_set(1, (dir + "pack.cab\\A.BMP").c_str(), 0));  // not on disk
}

TEST(FileDelete, DeletesFilesOnly) {
    const std::string dir = test_support::make_temp_dir("delete");
    ASSERT_TRUE(write_file(dir + "d.txt", "d"));
    EXPECT_EQ(0u, file_delete((dir + "d").c_str(), 41));
    EXPECT_EQ(0xFFFFFFFFu, file_exist((dir + "d.txt").c_str(), 0));
    EXPECT_EQ(0xFFFFFFFFu, file_delete((dir + "d").c_str(), 41));
}

TEST(FileCopy, CopiesTheBytesIntoANewDestination) {
    const std::string dir = test_support::make_temp_dir("copy");
    std::string big(70000, 'q');
    big[69999] = 'z';
    ASSERT_TRUE(write_file(dir + "src.dat", big));
    ASSERT_TRUE(write_file(dir + "dst.txt", "a longer old content that must go entirely"));
    EXPECT_EQ(0u, file_copy((dir + "dst").c_str(), 41, (dir + "src").c_str(), 54));
    EXPECT_EQ(big, read_file(dir + "dst.txt"));
    EXPECT_EQ(big, read_file(dir + "src.dat"));
}

TEST(FileCopy, FailuresLeaveTheDestinationAlone) {
    const std::string dir = test_support::make_temp_dir("copy_fail");
    ASSERT_TRUE(write_file(dir + "keep.txt", "kept"));
    // The source is missing, is a folder, or is the destination itself.
    ASSERT_TRUE(CreateDirectoryA((dir + "folder").c_str(), nullptr));
    for (const std::string& source : {dir + "missing.txt", dir + "folder", dir + "keep.txt"}) {
        EXPECT_EQ(0xFFFFFFFFu, file_copy((dir + "keep.txt").c_str(), 0, source.c_str(), 0)) << source;
        EXPECT_EQ("kept", read_file(dir + "keep.txt")) << source;
    }
    EXPECT_EQ(0xFFFFFFFFu, file_copy((dir + "missing.txt").c_str(), 0, (dir + "missing.txt").c_str(), 0));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, windows_attributes(dir + "missing.txt"));
    // A destination that cannot be made.
    EXPECT_EQ(0xFFFFFFFFu, file_copy((dir + "no\\such\\dst.txt").c_str(), 0, (dir + "keep.txt").c_str(), 0));
}

TEST(FileCopy, ExtractsCabinetMembers) {
    const std::string dir = test_support::make_temp_dir("copy_cab");
    file_test::FakeCabinets cabinets;
    cabinets.add_member(dir + "pack.cab\\M.TXT", "member bytes");
    cabinets.add_folder(dir + "pack.cab\\SUB");
    EXPECT_EQ(0u, file_copy((dir + "out.txt").c_str(), 0, (dir + "pack.cab\\M").c_str(), 41));
    EXPECT_EQ("member bytes", read_file(dir + "out.txt"));
    EXPECT_EQ(1, cabinets.copies);
    ASSERT_TRUE(write_file(dir + "keep.txt", "kept"));
    EXPECT_EQ(0xFFFFFFFFu, file_copy((dir + "keep.txt").c_str(), 0, (dir + "pack.cab\\SUB").c_str(), 0));
    EXPECT_EQ(0xFFFFFFFFu, file_copy((dir + "keep.txt").c_str(), 0, (dir + "pack.cab\\NONE").c_str(), 0));
    EXPECT_EQ("kept", read_file(dir + "keep.txt"));
}

TEST(FileMove, MovesAndRefusesToOverwrite) {
    const std::string dir = test_support::make_temp_dir("move");
    ASSERT_TRUE(write_file(dir + "a.txt", "a"));
    ASSERT_TRUE(write_file(dir + "b.txt", "b"));
    EXPECT_EQ(0xFFFFFFFFu, file_move((dir + "b").c_str(), 41, (dir + "a").c_str(), 41));
    EXPECT_EQ("b", read_file(dir + "b.txt"));
    EXPECT_EQ(0u, file_move((dir + "c").c_str(), 41, (dir + "a").c_str(), 41));
    EXPECT_EQ("a", read_file(dir + "c.txt"));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, windows_attributes(dir + "a.txt"));
    EXPECT_EQ(0xFFFFFFFFu, file_move((dir + "d").c_str(), 41, (dir + "a").c_str(), 41));
}

TEST(FileReplace, ReplacesKeepingTheDestinationsAttributes) {
    const std::string dir = test_support::make_temp_dir("replace");
    ASSERT_TRUE(write_file(dir + "dst.txt", "old"));
    ASSERT_TRUE(SetFileAttributesA((dir + "dst.txt").c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
    ASSERT_TRUE(write_file(dir + "src.txt", "new"));
    EXPECT_EQ(0u, file_replace((dir + "dst").c_str(), 41, (dir + "src").c_str(), 41));
    EXPECT_EQ("new", read_file(dir + "dst.txt"));
    const DWORD hidden_read_only = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN;
    EXPECT_EQ(hidden_read_only, windows_attributes(dir + "dst.txt") & hidden_read_only);
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, windows_attributes(dir + "src.txt"));

    // No destination yet: the moved file becomes normal.
    ASSERT_TRUE(write_file(dir + "src.txt", "fresh"));
    ASSERT_TRUE(SetFileAttributesA((dir + "src.txt").c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(0u, file_replace((dir + "other.txt").c_str(), 0, (dir + "src.txt").c_str(), 0));
    EXPECT_EQ("fresh", read_file(dir + "other.txt"));
    EXPECT_EQ(0u, windows_attributes(dir + "other.txt") & FILE_ATTRIBUTE_READONLY);
}

TEST(FileReplace, AFailedMoveNeverLosesTheDestination) {
    const std::string dir = test_support::make_temp_dir("replace_fail");
    ASSERT_TRUE(write_file(dir + "dst.txt", "precious"));
    ASSERT_TRUE(SetFileAttributesA((dir + "dst.txt").c_str(), FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(CreateDirectoryA((dir + "folder").c_str(), nullptr));
    // A missing source, a source held open without sharing, the destination itself.
    IStream* held = nullptr;
    ASSERT_TRUE(write_file(dir + "held.txt", "held"));
    ASSERT_EQ(0u, file_open(&held, (dir + "held.txt").c_str(), 0, FILEMODE_READ_WRITE));
    for (const std::string& source : {dir + "missing.txt", dir + "held.txt", dir + "dst.txt"}) {
        file_replace((dir + "dst.txt").c_str(), 0, source.c_str(), 0);
        EXPECT_EQ("precious", read_file(dir + "dst.txt")) << source;
        EXPECT_TRUE(windows_attributes(dir + "dst.txt") & FILE_ATTRIBUTE_READONLY) << source;
    }
    EXPECT_EQ(0xFFFFFFFFu, file_replace((dir + "dst.txt").c_str(), 0, (dir + "missing.txt").c_str(), 0));
    held->Release();
    EXPECT_EQ("held", read_file(dir + "held.txt"));
    // A destination that is a folder stays one.
    ASSERT_TRUE(write_file(dir + "src.txt", "s"));
    EXPECT_EQ(0xFFFFFFFFu, file_replace((dir + "folder").c_str(), 0, (dir + "src.txt").c_str(), 0));
    EXPECT_TRUE(windows_attributes(dir + "folder") & FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ("s", read_file(dir + "src.txt"));
}

TEST(FileReplace, MovesAcrossVolumes) {
    // Z:\dev\shm is another file system than the prefix's drive where the machine has one.
    const std::string other = "Z:\\dev\\shm\\";
    if (GetFileAttributesA(other.c_str()) == INVALID_FILE_ATTRIBUTES) GTEST_SKIP() << "no second volume";
    const std::string dir = test_support::make_temp_dir("replace_volume");
    // A unique name: process ids repeat across Wine prefixes that run side by side.
    char unique[MAX_PATH];
    ASSERT_NE(0u, GetTempFileNameA(other.c_str(), "afr", 0, unique));
    const std::string source = unique;
    ASSERT_TRUE(write_file(source, "from afar"));
    ASSERT_TRUE(write_file(dir + "dst.txt", "old"));
    if (MoveFileExA(source.c_str(), (dir + "probe.txt").c_str(), 0)) {
        MoveFileExA((dir + "probe.txt").c_str(), source.c_str(), 0);
        DeleteFileA(source.c_str());
        GTEST_SKIP() << "one volume";
    }
    EXPECT_EQ(0u, file_replace((dir + "dst.txt").c_str(), 0, source.c_str(), 0));
    EXPECT_EQ("from afar", read_file(dir + "dst.txt"));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(source.c_str()));
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((dir + "*.tmp").c_str(), &found);  // no copy left behind
    EXPECT_EQ(INVALID_HANDLE_VALUE, search);
    if (search != INVALID_HANDLE_VALUE) FindClose(search);
}
