// Members extracted one at a time: a member deep inside a large cabinet costs
// its own folder only, and members that share a folder keep their places in it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "appframe/cabinets.h"
#include "appframe/files.h"
#include "platform/files/cabinets.hxx"
#include "test_support.hxx"
#include "test_support/cabinet_fixtures.hxx"

namespace {

using cabinet_test::read_member;

class CabinetMembers : public cabinet_test::CabinetTest {};

// Bytes that do not repeat, so that every member is its own.
std::string varied(size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 16);
    return bytes;
}

// More members than the C runtime has file descriptors, each in a folder of its own.
TEST_F(CabinetMembers, TheLastMemberOfALargeCabinetReadsAsCabextractReadsIt) {
    constexpr int kMembers = 2100;
    const std::string src = dir_ + "src\\";
    CreateDirectoryA(src.c_str(), nullptr);
    for (int i = 0; i < kMembers; ++i)
        ASSERT_TRUE(test_support::write_file(src + "m" + std::to_string(i) + ".dat", varied(100 + i % 300, i)));
    const std::string cabinet = dir_ + "large.cab";
    ASSERT_EQ(0u, dir_to_cab(src.c_str(), cabinet.c_str()));
    const std::string out = test_support::make_temp_dir("large");
    ASSERT_TRUE(cabinet_test::cabextract(cabinet, out));

    char inner[MAX_PATH];
    auto node = platform::cabinet_lookup(cabinet.c_str(), inner);
    ASSERT_NE(nullptr, node);
    ASSERT_EQ(static_cast<DWORD>(kMembers), node->file_count);
    DWORD last = node->first_file;
    for (DWORD i = 1; i < node->file_count; ++i) last = platform::cabinet_entry_next(*node, last);
    const platform::CabinetEntry entry = platform::cabinet_entry_at(*node, last);
    const std::string expected = test_support::read_file(out + entry.name);
    ASSERT_EQ(entry.size, expected.size());

    EXPECT_EQ(expected, read_member(cabinet + "\\" + entry.name));
    // The library read the member's own data and a one-member index, not the
    // cabinet's index of some 60 KB, let alone the other members.
    EXPECT_LT(platform::cabinet_last_extraction_reads(), entry.size + 1024) << node->index.size();
    EXPECT_EQ(test_support::read_file(out + "m0.dat"), read_member(cabinet + "\\m0.dat"));
}

// One compressed folder: each member is decompressed from the folder's start up
// to its own place, in whatever order the members are read.
TEST_F(CabinetMembers, MembersSharingACompressedFolderReadInAnyOrder) {
    const std::vector<std::pair<std::string, std::string>> members = {
        {"A.BIN", varied(70000, 1)}, {"B.TXT", "bee"}, {"EMPTY.TXT", ""},
        {"C.BIN", varied(100000, 2)}, {"D.TXT", std::string(5000, 'd') + "end"}};
    std::map<std::string, std::string> files;
    std::vector<std::string> names;
    for (const auto& [name, bytes] : members) files[name] = bytes, names.push_back(name);
    cabinet_test::write_files(dir_, files);
    ASSERT_TRUE(cabinet_test::gcab(dir_ + "shared.cab", dir_, names, true));
    const std::string bytes = test_support::read_file(dir_ + "shared.cab");
    ASSERT_GT(bytes.size(), 36u);
    ASSERT_EQ(1, bytes[26] | bytes[27] << 8);  // one folder
    ASSERT_EQ(1, bytes[36 + 6]);                // compressed

    const DWORD before = platform::cabinet_extraction_count();
    for (auto it = members.rbegin(); it != members.rend(); ++it)
        EXPECT_EQ(it->second, read_member(dir_ + "shared.cab\\" + it->first)) << it->first;
    EXPECT_EQ(members[1].second, read_member(dir_ + "shared.cab\\b.txt"));
    EXPECT_EQ(before + members.size() + 1, platform::cabinet_extraction_count());
}

// Names in a folder that are not in the list: what a copy may have left behind.
std::vector<std::string> names_in(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do
        if (found.cFileName[0] != '.') names.push_back(found.cFileName);
    while (FindNextFileA(search, &found));
    FindClose(search);
    std::sort(names.begin(), names.end());
    return names;
}

// A copy from a cabinet member writes a new file and puts it in place only when
// the member was read whole: a read that fails leaves the destination as it was.
TEST_F(CabinetMembers, ACopyOfAMemberReplacesTheDestinationOnlyWhenWhole) {
    const std::string text = varied(40000, 7);
    const std::string src = dir_ + "src\\", out = dir_ + "out\\";
    CreateDirectoryA(src.c_str(), nullptr);
    CreateDirectoryA(out.c_str(), nullptr);
    cabinet_test::write_files(src, {{"M.BIN", text}});
    ASSERT_TRUE(cabinet_test::gcab(dir_ + "good.cab", src, {"M.BIN"}, true));
    std::string bytes = test_support::read_file(dir_ + "good.cab");
    ASSERT_GT(bytes.size(), 60u);
    const size_t data_at = static_cast<BYTE>(bytes[36]) | static_cast<BYTE>(bytes[37]) << 8;
    ASSERT_EQ("CK", bytes.substr(data_at + 8, 2));
    bytes[bytes.size() / 2 + data_at / 2] ^= 0x55;  // the compressed data damaged half way
    ASSERT_TRUE(test_support::write_file(dir_ + "damaged.cab", bytes));

    ASSERT_TRUE(test_support::write_file(out + "keep.bin", "what the user had"));
    EXPECT_EQ(APPFRAME_FAIL, file_copy((out + "keep.bin").c_str(), 0, (dir_ + "damaged.cab\\M.BIN").c_str(), 0));
    EXPECT_EQ("what the user had", test_support::read_file(out + "keep.bin"));
    EXPECT_EQ(std::vector<std::string>{"keep.bin"}, names_in(out));

    EXPECT_EQ(0u, file_copy((out + "keep.bin").c_str(), 0, (dir_ + "good.cab\\m.bin").c_str(), 0));
    EXPECT_EQ(text, test_support::read_file(out + "keep.bin"));
    EXPECT_EQ(0u, file_copy((out + "new.bin").c_str(), 0, (dir_ + "good.cab\\M.BIN").c_str(), 0));
    EXPECT_EQ(text, test_support::read_file(out + "new.bin"));
    EXPECT_EQ((std::vector<std::string>{"keep.bin", "new.bin"}), names_in(out));
}

// Copying onto the source is refused, however the two are spelt: a member onto
// its own cabinet (named in the path, or standing in for a folder), a file onto
// itself.
TEST_F(CabinetMembers, ACopyOntoItsOwnSourceIsRefused) {
    cabinet_test::write_files(dir_, {{"M.TXT", "member"}, {"plain.txt", "plain"}});
    ASSERT_TRUE(cabinet_test::gcab(dir_ + "pack.cab", dir_, {"M.TXT"}, true));
    ASSERT_TRUE(CopyFileA((dir_ + "pack.cab").c_str(), (dir_ + "tex.cab").c_str(), FALSE));
    const std::string pack = test_support::read_file(dir_ + "pack.cab");
    CreateDirectoryA((dir_ + "sub").c_str(), nullptr);
    const bool linked = CreateHardLinkA((dir_ + "link.cab").c_str(), (dir_ + "pack.cab").c_str(), nullptr);
    const struct {
        std::string destination, source;
    } cases[] = {
        {dir_ + "pack.cab", dir_ + "pack.cab\\M.TXT"},
        {dir_ + "PACK.CAB", dir_ + "pack.cab\\m.txt"},
        {dir_ + "sub\\..\\pack.cab", dir_ + "pack.cab\\M.TXT"},
        {dir_ + "tex.cab", dir_ + "tex\\M.TXT"},
        {dir_ + "plain.txt", dir_ + "plain.txt"},
        {dir_ + "PLAIN.TXT", dir_ + "sub\\..\\plain.txt"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(APPFRAME_FAIL, file_copy(c.destination.c_str(), 0, c.source.c_str(), 0)) << c.destination;
    if (linked) {
        EXPECT_EQ(APPFRAME_FAIL, file_copy((dir_ + "link.cab").c_str(), 0, (dir_ + "pack.cab\\M.TXT").c_str(), 0));
    }
    EXPECT_EQ(pack, test_support::read_file(dir_ + "pack.cab"));
    EXPECT_EQ(pack, test_support::read_file(dir_ + "tex.cab"));
    EXPECT_EQ("plain", test_support::read_file(dir_ + "plain.txt"));
    EXPECT_EQ("member", read_member(dir_ + "pack.cab\\M.TXT"));
    // Another cabinet's member is copied as usual.
    EXPECT_EQ(0u, file_copy((dir_ + "tex.cab").c_str(), 0, (dir_ + "pack.cab\\M.TXT").c_str(), 0));
    EXPECT_EQ("member", test_support::read_file(dir_ + "tex.cab"));
}

// A member and a folder of one name: the entry that comes first decides, as a
// walk through the entries in order finds it.
TEST_F(CabinetMembers, LookupsAnswerAsTheEntriesInOrder) {
    std::vector<platform::CabinetBuildFile> files;
    for (const char* name : {"DIR\\F.TXT", "DIR", "FILE", "FILE\\G.TXT", "A\\B\\C.TXT"}) {
        const std::string source = dir_ + std::to_string(files.size()) + ".src";
        ASSERT_TRUE(test_support::write_file(source, name));
        files.push_back({source, name});
    }
    ASSERT_TRUE(platform::cabinet_build(dir_.c_str(), "names.cab", files));
    const DWORD member = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_NORMAL;
    const DWORD folder = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY;
    const struct {
        const char* inner;
        DWORD attributes;
    } cases[] = {{"dir", folder},          {"DIR\\F.TXT", member}, {"file", member},  {"file\\g.txt", member},
                 {"a", folder},            {"A\\B", folder},       {"a\\b\\c.txt", member},
                 {"FIL", INVALID_FILE_ATTRIBUTES}, {"DIR\\", INVALID_FILE_ATTRIBUTES},
                 {"A\\B\\C", INVALID_FILE_ATTRIBUTES}, {"B", INVALID_FILE_ATTRIBUTES}};
    for (const auto& c : cases)
        EXPECT_EQ(c.attributes, platform::cabinet_file_attributes((dir_ + "names.cab\\" + c.inner).c_str())) << c.inner;
    EXPECT_EQ("FILE", read_member(dir_ + "names.cab\\file"));
    EXPECT_EQ("<none>", read_member(dir_ + "names.cab\\dir"));
}

}  // namespace
