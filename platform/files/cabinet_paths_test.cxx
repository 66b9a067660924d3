// Cabinets as read-only folders of the file functions: paths through a named
// cabinet and cabinets standing in for folders, attributes, reads, searches.
#include <gtest/gtest.h>

#include "appframe/files.h"
#include "platform/files/cabinets.hxx"
#include "test_support.hxx"
#include "test_support/cabinet_fixtures.hxx"

namespace {

using cabinet_test::read_member;

class CabinetPaths : public cabinet_test::CabinetTest {
protected:
    void SetUp() override {
        CabinetTest::SetUp();
        const std::string src = dir_ + "src\\";
        CreateDirectoryA(src.c_str(), nullptr);
        cabinet_test::write_files(src, {{"TEX\\A.BMP", "alpha"}, {"TEX\\B.BMP", "bravo"},
                                        {"TEX\\DEEP\\C.BMP", "charlie"}, {"TEX\\NOTE.TXT", "note"},
                                        {"TOP.BMP", "top"}});
        ASSERT_TRUE(cabinet_test::gcab(dir_ + "pack.cab", src,
                                       {"TEX/A.BMP", "TEX/B.BMP", "TEX/DEEP/C.BMP", "TEX/NOTE.TXT", "TOP.BMP"}));
        ASSERT_TRUE(cabinet_test::gcab(dir_ + "TEXTURES.cab", src + "TEX\\", {"A.BMP", "B.BMP"}));
        // A folder named like a cabinet, holding a cabinet.
        CreateDirectoryA((dir_ + "box.cab").c_str(), nullptr);
        ASSERT_TRUE(cabinet_test::gcab(dir_ + "box.cab\\inner.cab", src, {"TOP.BMP"}));
    }
    int attributes(const std::string& name, FILETYPE type = FILETYPE_NONE) {
        FILEATTRIBUTES set = 0;
        return file_attributes_get(&set, (dir_ + name).c_str(), type) == 0 ? static_cast<int>(set) : -1;
    }
};

constexpr int kMember = FILEATTRIBUTES_READ_ONLY | FILEATTRIBUTES_NORMAL;
constexpr int kFolder = FILEATTRIBUTES_READ_ONLY | FILEATTRIBUTES_FOLDER;

TEST_F(CabinetPaths, PathsLeadIntoNamedCabinetsAndCabinetsStandingInForFolders) {
    struct Case {
        const char* path;
        int attributes;
        const char* content;
    } cases[] = {
        {"pack.cab\\TEX\\A.BMP", kMember, "alpha"},   {"PACK.CAB\\tex\\a.bmp", kMember, "alpha"},
        {"pack.cab\\tex/a.bmp", -1, "<none>"},        {"pack.cab\\TEX\\DEEP\\C.BMP", kMember, "charlie"},
        {"pack.cab\\TEX", kFolder, "<none>"},         {"pack.cab\\TEX\\DEEP", kFolder, "<none>"},
        {"pack.cab\\TE", -1, "<none>"},               {"pack.cab\\TEX\\Z.BMP", -1, "<none>"},
        {"TEXTURES\\B.BMP", kMember, "bravo"},        {"textures\\a.bmp", kMember, "alpha"},
        {"TEXTURES", kFolder, "<none>"},              {"TEXTURES\\C.BMP", -1, "<none>"},
        {"box.cab\\inner.cab\\TOP.BMP", kMember, "top"}, {"missing.cab\\TOP.BMP", -1, "<none>"},
        {"pack.cabinet\\TOP.BMP", -1, "<none>"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.attributes, attributes(c.path)) << c.path;
        EXPECT_EQ(c.content, read_member(dir_ + c.path)) << c.path;
    }
    EXPECT_EQ(0u, file_exist((dir_ + "pack.cab\\TOP.BMP").c_str(), FILETYPE_NONE));
    EXPECT_EQ(kFolder, attributes("TEXTURES", FILETYPE_FOLDER));
}

TEST_F(CabinetPaths, MembersAreReadOnly) {
    const std::string path = dir_ + "pack.cab\\TOP.BMP";
    IStream* stream = nullptr;
    for (FILEMODE mode : {FILEMODE_READ_WRITE, FILEMODE_WRITE})
        EXPECT_EQ(APPFRAME_FAIL, file_open(&stream, path.c_str(), FILETYPE_NONE, mode)) << mode;
    EXPECT_EQ(nullptr, platform::cabinet_file_open(path.c_str(), GENERIC_READ | GENERIC_WRITE));
    // A cabinet is never looked for inside another cabinet.
    EXPECT_EQ(APPFRAME_FAIL, file_open(&stream, (dir_ + "box.cab\\TOP").c_str(), 52, FILEMODE_READ));
}

TEST_F(CabinetPaths, MembersCopyOutOfTheCabinet) {
    const std::string target = dir_ + "copied.bmp";
    ASSERT_EQ(0u, file_copy(target.c_str(), FILETYPE_NONE, (dir_ + "pack.cab\\TEX\\B.BMP").c_str(), FILETYPE_NONE));
    EXPECT_EQ("bravo", test_support::read_file(target));
    EXPECT_EQ(APPFRAME_FAIL,
              file_copy(target.c_str(), FILETYPE_NONE, (dir_ + "pack.cab\\TEX\\NONE.BMP").c_str(), FILETYPE_NONE));
}

TEST_F(CabinetPaths, SearchListsMatchingMembersDirectlyInTheFolder) {
    // The stored time is the source file's last-write time, kept by gcab.
    HANDLE search = nullptr;
    ASSERT_EQ(0u, file_find_open(&search, (dir_ + "pack.cab\\TEX").c_str(), "*", -1));
    std::vector<std::string> names;
    FINDDATA entry;
    while (file_find_next(search, &entry) == 0) {
        names.push_back(entry.name);
        EXPECT_EQ(0u, entry.writable) << entry.name;
        EXPECT_GE(entry.utc_time.year, 2020) << entry.name;
    }
    file_find_close(&search);
    EXPECT_EQ((std::vector<std::string>{"A", "B", "NOTE"}), names);

    char bmp[] = ".bmp";
    FILETYPE type = 0;
    ASSERT_EQ(0u, file_type_register(bmp, &type));
    ASSERT_EQ(0u, file_find_open(&search, (dir_ + "pack.cab\\TEX").c_str(), "*", type));
    names.clear();
    while (file_find_next(search, &entry) == 0) {
        names.push_back(entry.name);
        EXPECT_EQ(type, entry.type);
    }
    file_find_close(&search);
    EXPECT_EQ((std::vector<std::string>{"A", "B"}), names);

    EXPECT_EQ(APPFRAME_FAIL, file_find_open(&search, (dir_ + "pack.cab\\NONE").c_str(), "*", type));
    // The name part is honoured as on disk.
    ASSERT_EQ(0u, file_find_open(&search, (dir_ + "TEXTURES").c_str(), "b*", type));
    ASSERT_EQ(0u, file_find_next(search, &entry));
    EXPECT_STREQ("B", entry.name);
    EXPECT_EQ(APPFRAME_FAIL, file_find_next(search, &entry));
    file_find_close(&search);
}

}  // namespace
