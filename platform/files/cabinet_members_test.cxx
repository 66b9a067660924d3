// Members extracted one at a time: a member deep inside a large cabinet costs
// its own folder only, and members that share a folder keep their places in it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "appframe/cabinets.h"
#include "appframe/files.h"
#include "platform/files/cabinet_folders.hxx"
#include "platform/files/cabinets.hxx"
#include "platform/files/file_system.hxx"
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

// Text of words, as content is: it compresses about as well as real text does.
std::string text(size_t size, unsigned seed) {
    static const char* const kWords[] = {"runway ", "heading ", "altitude ", "flaps ", "vector ", "tower ",
                                         "cleared ", "approach ", "QNH ", "squawk ", "1013 ", "\n", "280 ",
                                         "descend ", "maintain ", "traffic "};
    std::string bytes;
    while (bytes.size() < size) {
        seed = seed * 1103515245u + 12345u;
        bytes += kWords[(seed >> 16) % 16];
        if ((seed >> 8) % 7 == 0) bytes += std::to_string(seed % 100000);
    }
    bytes.resize(size);
    return bytes;
}

// The order of the members to read: in order, in reverse, shuffled.
std::vector<size_t> order(size_t count, int kind) {
    std::vector<size_t> at(count);
    for (size_t i = 0; i < count; ++i) at[i] = kind == 1 ? count - 1 - i : i;
    if (kind == 2) {
        unsigned seed = 12345;
        for (size_t i = count; i > 1; --i) std::swap(at[i - 1], at[((seed = seed * 1103515245u + 12345u) >> 8) % i]);
    }
    return at;
}

class SharedFolders : public cabinet_test::CabinetTest {
protected:
    // Reads every member cabextract extracts from the cabinet, in each order, each
    // order with the caches empty, and compares; the library decompressed each
    // folder at most three times for each order (members of no bytes aside).
    void expect_every_order_as_cabextract(const std::string& cabinet, DWORD folders = 1) {
        const std::string out = test_support::make_temp_dir("cabextract");
        ASSERT_TRUE(cabinet_test::cabextract(cabinet, out)) << cabinet;
        std::vector<std::pair<std::string, std::string>> members;
        size_t empty = 0;
        for (const auto& member : cabinet_test::files_under(out)) {
            members.push_back(member);
            empty += member.second.empty();
        }
        ASSERT_GT(members.size(), 1u);
        for (int kind = 0; kind < 3; ++kind) {
            platform::cabinet_system_shutdown();
            platform::cabinet_system_init();
            const DWORD before = platform::cabinet_extraction_count();
            for (size_t i : order(members.size(), kind)) {
                ASSERT_EQ(members[i].second, read_member(cabinet + "\\" + members[i].first))
                    << cabinet << " " << members[i].first << " order " << kind;
            }
            EXPECT_LE(platform::cabinet_extraction_count() - before, 3 * folders + empty) << cabinet << " order " << kind;
            EXPECT_LE(platform::folder_cache_bytes(), platform::kFolderCacheBytes);
        }
    }
};

// Members of one compressed folder, as gcab and the library's own builder make
// it: sizes from nothing to more than a data block, in every order of reading.
TEST_F(SharedFolders, CompressedFoldersReadInEveryOrderAsCabextractReadsThem) {
    const std::string src = dir_ + "src\\";
    CreateDirectoryA(src.c_str(), nullptr);
    std::map<std::string, std::string> files;
    std::vector<std::string> names;
    std::vector<platform::CabinetBuildFile> build;
    for (unsigned i = 0; i < 240; ++i) {
        const std::string name = "m" + std::to_string(i) + ".txt";
        const size_t size = i == 7 ? 0 : i % 40 == 3 ? 70000 + i : 100 + (i * 977) % 9000;
        files[name] = text(size, i);
        names.push_back(name);
        build.push_back({src + name, name});
    }
    cabinet_test::write_files(src, files);
    ASSERT_TRUE(cabinet_test::gcab(dir_ + "gcab.cab", src, names, true));
    ASSERT_TRUE(platform::cabinet_build(dir_.c_str(), "built.cab", build, false, true));
    for (const char* name : {"gcab.cab", "built.cab"}) {
        const std::string bytes = test_support::read_file(dir_ + name);
        ASSERT_GT(bytes.size(), 44u);
        ASSERT_EQ(1, bytes[26] | bytes[27] << 8) << name;  // one folder
        ASSERT_EQ(1, bytes[36 + 6]) << name;                // MSZIP
        expect_every_order_as_cabextract(dir_ + name);
    }
}

// LZX and Quantum folders shared by several members: the corpus's folders of
// one member each, with their uncompressed bytes split among members.
TEST_F(SharedFolders, LzxAndQuantumFoldersReadInEveryOrder) {
    const std::string corpus = test_support::testdata_dir() + "cabinets\\mszip_lzx_qtm.cab";
    const std::string bytes = test_support::read_file(corpus);
    if (bytes.empty())
        GTEST_SKIP() << test_support::testdata_missing("the cabinet corpus", "cabinets", cabinet_test::kCorpusOrigin);
    auto word = [&](size_t at) { return static_cast<DWORD>(static_cast<BYTE>(bytes[at]) | static_cast<BYTE>(bytes[at + 1]) << 8); };
    auto dword = [&](size_t at) { return word(at) | word(at + 2) << 16; };
    auto put = [](std::string& to, DWORD value, int width) {
        for (int i = 0; i < width; ++i) to += static_cast<char>(value >> (8 * i));
    };
    ASSERT_EQ(3u, word(26));
    // Folder 1 is LZX (187 bytes), folder 2 Quantum (59 bytes): cut into pieces.
    const struct {
        WORD folder;
        DWORD offset, size;
    } pieces[] = {{1, 0, 50}, {1, 50, 0}, {1, 50, 70}, {1, 120, 67}, {2, 0, 20}, {2, 20, 1}, {2, 21, 38}};
    std::string entries;
    int k = 0;
    for (const auto& p : pieces) {
        put(entries, p.size, 4), put(entries, p.offset, 4), put(entries, p.folder, 2);
        put(entries, word(60 + 10), 2), put(entries, word(60 + 12), 2), put(entries, 0x20, 2);
        entries += "piece" + std::to_string(k++) + ".txt";
        entries += '\0';
    }
    const DWORD old_data = dword(36), new_data = 60 + static_cast<DWORD>(entries.size());
    std::string cabinet = bytes.substr(0, 60) + entries + bytes.substr(old_data);
    std::string header;
    put(header, static_cast<DWORD>(cabinet.size()), 4);
    cabinet.replace(8, 4, header);
    header.clear(), put(header, static_cast<DWORD>(std::size(pieces)), 2);
    cabinet.replace(28, 2, header);
    for (int f = 0; f < 3; ++f) {
        header.clear(), put(header, dword(36 + 8 * f) - old_data + new_data, 4);
        cabinet.replace(36 + 8 * f, 4, header);
    }
    ASSERT_TRUE(test_support::write_file(dir_ + "lzx_qtm.cab", cabinet));
    expect_every_order_as_cabextract(dir_ + "lzx_qtm.cab", 2);
}

// A folder larger than the cache is kept in windows that follow the reads, in
// order and in reverse; the cache never holds more than its bound.
TEST_F(SharedFolders, AFolderLargerThanTheCacheIsReadInWindows) {
    const std::string src = dir_ + "src\\";
    CreateDirectoryA(src.c_str(), nullptr);
    std::vector<platform::CabinetBuildFile> build;
    std::map<std::string, std::string> files;
    const size_t kMembers = 300, kSize = (platform::kFolderCacheBytes + platform::kFolderCacheBytes / 4) / kMembers;
    for (unsigned i = 0; i < kMembers; ++i) {
        const std::string name = "big" + std::to_string(i) + ".txt";
        files[name] = text(kSize, i);
        build.push_back({src + name, name});
    }
    cabinet_test::write_files(src, files);
    ASSERT_TRUE(platform::cabinet_build(dir_.c_str(), "big.cab", build, false, true));
    for (int kind = 0; kind < 2; ++kind) {
        platform::cabinet_system_shutdown();
        platform::cabinet_system_init();
        const DWORD before = platform::cabinet_extraction_count();
        for (size_t i : order(kMembers, kind)) {
            ASSERT_TRUE(files[build[i].name] == read_member(dir_ + "big.cab\\" + build[i].name)) << build[i].name;
            ASSERT_LE(platform::folder_cache_bytes(), platform::kFolderCacheBytes);
        }
        EXPECT_LE(platform::cabinet_extraction_count() - before, 4u) << kind;  // not one a member
    }
}

// Two folders that the cache cannot hold together, their members read in
// turn: the folders are not decompressed whole again and again, and no more is
// decompressed than extracting each member alone would (the folder up to its
// end), give or take the slack of a first read in each.
TEST_F(SharedFolders, FoldersReadInTurnCostNoMoreThanTheirMembersAlone) {
    constexpr DWORD kMember = 1u << 20;
    constexpr DWORD kMembers = (platform::kFolderCacheBytes / 8 * 5) / kMember;  // a folder holds 5/8 of the cache
    const std::string src = dir_ + "src\\";
    CreateDirectoryA(src.c_str(), nullptr);
    std::map<std::string, std::string> files;
    std::vector<std::string> names;
    for (unsigned i = 0; i < kMembers; ++i) {
        names.push_back("m" + std::to_string(i) + ".txt");
        files[names.back()] = text(kMember, i);
    }
    cabinet_test::write_files(src, files);
    ASSERT_TRUE(cabinet_test::gcab(dir_ + "one.cab", src, names, true));
    // The same members in another order, another folder.
    std::vector<std::string> turned(names.rbegin(), names.rend());
    ASSERT_TRUE(cabinet_test::gcab(dir_ + "two.cab", src, turned, true));
    const ULONGLONG before = platform::cabinet_decompressed_bytes();
    ULONGLONG alone = 0;
    for (unsigned i = 0; i < 8; ++i) {
        ASSERT_TRUE(files[names[i]] == read_member(dir_ + "one.cab\\" + names[i])) << names[i];
        ASSERT_TRUE(files[turned[i]] == read_member(dir_ + "two.cab\\" + turned[i])) << turned[i];
        alone += 2ull * (i + 1) * kMember;
    }
    const ULONGLONG spent = platform::cabinet_decompressed_bytes() - before;
    EXPECT_LE(spent, alone + 2 * platform::kFolderSlackBytes) << "alone " << alone;
    EXPECT_LE(platform::folder_cache_bytes(), platform::kFolderCacheBytes);
}

// Data damaged past some members: those before it still read, the others fail,
// and once the folder is known damaged its members are read alone (no
// decompression of the whole folder again for each).
TEST_F(SharedFolders, DamageInAFolderFailsOnlyTheMembersItReaches) {
    std::map<std::string, std::string> files;
    std::vector<std::string> names;
    for (unsigned i = 0; i < 40; ++i) {
        names.push_back("d" + std::to_string(i) + ".txt");
        files[names.back()] = text(3000, i);
    }
    cabinet_test::write_files(dir_, files);
    ASSERT_TRUE(cabinet_test::gcab(dir_ + "whole.cab", dir_, names, true));
    std::string bytes = test_support::read_file(dir_ + "whole.cab");
    ASSERT_GT(bytes.size(), 1000u);
    const size_t data_at = static_cast<BYTE>(bytes[36]) | static_cast<BYTE>(bytes[37]) << 8;
    const size_t second = data_at + 8 + (static_cast<BYTE>(bytes[data_at + 4]) | static_cast<BYTE>(bytes[data_at + 5]) << 8);
    ASSERT_LT(second + 10, bytes.size());
    ASSERT_EQ("CK", bytes.substr(second + 8, 2));  // the second data block
    bytes.replace(second + 8, 2, "ZZ");
    ASSERT_TRUE(test_support::write_file(dir_ + "damaged.cab", bytes));
    for (int kind = 0; kind < 3; ++kind) {
        platform::cabinet_system_shutdown();
        platform::cabinet_system_init();
        size_t read = 0;
        const DWORD before = platform::cabinet_extraction_count();
        for (size_t i : order(names.size(), kind)) {
            const std::string got = read_member(dir_ + "damaged.cab\\" + names[i]);
            // The first block holds 32 KiB: the first ten members of 3000 bytes.
            if (i < 10) {
                EXPECT_EQ(files[names[i]], got) << names[i] << " order " << kind;
            } else if (i >= 11) {
                EXPECT_EQ("<none>", got) << names[i] << " order " << kind;
            }
            read += got != "<none>";
        }
        EXPECT_GE(read, 10u);
        EXPECT_LE(platform::cabinet_extraction_count() - before, names.size() + 2) << kind;
    }
}

// What is kept of a folder goes when idle, with its cabinet file rewritten, and at shut-down.
TEST_F(SharedFolders, KeptFolderBytesGoWhenIdleOrStale) {
    std::map<std::string, std::string> files = {{"A.TXT", text(5000, 1)}, {"B.TXT", text(6000, 2)}};
    cabinet_test::write_files(dir_, files);
    ASSERT_TRUE(cabinet_test::gcab(dir_ + "pair.cab", dir_, {"A.TXT", "B.TXT"}, true));
    EXPECT_EQ(files["B.TXT"], read_member(dir_ + "pair.cab\\B.TXT"));
    EXPECT_GT(platform::folder_cache_bytes(), 0u);
    const DWORD now = platform::file_clock_now();
    platform::cabinet_cache_age(now + 1000);
    EXPECT_EQ(files["A.TXT"], read_member(dir_ + "pair.cab\\A.TXT"));
    platform::cabinet_cache_age(now + 1000 + platform::kFolderCacheIdleMilliseconds + 1);
    EXPECT_EQ(0u, platform::folder_cache_bytes());

    // A cabinet written anew under the same name is read anew.
    EXPECT_EQ(files["B.TXT"], read_member(dir_ + "pair.cab\\B.TXT"));
    cabinet_test::write_files(dir_, {{"A.TXT", text(5000, 3)}, {"B.TXT", text(6000, 4)}});
    ASSERT_TRUE(cabinet_test::gcab(dir_ + "next.cab", dir_, {"A.TXT", "B.TXT"}, true));
    ASSERT_TRUE(MoveFileExA((dir_ + "next.cab").c_str(), (dir_ + "pair.cab").c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(text(6000, 4), read_member(dir_ + "pair.cab\\B.TXT"));
    platform::cabinet_system_shutdown();
    EXPECT_EQ(0u, platform::folder_cache_bytes());
    platform::cabinet_system_init();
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
