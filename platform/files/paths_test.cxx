#include <gtest/gtest.h>

#include <string>

#include "appframe/paths.h"
#include "platform/files/path_hooks.hxx"
#include "platform/files/paths.hxx"
#include "test_support.hxx"
#include "test_support/path_environment.hxx"

using path_test::app_dir;

namespace {

std::string qualify(const char* name, FILETYPE type, DWORD size = MAX_PATH, DWORD* result = nullptr) {
    char out[MAX_PATH + 10] = "untouched";
    DWORD r = file_path_qualify(out, size, name, type);
    if (result) *result = r;
    return r == 0 ? out : "<fail>";
}

// The folder above the application folder, with its trailing backslash.
std::string app_parent() {
    std::string dir = app_dir().substr(0, app_dir().size() - 1);
    return dir.substr(0, dir.find_last_of('\\') + 1);
}

// Puts the application folder back however a test ends.
struct AppFolderOverride {
    explicit AppFolderOverride(const char* folder) { platform::set_application_folder(folder); }
    ~AppFolderOverride() { platform::set_application_folder(app_dir().c_str()); }
};

}  // namespace

TEST(PathQualify, RelativeNamesBelongToTheApplicationFolder) {
    struct Case {
        const char* name;
        FILETYPE type;
        std::string expected;
    } cases[] = {
        {"x", 36, app_dir() + "x.cfg"},
        {"x.CFG", 36, app_dir() + "x.CFG"},
        {"sub\\.\\y", 41, app_dir() + "sub\\y.txt"},
        {"..\\y", 0, app_parent() + "y"},
        {"C:\\abs\\dir\\..\\f", 41, "C:\\abs\\f.txt"},
        {"x", -2, app_dir() + "x"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.expected, qualify(c.name, c.type)) << c.name;
}

TEST(PathQualify, FindsTheRealFileWhateverTheCurrentFolder) {
    ASSERT_TRUE(test_support::write_file(app_dir() + "data.cfg", "[a]\n"));
    std::string elsewhere = test_support::make_temp_dir("cwd");
    ASSERT_TRUE(SetCurrentDirectoryA(elsewhere.c_str()));
    test_support::write_file(elsewhere + "data.cfg", "decoy");
    std::string path = qualify("data", 36);
    EXPECT_EQ(app_dir() + "data.cfg", path);
    EXPECT_EQ("[a]\n", test_support::read_file(path));
    DWORD length = 0;
    EXPECT_EQ(0u, file_name_length("data", 36, &length));
    EXPECT_EQ(path.size(), length);
}

TEST(PathQualify, Failures) {
    DWORD result = 0;
    char out[MAX_PATH] = "untouched";
    EXPECT_EQ(APPFRAME_FAIL, file_path_qualify(out, MAX_PATH - 1, "x", 36));
    EXPECT_STREQ("untouched", out);
    EXPECT_EQ(APPFRAME_FAIL, file_path_qualify(out, MAX_PATH, nullptr, 36));
    EXPECT_EQ(APPFRAME_FAIL, file_path_qualify(nullptr, MAX_PATH, "x", 36));
    qualify(std::string(MAX_PATH - 4, 'a').c_str(), 36, MAX_PATH, &result);  // name and extension do not fit
    EXPECT_EQ(APPFRAME_FAIL, result);
    DWORD length = 0;
    EXPECT_EQ(APPFRAME_FAIL, file_name_length(nullptr, 36, &length));
    EXPECT_EQ(APPFRAME_FAIL, length);
}

// Before start-up has set the application folder no relative name is qualified
// (it would otherwise land in the current folder); full paths still are.
TEST(PathQualify, WithoutAnApplicationFolderRelativeNamesFail) {
    AppFolderOverride none(nullptr);
    DWORD result = 0;
    qualify("x", 36, MAX_PATH, &result);
    EXPECT_EQ(APPFRAME_FAIL, result);
    EXPECT_EQ("C:\\x.cfg", qualify("C:\\x", 36));
    char out[MAX_PATH];
    EXPECT_EQ(APPFRAME_FAIL, file_app_dir(out, sizeof out));
}

TEST(PathQualify, AppDirHandsOutTheFolderCutToTheBuffer) {
    char out[MAX_PATH];
    ASSERT_EQ(0u, file_app_dir(out, sizeof out));
    EXPECT_EQ(app_dir(), out);
    EXPECT_EQ(0u, file_app_dir(out, 4));
    EXPECT_EQ(app_dir().substr(0, 3), out);
    EXPECT_EQ(APPFRAME_FAIL, file_app_dir(out, 0));
    EXPECT_EQ(APPFRAME_FAIL, file_app_dir(nullptr, 10));
}

TEST(PathMake, JoinsDriveFolderAndName) {
    const char* numbered = reinterpret_cast<const char*>(static_cast<ULONG_PTR>(path_test::kNumberedFolder));
    const char* missing = reinterpret_cast<const char*>(static_cast<ULONG_PTR>(path_test::kMissingString));
    struct Case {
        const char* drive;
        const char* folder;
        const char* name;
        const char* expected;
    } cases[] = {
        {"C", "\\Dir\\", "f.txt", "C:\\Dir\\f.txt"},
        {"C:\\", "Dir", "f.txt", "C:\\Dir\\f.txt"},
        {"C", "\\Dir\\", "D:\\g", "D:\\g"},
        {"C", "Dir", "\\\\srv\\x", "\\\\srv\\x"},
        {"", "a\\", "b", "a\\b"},
        {nullptr, nullptr, "b", "b"},
        {"C", "Dir\\", "", "C:\\Dir"},
        {"\\\\srv", "\\share\\", "f", "\\\\srv\\share\\f"},
        {"C", numbered, "f.txt", "C:\\NumberedDir\\f.txt"},
        {"C", "Dir", numbered, "C:\\Dir\\NumberedDir"},
        {"C", missing, "f.txt", "C:\\f.txt"},
    };
    for (const Case& c : cases) {
        char out[MAX_PATH] = "junk";
        ASSERT_EQ(0u, file_path_make_n(out, c.drive, c.folder, c.name, sizeof out)) << c.expected;
        EXPECT_STREQ(c.expected, out);
    }
    char small[6];
    EXPECT_EQ(0u, file_path_make_n(small, "C", "\\Dir\\", "f.txt", sizeof small));
    EXPECT_STREQ("C:\\Di", small);
    EXPECT_EQ(APPFRAME_FAIL, file_path_make_n(nullptr, "C", "Dir", "f", 10));
    EXPECT_EQ(APPFRAME_FAIL, file_path_make_n(small, "C", "Dir", "f", 0));
}

TEST(PathMake, StripTrailingBackslashRemovesOne) {
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {{"a\\", "a"}, {"a\\\\", "a\\"}, {"a", "a"}, {"\\", ""}, {"", ""}, {"C:\\", "C:"}};
    for (const Case& c : cases) {
        char text[16];
        strcpy(text, c.text);
        platform::path_strip_trailing_backslash(text);
        EXPECT_STREQ(c.expected, text) << c.text;
    }
}

TEST(PathSplit, SplitsDriveFolderAndBaseAndFindsTheType) {
    struct Case {
        const char* path;
        const char* drive;
        const char* folder;
        const char* base;
        FILETYPE type;
    } cases[] = {
        {"C:\\A\\b.txt", "C:", "\\A\\", "b", 41},
        {"\\\\srv\\share\\dir\\f.txt", "\\\\srv", "\\share\\dir\\", "f", 41},
        {"\\\\srv", "\\\\srv", "", "", 0},
        {"rel\\name", "", "rel\\", "name", 0},
        {"a.b.PNL", "", "", "a.b", 25},
        {"", "", "", "", 0},
    };
    for (const Case& c : cases) {
        char drive[MAX_PATH] = "x", folder[MAX_PATH] = "x", base[MAX_PATH] = "x";
        FILETYPE type = 1234;
        ASSERT_EQ(0u, file_path_split(c.path, drive, MAX_PATH, folder, MAX_PATH, base, MAX_PATH, &type)) << c.path;
        EXPECT_STREQ(c.drive, drive) << c.path;
        EXPECT_STREQ(c.folder, folder) << c.path;
        EXPECT_STREQ(c.base, base) << c.path;
        EXPECT_EQ(c.type, type) << c.path;
    }
}

TEST(PathSplit, UnknownExtensionsAreRegistered) {
    char base[MAX_PATH];
    FILETYPE type = 0;
    ASSERT_EQ(0u, file_path_split("C:\\A\\b.new", nullptr, 0, nullptr, 0, base, MAX_PATH, &type));
    EXPECT_STREQ("b", base);
    EXPECT_GE(type, platform::kFirstRegisteredFileType);
    EXPECT_STREQ(".NEW", get_file_extension(type));
    FILETYPE again = 0;
    file_path_split("D:\\other.New", nullptr, 0, nullptr, 0, nullptr, 0, &again);
    EXPECT_EQ(type, again);
}

TEST(PathSplit, NetworkPathWithoutDriveBufferAndShortBuffers) {
    char folder[MAX_PATH], base[4];
    ASSERT_EQ(0u, file_path_split("\\\\srv\\share\\f.txt", nullptr, 0, folder, MAX_PATH, nullptr, 0, nullptr));
    EXPECT_STREQ("\\\\srv\\share\\", folder);
    char drive[4];
    ASSERT_EQ(0u, file_path_split("\\\\server\\x\\longname.txt", drive, sizeof drive, folder, 3, base, sizeof base,
                                  nullptr));
    EXPECT_STREQ("\\\\s", drive);
    EXPECT_STREQ("\\x", folder);
    EXPECT_STREQ("lon", base);
    FILETYPE type = 1234;
    EXPECT_EQ(APPFRAME_FAIL, file_path_split(nullptr, drive, 4, folder, 4, base, 4, &type));
    EXPECT_EQ(0, type);
}

TEST(PathNames, FullAndNetworkPaths) {
    struct Case {
        const char* text;
        BOOL full;
        BOOL network;
    } cases[] = {{"C:\\x", 1, 0}, {"C:", 1, 0},  {"\\\\srv\\x", 1, 1}, {"\\x", 0, 0},
                 {"x", 0, 0},     {"", 0, 0},    {nullptr, 0, 0},      {"/x", 0, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.full, file_is_full_path(c.text)) << (c.text ? c.text : "null");
        EXPECT_EQ(c.network, file_is_network_path(c.text)) << (c.text ? c.text : "null");
    }
}
