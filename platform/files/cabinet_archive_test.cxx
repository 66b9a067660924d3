// Whole cabinets: dir_to_cab checked with cabextract, cab_to_dir of gcab
// cabinets, and member names that would lead out of the target folder.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "appframe/cabinets.h"
#include "platform/files/cabinets.hxx"
#include "test_support.hxx"
#include "test_support/cabinet_fixtures.hxx"

namespace {

using cabinet_test::files_under;

class CabinetArchives : public cabinet_test::CabinetTest {};

WORD word_at(const std::string& bytes, size_t at) {
    return static_cast<WORD>(static_cast<BYTE>(bytes[at]) | static_cast<BYTE>(bytes[at + 1]) << 8);
}

// The names in the system's temporary folder.
std::set<std::string> temporary_names() {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    std::set<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((std::string(temp) + "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do names.insert(found.cFileName);
    while (FindNextFileA(search, &found));
    FindClose(search);
    return names;
}

TEST_F(CabinetArchives, DirToCabStoresEveryFileUncompressedInAFolderOfItsOwn) {
    const std::map<std::string, std::string> files = {
        {"a.txt", "alpha"}, {"sub\\b.bin", std::string("\0\1\2\3", 4) + std::string(40000, 'b')},
        {"sub\\deeper\\c.txt", "charlie"}, {"z.txt", ""}};
    const std::string src = dir_ + "src\\";
    CreateDirectoryA(src.c_str(), nullptr);
    cabinet_test::write_files(src, files);
    const std::string cabinet = dir_ + "out.cab";
    const std::set<std::string> temporaries = temporary_names();
    ASSERT_EQ(0u, dir_to_cab(src.c_str(), cabinet.c_str()));
    EXPECT_EQ(temporaries, temporary_names());  // the build's temporary files are gone

    const std::string out = test_support::make_temp_dir("extracted");
    ASSERT_TRUE(cabinet_test::cabextract(cabinet, out));
    EXPECT_EQ(files, files_under(out));  // names relative to the folder packed, bytes unchanged
    const std::string bytes = test_support::read_file(cabinet);
    ASSERT_GT(bytes.size(), 36u);
    const WORD folders = word_at(bytes, 26);
    EXPECT_EQ(3, folders);  // the empty file shares the folder before it
    EXPECT_EQ(4, word_at(bytes, 28));
    for (WORD f = 0; f < folders; ++f) EXPECT_EQ(0, word_at(bytes, 36 + 8 * f + 6)) << f;  // stored
    // Sub-folders come before a folder's own files.
    EXPECT_EQ("sub\\deeper\\c.txt", std::string(bytes.data() + 36 + 8 * folders + 16));
    // And the library reads its own cabinets.
    EXPECT_EQ("charlie", cabinet_test::read_member(cabinet + "\\sub\\deeper\\c.txt"));
}

TEST_F(CabinetArchives, DirToCabOfOneFileAndItsFailures) {
    ASSERT_TRUE(test_support::write_file(dir_ + "single.dat", "single"));
    CreateDirectoryA((dir_ + "empty").c_str(), nullptr);
    ASSERT_EQ(0u, dir_to_cab((dir_ + "single.dat").c_str(), (dir_ + "one.cab").c_str()));
    EXPECT_EQ("single", cabinet_test::read_member(dir_ + "one.cab\\single.dat"));

    struct Case {
        std::string source, cabinet;
    } failures[] = {
        {dir_ + "single.dat", dir_ + "one.zip"},
        {dir_ + "single.dat", dir_ + "missing\\one.cab"},
        {dir_ + "absent.dat", dir_ + "two.cab"},
        {dir_ + "empty", dir_ + "three.cab"},
        {"", dir_ + "four.cab"},
    };
    for (const Case& c : failures) EXPECT_EQ(APPFRAME_FAIL, dir_to_cab(c.source.c_str(), c.cabinet.c_str())) << c.cabinet;
    EXPECT_EQ(APPFRAME_FAIL, dir_to_cab(nullptr, (dir_ + "five.cab").c_str()));
    EXPECT_EQ(APPFRAME_FAIL, dir_to_cab((dir_ + "single.dat").c_str(), nullptr));
}

TEST_F(CabinetArchives, CabToDirFlattensTheCabinetsFolders) {
    const std::string src = dir_ + "src\\";
    CreateDirectoryA(src.c_str(), nullptr);
    cabinet_test::write_files(src, {{"A\\X.TXT", "from a"}, {"B\\X.TXT", "from b"}, {"TOP.TXT", "top"}});
    ASSERT_TRUE(cabinet_test::gcab(dir_ + "tree.cab", src, {"A/X.TXT", "B/X.TXT", "TOP.TXT"}, true));
    const std::string out = dir_ + "out\\";
    ASSERT_EQ(0u, cab_to_dir((dir_ + "tree.cab").c_str(), out.c_str()));
    EXPECT_EQ((std::map<std::string, std::string>{{"X.TXT", "from b"}, {"TOP.TXT", "top"}}), files_under(out));
    // The member's stored time becomes the file's creation time.
    WIN32_FILE_ATTRIBUTE_DATA made{}, source{};
    ASSERT_TRUE(GetFileAttributesExA((out + "TOP.TXT").c_str(), GetFileExInfoStandard, &made));
    ASSERT_TRUE(GetFileAttributesExA((src + "TOP.TXT").c_str(), GetFileExInfoStandard, &source));
    const auto ticks = [](FILETIME t) { return (ULONGLONG{t.dwHighDateTime} << 32 | t.dwLowDateTime) / 10000000; };
    EXPECT_LE(ticks(source.ftLastWriteTime) - ticks(made.ftCreationTime) + 2, 4u);

    EXPECT_EQ(APPFRAME_FAIL, cab_to_dir((dir_ + "absent.cab").c_str(), out.c_str()));
    EXPECT_EQ(APPFRAME_FAIL, cab_to_dir((dir_ + "tree.cab").c_str(), (dir_ + "no\\such\\folder").c_str()));
}

TEST_F(CabinetArchives, CabToDirRefusesNamesThatLeadOutOfTheFolder) {
    // Members named "safe_member1" and "evil_member1" (12 characters); the second name is replaced.
    cabinet_test::write_files(dir_, {{"safe_member1", "safe"}, {"evil_member1", "evil"}});
    ASSERT_TRUE(cabinet_test::gcab(dir_ + "base.cab", dir_, {"safe_member1", "evil_member1"}));
    const std::string base = test_support::read_file(dir_ + "base.cab");
    const size_t at = base.find("evil_member1");
    ASSERT_NE(std::string::npos, at);
    const std::string root = dir_ + "r\\";
    CreateDirectoryA(root.c_str(), nullptr);
    CreateDirectoryA((root + "s\\").c_str(), nullptr);
    for (const char* name : {"..\\..\\ev.txt", "../../ev.txt", "sub\\..\\..\\ev", "C:\\evil1.txt", "C:evil12.txt",
                             "\\evil123.txt", "/evil123.txt", "x.txt:stream"}) {
        ASSERT_EQ(12u, std::strlen(name));
        std::string bytes = base;
        bytes.replace(at, 12, name);
        ASSERT_TRUE(test_support::write_file(dir_ + "hostile.cab", bytes));
        const std::string target = root + "s\\t\\";
        EXPECT_EQ(APPFRAME_FAIL, cab_to_dir((dir_ + "hostile.cab").c_str(), target.c_str())) << name;
        EXPECT_EQ((std::map<std::string, std::string>{{"s\\t\\safe_member1", "safe"}}), files_under(root)) << name;
        EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA("C:\\evil1.txt"));
        EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA("C:\\evil123.txt"));
        DeleteFileA((target + "safe_member1").c_str());
    }
}

}  // namespace
