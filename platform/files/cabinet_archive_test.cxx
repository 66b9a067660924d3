// Whole cabinets: dir_to_cab checked with cabextract, cab_to_dir of gcab
// cabinets, and member names that would lead out of the target folder.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "appframe/cabinets.h"
#include "appframe/files.h"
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

// Names the system takes for devices are refused like names that lead out of
// the folder. Under Wine such a name reaches the machine's real device, so the
// target folder is given with the "\\?\" prefix, under which the system takes
// every name as a file: a name that were not refused would make a plain file.
TEST_F(CabinetArchives, CabToDirRefusesDeviceNames) {
    std::map<std::string, std::string> placeholders;
    for (size_t length : {3, 4, 7, 8, 9, 10, 11}) placeholders[std::string(1, 'p') + std::string(length - 1, 'q')] = "p";
    const std::string src = dir_ + "src\\";
    CreateDirectoryA(src.c_str(), nullptr);
    std::map<std::string, std::string> members = placeholders;
    members["safe.txt"] = "safe";
    cabinet_test::write_files(src, members);
    std::vector<std::string> names;
    for (const auto& [name, bytes] : members) names.push_back(name);
    ASSERT_TRUE(cabinet_test::gcab(dir_ + "base.cab", src, names));
    const std::string base = test_support::read_file(dir_ + "base.cab");

    // Every member but one written under its own name, the other under name.
    auto cabinet_with = [&](const std::string& name) {
        const std::string placeholder = std::string(1, 'p') + std::string(name.size() - 1, 'q');
        std::string bytes = base;
        const size_t at = bytes.find(placeholder + '\0');
        if (at == std::string::npos) return false;
        bytes.replace(at, name.size(), name);
        return test_support::write_file(dir_ + "devices.cab", bytes);
    };
    auto expected_without = [&](const std::string& name) {
        std::map<std::string, std::string> expected = members;
        expected.erase(std::string(1, 'p') + std::string(name.size() - 1, 'q'));
        return expected;
    };
    int round = 0;
    for (const char* device : {"CON", "PRN", "AUX", "NUL", "con", "Nul", "COM1", "lpt9", "COM0", "AUX.TXT", "nul.txt",
                               "COM1.TXT", "LPT1.log", "CONIN$.x", "CONOUT$", "con.tar.gz", "NUL .txt", "aux  .bat",
                               "COM\xB9.bin", "PRN.printer"}) {
        ASSERT_TRUE(cabinet_with(device)) << device;
        const std::string out = dir_ + "d" + std::to_string(round++) + "\\";
        ASSERT_TRUE(CreateDirectoryA(out.c_str(), nullptr));
        EXPECT_EQ(APPFRAME_FAIL, cab_to_dir((dir_ + "devices.cab").c_str(), ("\\\\?\\" + out).c_str())) << device;
        EXPECT_EQ(expected_without(device), files_under("\\\\?\\" + out)) << device;
    }
    // Names that only begin like devices are files.
    for (const char* name : {"CONSOLE.TXT", "COM10.TXT", "NULL", "LPT.TXT", "AUXILIARY", "COMA", "CON_1.TXT"}) {
        ASSERT_TRUE(cabinet_with(name)) << name;
        const std::string out = dir_ + "f" + std::to_string(round++) + "\\";
        ASSERT_TRUE(CreateDirectoryA(out.c_str(), nullptr));
        EXPECT_EQ(0u, cab_to_dir((dir_ + "devices.cab").c_str(), ("\\\\?\\" + out).c_str())) << name;
        std::map<std::string, std::string> expected = expected_without(name);
        expected[name] = "p";
        EXPECT_EQ(expected, files_under("\\\\?\\" + out)) << name;
    }
}

// A name the cabinet marks as UTF-8 is found, listed and written under its own
// characters: in the ANSI code page for the file functions, as itself on disk.
TEST_F(CabinetArchives, NamesStoredAsUtf8AreTheirOwnCharacters) {
    const std::wstring accented = L"\u00E9t\u00E9.txt", far_east = L"\u65E5\u672C.txt";
    char ansi[MAX_PATH] = {};
    BOOL defaulted = FALSE;
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, accented.c_str(), -1, ansi, MAX_PATH, nullptr, &defaulted);
    if (defaulted) GTEST_SKIP() << "the ANSI code page " << GetACP() << " has no e with acute accent";
    const std::string name = ansi;
    char upper[MAX_PATH];
    lstrcpynA(upper, name.c_str(), MAX_PATH);
    CharUpperA(upper);

    const std::string src = dir_ + "src\\";
    CreateDirectoryA(src.c_str(), nullptr);
    ASSERT_TRUE(test_support::write_file(src + name, "accents"));
    const std::wstring wide_src(src.begin(), src.end());
    HANDLE file = CreateFileW((wide_src + far_east).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    DWORD done = 0;
    WriteFile(file, "kanji", 5, &done, nullptr);
    CloseHandle(file);
    ASSERT_TRUE(cabinet_test::run_shell("cd '" + cabinet_test::unix_path(src) + "' && gcab -c -z '" +
                                        cabinet_test::unix_path(dir_ + "names.cab") + "' *.txt") == 0);
    const std::string cabinet = dir_ + "names.cab";
    const std::string bytes = test_support::read_file(cabinet);
    ASSERT_NE(std::string::npos, bytes.find("\xC3\xA9t\xC3\xA9.txt")) << "gcab stored the name in UTF-8";

    EXPECT_EQ("accents", cabinet_test::read_member(cabinet + "\\" + name));
    EXPECT_EQ("accents", cabinet_test::read_member(cabinet + "\\" + upper));
    EXPECT_EQ("kanji", cabinet_test::read_member(cabinet + "\\??.txt"));  // no ANSI characters for these
    HANDLE search = nullptr;
    ASSERT_EQ(0u, file_find_open(&search, cabinet.c_str(), "*", 41));
    std::set<std::string> listed;
    FINDDATA entry;
    while (file_find_next(search, &entry) == 0) listed.insert(entry.name);
    file_find_close(&search);
    EXPECT_EQ((std::set<std::string>{std::string(upper).substr(0, 3), "??"}), listed);

    const std::string out = dir_ + "out\\";
    ASSERT_EQ(0u, cab_to_dir(cabinet.c_str(), out.c_str()));
    EXPECT_EQ("accents", test_support::read_file(out + name));
    const std::wstring wide_out(out.begin(), out.end());
    WIN32_FIND_DATAW found;
    HANDLE kanji = FindFirstFileW((wide_out + far_east).c_str(), &found);
    ASSERT_NE(INVALID_HANDLE_VALUE, kanji);
    FindClose(kanji);
    EXPECT_EQ(far_east, std::wstring(found.cFileName));
    EXPECT_EQ(2u, files_under(out).size());
}

}  // namespace
