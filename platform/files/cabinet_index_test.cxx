// Cabinet indexes from outside: the shared corpus of real and damaged cabinets,
// checked against cabextract, and damaged copies of a gcab cabinet.
#include <gtest/gtest.h>

#include <cstring>

#include "appframe/files.h"
#include "host_resources.hxx"
#include "platform/files/cabinets.hxx"
#include "standins/utility/control.h"
#include "test_support.hxx"
#include "test_support/cabinet_fixtures.hxx"

namespace {

using cabinet_test::read_member;

class CabinetIndex : public cabinet_test::CabinetTest {
protected:
    // The corpus is made outside the project; a checkout without it skips these tests.
    void SetUp() override {
        CabinetTest::SetUp();
        const std::string folder = test_support::testdata_dir() + "cabinets";
        if (GetFileAttributesA(folder.c_str()) == INVALID_FILE_ATTRIBUTES)
            GTEST_SKIP() << test_support::testdata_missing("the cabinet corpus", "cabinets", cabinet_test::kCorpusOrigin);
    }
    std::string corpus(const char* name) { return test_support::testdata_dir() + "cabinets\\" + name; }
    std::shared_ptr<platform::CabinetNode> node_of(const std::string& cabinet) {
        char inner[MAX_PATH];
        return platform::cabinet_lookup(cabinet.c_str(), inner);
    }
    // Every member cabextract finds reads the same through the file functions.
    void expect_same_as_cabextract(const std::string& cabinet) {
        const std::string out = test_support::make_temp_dir("cabextract");
        ASSERT_TRUE(cabinet_test::cabextract(cabinet, out)) << cabinet;
        const auto files = cabinet_test::files_under(out);
        ASSERT_FALSE(files.empty()) << cabinet;
        for (const auto& [name, bytes] : files) EXPECT_EQ(bytes, read_member(cabinet + "\\" + name)) << name;
    }
};

TEST_F(CabinetIndex, ValidCorpusCabinetsReadAsCabextractReadsThem) {
    for (const char* name : {"normal_2files_1folder.cab", "normal_2files_2folders.cab", "mszip_lzx_qtm.cab",
                             "reserve_---.cab", "reserve_H--.cab"})
        expect_same_as_cabextract(corpus(name));
    EXPECT_EQ(77u, read_member(corpus("normal_2files_1folder.cab\\hello.c")).size());

    auto longest = node_of(corpus("normal_255c_filename.cab"));
    ASSERT_NE(nullptr, longest);
    ASSERT_EQ(1u, longest->file_count);
    EXPECT_EQ(255, platform::cabinet_entry_at(*longest, longest->first_file).name_length);
}

TEST_F(CabinetIndex, DamagedOrChainedCorpusCabinetsAreNotUsed) {
    for (const char* name :
         {"bad_signature.cab", "bad_nofolders.cab", "bad_nofiles.cab", "bad_folderindex.cab",
          "filename-read-violation-1.cab", "partial_shortheader.cab", "partial_shortextheader.cab",
          "partial_shortfolder.cab", "partial_shortfile1.cab", "partial_shortfile2.cab", "partial_nofolder.cab",
          "partial_nofiles.cab", "partial_str_nofname.cab", "partial_str_noninfo.cab", "partial_str_nonname.cab",
          "partial_str_nopinfo.cab", "partial_str_nopname.cab", "partial_str_shortfname.cab",
          "partial_str_shortninfo.cab", "partial_str_shortnname.cab", "partial_str_shortpinfo.cab",
          "partial_str_shortpname.cab", "multi_basic_pt1.cab", "multi_basic_pt3.cab", "multi_basic_pt5.cab",
          "reserve_-F-.cab", "reserve_--D.cab", "reserve_HFD.cab"}) {
        auto node = node_of(corpus(name));
        ASSERT_NE(nullptr, node) << name;
        EXPECT_EQ(0u, node->file_count) << name;
        EXPECT_TRUE(node->index.empty()) << name;
        EXPECT_EQ(INVALID_FILE_ATTRIBUTES, platform::cabinet_file_attributes(corpus(name).c_str())) << name;
    }
}

TEST_F(CabinetIndex, IndexWithoutDataGivesNoMember) {
    auto node = node_of(corpus("partial_nodata.cab"));
    ASSERT_NE(nullptr, node);
    ASSERT_GT(node->file_count, 0u);
    const std::string member = platform::cabinet_entry_at(*node, node->first_file).name;
    EXPECT_EQ(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_NORMAL,
              platform::cabinet_file_attributes((corpus("partial_nodata.cab\\") + member).c_str()));
    EXPECT_EQ("<none>", read_member(corpus("partial_nodata.cab\\") + member));
}

TEST_F(CabinetIndex, HiddenMembersStayHidden) {
    auto node = node_of(corpus("hidden-files.cab"));
    ASSERT_NE(nullptr, node);
    EXPECT_EQ(2u, node->file_count);
    HANDLE search = nullptr;
    ASSERT_EQ(0u, file_find_open(&search, corpus("hidden-files.cab").c_str(), "*", -1));
    std::vector<std::string> names;
    FINDDATA entry;
    while (file_find_next(search, &entry) == 0) names.push_back(entry.name);
    file_find_close(&search);
    EXPECT_EQ((std::vector<std::string>{"NORMAL1", "NORMAL2"}), names);
}

// Indexes and data that crashed, looped or over-read other readers: every
// member either fails to open or gives exactly its stored size.
TEST_F(CabinetIndex, HostileCorpusCabinetsFailCleanly) {
    for (const char* name :
         {"cve-2010-2800-mszip-infinite-loop.cab", "cve-2014-9556-qtm-infinite-loop.cab",
          "cve-2014-9732-folders-segfault.cab", "cve-2015-4470-mszip-over-read.cab",
          "cve-2015-4471-lzx-under-read.cab", "cve-2017-11423-fname-overread.cab",
          "cve-2018-18584-qtm-max-size-block.cab", "filename-read-violation-2.cab", "filename-read-violation-3.cab",
          "filename-read-violation-4.cab", "hidden-file-bad-folderid.cab", "hidden-file-beyond-eof.cab",
          "lzx-main-tree-no-lengths.cab", "lzx-premature-matches.cab"}) {
        auto node = node_of(corpus(name));
        ASSERT_NE(nullptr, node) << name;
        DWORD at = node->first_file;
        for (DWORD i = 0; i < node->file_count; ++i, at = platform::cabinet_entry_next(*node, at)) {
            const platform::CabinetEntry entry = platform::cabinet_entry_at(*node, at);
            const std::string bytes = read_member(corpus(name) + "\\" + entry.name);
            if (bytes != "<none>") {
                EXPECT_EQ(entry.size, bytes.size()) << name << " " << entry.name;
            }
        }
    }
}

class DamagedCabinets : public cabinet_test::CabinetTest {
protected:
    void SetUp() override {
        CabinetTest::SetUp();
        cabinet_test::write_files(dir_, {{"ONE.TXT", "first member"}, {"TWO.TXT", "second"}});
        ASSERT_TRUE(cabinet_test::gcab(dir_ + "good.cab", dir_, {"ONE.TXT", "TWO.TXT"}));
        good_ = test_support::read_file(dir_ + "good.cab");
        ASSERT_GT(good_.size(), 80u);
        ASSERT_EQ(0, std::memcmp(good_.data(), "MSCF", 4));
    }
    static void put(std::string& bytes, size_t at, DWORD value, int width) {
        for (int i = 0; i < width; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
    }
    static DWORD get(const std::string& bytes, size_t at) {
        DWORD v = 0;
        for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<BYTE>(bytes[at + i]);
        return v;
    }
    std::string good_;
};

TEST_F(DamagedCabinets, ArePassedOverWithoutReadingOutsideTheIndex) {
    const DWORD files_at = 44;  // after the header (36 bytes) and the one folder entry
    struct Damage {
        const char* what;
        size_t cut;  // bytes kept (0: all)
        size_t at;
        DWORD value;
        int width;
    } damages[] = {
        {"header cut short", 30, 0, 0, 0},
        {"file entries cut short", files_at + 10, 0, 0, 0},
        {"no folders", 0, 26, 0, 2},
        {"no files", 0, 28, 0, 2},
        {"more files than the index holds", 0, 28, 200, 2},
        {"chained", 0, 30, 1, 2},
        {"folder entries beyond the index", 0, 26, 2000, 2},
        {"index larger than the file", 0, 36, 0x7FFFFFF0, 4},
        {"index ending inside a name", 0, 36, files_at + 16 + 3, 4},
        {"index ending before the folder entries", 0, 36, 40, 4},
        {"absurd member size", 0, files_at, 0xFFFFFF00u, 4},
        {"member beyond its folder's blocks", 0, files_at + 4, 0x00100000, 4},
        {"folder number naming no folder", 0, files_at + 8, 7, 2},
        {"empty name", 0, files_at + 16, 0, 1},
    };
    for (const Damage& d : damages) {
        std::string bytes = d.cut ? good_.substr(0, d.cut) : good_;
        if (d.width) put(bytes, d.at, d.value, d.width);
        const std::string path = dir_ + "damaged.cab";
        ASSERT_TRUE(test_support::write_file(path, bytes));
        platform::cabinet_cache_age(GetTickCount() + 0x40000000u);  // forget the previous copy
        EXPECT_EQ("<none>", read_member(path + "\\ONE.TXT")) << d.what;
        char inner[MAX_PATH];
        auto node = platform::cabinet_lookup(path.c_str(), inner);
        ASSERT_NE(nullptr, node) << d.what;
        ASSERT_EQ(files_at, get(good_, 16));
        EXPECT_EQ(0u, node->file_count) << d.what;
    }
}

// The member decompression context made in a frame of its own, which then ends.
__attribute__((noinline)) void make_context_in_an_ended_frame() {
    volatile char depth[2048];  // puts the context's making well inside the canary below
    depth[0] = 0;
    platform::cabinet_system_shutdown();
    platform::cabinet_system_init();
    depth[1] = depth[0];
}

// Bytes of a canary over the stack below the caller that a failed read changed.
__attribute__((noinline)) int canary_bytes_changed_by_reading(const std::string& path, std::string& read) {
    volatile BYTE canary[65536];
    for (volatile BYTE& b : canary) b = 0xA5;
    read = read_member(path);
    int changed = 0;
    for (volatile BYTE& b : canary) changed += b != 0xA5;
    return changed;
}

// The cabinet library writes the context's error record on every failed copy:
// a record that lived in the frame that made the context would be written over
// whatever later uses that stack.
TEST_F(DamagedCabinets, AFailedExtractionWritesNothingOutsideTheLibrarysOwnRecords) {
    cabinet_test::write_files(dir_, {{"PACKED.TXT", std::string(3000, 'p') + "end"}});
    ASSERT_TRUE(cabinet_test::gcab(dir_ + "packed.cab", dir_, {"PACKED.TXT"}, true));
    std::string bytes = test_support::read_file(dir_ + "packed.cab");
    ASSERT_GT(bytes.size(), 60u);
    const DWORD data_at = get(bytes, 36);
    ASSERT_EQ("CK", bytes.substr(data_at + 8, 2));  // the first MSZIP block's signature
    bytes.replace(data_at + 8, 2, "XX");
    ASSERT_TRUE(test_support::write_file(dir_ + "broken.cab", bytes));

    make_context_in_an_ended_frame();
    for (int round = 0; round < 3; ++round) {
        std::string read;
        EXPECT_EQ(0, canary_bytes_changed_by_reading(dir_ + "broken.cab\\PACKED.TXT", read)) << round;
        EXPECT_EQ("<none>", read);
    }
    EXPECT_EQ(std::string(3000, 'p') + "end", read_member(dir_ + "packed.cab\\PACKED.TXT"));
}

// A member's size is the cabinet's word: it is held to what the file holds for
// its folder, and a buffer the size asks for is never kept when the read fails.
TEST_F(DamagedCabinets, AMemberClaimingMoreThanTheFileHoldsDoesNotOpen) {
    const DWORD files_at = 44, folder_blocks_at = 36 + 4;
    const long before_kib = host_resources::process_kib(GetCurrentProcessId());
    struct Claim {
        DWORD size;
        WORD blocks;       // the folder's declared data blocks, enough for the claim
        size_t padding;    // bytes after the data, so that the file could hold as many blocks
    } claims[] = {{2000000000u, 65535, 0}, {700u << 20, 22400, 0}, {300000000u, 9600, 9600 * 8}};
    for (const Claim& c : claims) {
        std::string bytes = good_ + std::string(c.padding, '\0');
        put(bytes, 8, static_cast<DWORD>(bytes.size()), 4);
        put(bytes, files_at, c.size, 4);
        put(bytes, folder_blocks_at, c.blocks, 2);
        const std::string path = dir_ + "claim" + std::to_string(c.size) + ".cab";
        ASSERT_TRUE(test_support::write_file(path, bytes));
        char inner[MAX_PATH];
        auto node = platform::cabinet_lookup(path.c_str(), inner);
        ASSERT_NE(nullptr, node);
        ASSERT_EQ(2u, node->file_count) << c.size;  // the index itself is sound
        EXPECT_EQ("<none>", read_member(path + "\\ONE.TXT")) << c.size;
        const long after_kib = host_resources::process_kib(GetCurrentProcessId());
        if (before_kib >= 0 && after_kib >= 0) {
            EXPECT_LT(after_kib - before_kib, 64 * 1024) << c.size;
        }
    }
    EXPECT_EQ("first member", read_member(dir_ + "good.cab\\ONE.TXT"));
}

TEST_F(DamagedCabinets, SharedFoldersAreUsedWithAWarning) {
    standin_utility_content_errors_clear();
    EXPECT_EQ("first member", read_member(dir_ + "good.cab\\ONE.TXT"));
    EXPECT_EQ("second", read_member(dir_ + "good.cab\\TWO.TXT"));
    ASSERT_EQ(1, standin_utility_content_error_count());  // the index is read once
    char text[512];
    standin_utility_content_error_get(0, text, sizeof text);
    EXPECT_NE(nullptr, std::strstr(text, "does not match the folder count")) << text;
    EXPECT_NE(nullptr, std::strstr(text, "good.CAB")) << text;
}

}  // namespace
