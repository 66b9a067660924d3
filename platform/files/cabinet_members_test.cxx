// Members extracted one at a time: a member deep inside a large cabinet costs
// its own folder only, and members that share a folder keep their places in it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "appframe/cabinets.h"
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
