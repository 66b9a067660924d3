#include <gtest/gtest.h>

#include <map>
#include <string>

#include "appframe/files.h"
#include "test_support.hxx"
#include "test_support/file_fixtures.hxx"

namespace {

// Every entry of a search, by name.
std::map<std::string, FINDDATA> search_all(const char* folder, const char* pattern, FILETYPE type,
                                           DWORD* result = nullptr) {
    std::map<std::string, FINDDATA> entries;
    HANDLE search = nullptr;
    DWORD opened = file_find_open(&search, folder, pattern, type);
    if (result) *result = opened;
    if (opened != 0) return entries;
    FINDDATA entry;
    while (file_find_next(search, &entry) == 0) entries[entry.name] = entry;
    EXPECT_EQ(0xFFFFFFFFu, file_find_next(search, &entry));  // stays at the end
    EXPECT_EQ(0u, file_find_close(&search));
    EXPECT_EQ(nullptr, search);
    return entries;
}

}  // namespace

TEST(FileFind, ListsFilesAndFoldersWithoutDotEntries) {
    const std::string dir = test_support::make_temp_dir("find");
    ASSERT_TRUE(test_support::write_file(dir + "a.txt", "12345"));
    ASSERT_TRUE(test_support::write_file(dir + "b.Zqx", ""));
    ASSERT_TRUE(CreateDirectoryA((dir + "sub.d").c_str(), nullptr));
    ASSERT_TRUE(SetFileAttributesA((dir + "a.txt").c_str(), FILE_ATTRIBUTE_READONLY));
    const std::string folder = dir.substr(0, dir.size() - 1);  // the backslash is added
    auto entries = search_all(folder.c_str(), nullptr, -1);
    ASSERT_EQ(3u, entries.size());
    const FINDDATA& a = entries["a"];
    EXPECT_EQ(41, a.type);
    EXPECT_EQ(5u, a.size.lo);
    EXPECT_EQ(0u, a.size.hi);
    EXPECT_EQ(0u, a.writable);
    const FINDDATA& b = entries["b"];
    EXPECT_GE(b.type, 79);  // registered on the spot
    EXPECT_STREQ(".ZQX", get_file_extension(b.type));
    EXPECT_EQ(1u, b.writable);
    ASSERT_TRUE(entries.count("sub.d"));
    EXPECT_EQ(FILETYPE_FOLDER, entries["sub.d"].type);
    EXPECT_EQ(0u, entries["sub.d"].size.lo);

    // The last-write time, in UTC and in local time.
    WIN32_FILE_ATTRIBUTE_DATA data;
    ASSERT_TRUE(GetFileAttributesExA((dir + "a.txt").c_str(), GetFileExInfoStandard, &data));
    SYSTEMTIME utc, local;
    FILETIME local_file;
    FileTimeToSystemTime(&data.ftLastWriteTime, &utc);
    FileTimeToLocalFileTime(&data.ftLastWriteTime, &local_file);
    FileTimeToSystemTime(&local_file, &local);
    EXPECT_EQ(utc.wYear, a.utc_time.year);
    EXPECT_EQ(utc.wMonth, a.utc_time.month);
    EXPECT_EQ(utc.wDay, a.utc_time.day);
    EXPECT_EQ(utc.wHour, a.utc_time.hour);
    EXPECT_EQ(utc.wMinute, a.utc_time.minute);
    EXPECT_EQ(utc.wSecond, a.utc_time.second);
    EXPECT_EQ(local.wHour, a.local_time.hour);
    EXPECT_EQ(local.wDay, a.local_time.day);
    SetFileAttributesA((dir + "a.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(FileFind, PatternAndTypeNarrowTheSearch) {
    const std::string dir = test_support::make_temp_dir("find_narrow");
    for (const char* name : {"x1.txt", "x2.txt", "y1.txt", "x3.cfg"})
        ASSERT_TRUE(test_support::write_file(dir + name, "-"));
    struct Case {
        const char* pattern;
        FILETYPE type;
        size_t count;
    } cases[] = {{"x*", 41, 2}, {nullptr, 41, 3}, {"x*", -1, 3}, {"*1", -1, 2}, {"x3", 36, 1}, {"z*", -1, 0}};
    for (const Case& c : cases) {
        DWORD result = 0;
        auto entries = search_all(dir.c_str(), c.pattern, c.type, &result);
        EXPECT_EQ(c.count, entries.size()) << (c.pattern ? c.pattern : "null") << " " << c.type;
        EXPECT_EQ(c.count ? 0u : 0xFFFFFFFFu, result);
    }
}

TEST(FileFind, RefusesASearchTextLongerThanAPath) {
    const std::string dir = test_support::make_temp_dir("find_long");
    ASSERT_TRUE(test_support::write_file(dir + "f.txt", "-"));
    const std::string pattern(MAX_PATH - dir.size() - 2, '*');  // fits, but not with ".txt" after it
    HANDLE search = reinterpret_cast<HANDLE>(1);
    EXPECT_EQ(0xFFFFFFFFu, file_find_open(&search, dir.c_str(), pattern.c_str(), 41));
    EXPECT_EQ(reinterpret_cast<HANDLE>(1), search);
    EXPECT_EQ(0xFFFFFFFFu, file_find_open(nullptr, dir.c_str(), nullptr, -1));
    EXPECT_EQ(0xFFFFFFFFu, file_find_next(nullptr, nullptr));
    EXPECT_EQ(0xFFFFFFFFu, file_find_close(nullptr));
}

TEST(FileFind, FallsBackToACabinetSearch) {
    const std::string dir = test_support::make_temp_dir("find_cab");
    file_test::FakeCabinets cabinets;
    cabinets.add_search(dir + "pack.cab\\TEX\\*.bmp", {"TEX\\A.BMP", "TEX\\B.BMP"});
    auto entries = search_all((dir + "pack.cab\\TEX").c_str(), "*", 12);
    ASSERT_EQ(2u, entries.size());
    EXPECT_EQ(12, entries["A"].type);
    EXPECT_EQ(7u, entries["B"].size.lo);
    EXPECT_EQ(0u, entries["B"].writable);
    EXPECT_EQ(0, cabinets.open_searches);  // closed through the cabinet layer
    // No pattern and any type: "<folder>\\*.*".
    cabinets.add_search(dir + "pack.cab\\D\\*.*", {"D\\X.TXT"});
    EXPECT_EQ(41, search_all((dir + "pack.cab\\D").c_str(), nullptr, -1)["X"].type);
    DWORD result = 0;
    EXPECT_TRUE(search_all((dir + "pack.cab\\NONE").c_str(), "*", 12, &result).empty());
    EXPECT_EQ(0xFFFFFFFFu, result);
}
