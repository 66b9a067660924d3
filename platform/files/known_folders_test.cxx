#include <gtest/gtest.h>
#include <windows.h>
#include <shlobj.h>

#include <string>
#include <vector>

#include "appframe/paths.h"
#include "platform/config/command_line.hxx"
#include "test_support.hxx"
#include "test_support/path_environment.hxx"
#include "test_thread.hxx"

namespace {

std::string system_folder(REFKNOWNFOLDERID id) {
    PWSTR wide = nullptr;
    std::string path;
    if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_CREATE, nullptr, &wide))) {
        char text[MAX_PATH * 4];
        WideCharToMultiByte(CP_ACP, 0, wide, -1, text, sizeof text, nullptr, nullptr);
        path = text;
    }
    CoTaskMemFree(wide);
    return path;
}

std::string make(REFGUID id, DWORD flags, const char* sub, const char* name, DWORD* result = nullptr) {
    char out[1100] = "untouched";
    DWORD r = file_shell_path_make(id, flags, out, sizeof out, sub, name);
    if (result) *result = r;
    return out;
}

bool is_folder(const std::string& path) {
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

const char* number(unsigned n) { return reinterpret_cast<const char*>(static_cast<ULONG_PTR>(n)); }

}  // namespace

// Each folder id is resolved once per process: the first call's flags decide.
TEST(KnownFolders, RoamingGetsTheProductFoldersAndKeepsThem) {
    std::string roaming = system_folder(FOLDERID_RoamingAppData);
    ASSERT_FALSE(roaming.empty());
    std::string product = roaming + "\\Kestrom\\Velatrix v3";
    DWORD result = 1;
    EXPECT_EQ(product + "\\a.cfg", make(FOLDERID_RoamingAppData, 0, nullptr, "a.cfg", &result));
    EXPECT_EQ(0u, result);
    EXPECT_TRUE(is_folder(product));
    EXPECT_EQ(product + "\\b.cfg", make(FOLDERID_RoamingAppData, 0x8000, nullptr, "b.cfg"));
    EXPECT_EQ(product + "\\Sub\\Deeper", make(FOLDERID_RoamingAppData, 0, "Sub\\Deeper\\", nullptr));
    EXPECT_TRUE(is_folder(product + "\\Sub\\Deeper"));
    EXPECT_EQ(product + "\\NumberedDir\\f.txt", make(FOLDERID_RoamingAppData, 0, number(100), "f.txt"));
    EXPECT_TRUE(is_folder(product + "\\NumberedDir"));
    EXPECT_EQ("D:\\full\\name.txt", make(FOLDERID_RoamingAppData, 0, "Sub", "D:\\full\\name.txt"));
}

TEST(KnownFolders, FlagsWithoutProductFoldersGiveTheBareFolder) {
    std::string local = system_folder(FOLDERID_LocalAppData);
    ASSERT_FALSE(local.empty());
    EXPECT_EQ(local + "\\x.dat", make(FOLDERID_LocalAppData, 0x8000, nullptr, "x.dat"));
    EXPECT_EQ(local + "\\y.dat", make(FOLDERID_LocalAppData, 0, nullptr, "y.dat"));  // cached as first made
}

TEST(KnownFolders, DocumentsGetTheProductFolderFromTheResourceString) {
    std::string documents = system_folder(FOLDERID_Documents);
    ASSERT_FALSE(documents.empty());
    std::string expected = documents + "\\" + path_test::kProductFolder;
    EXPECT_EQ(expected, make(FOLDERID_Documents, 0, nullptr, nullptr));
    EXPECT_TRUE(is_folder(expected));
    std::string pictures = system_folder(FOLDERID_Pictures);
    EXPECT_EQ(pictures + "\\" + path_test::kProductFolder + "\\shot.png",
              make(FOLDERID_Pictures, 0, nullptr, "shot.png"));
}

TEST(KnownFolders, ApplicationFolderIdIsTheApplicationFolder) {
    EXPECT_EQ(path_test::app_dir(), make(FOLDERID_ApplicationFolder, 0, nullptr, nullptr));
    EXPECT_EQ(path_test::app_dir() + "x.cfg", make(FOLDERID_ApplicationFolder, 0, nullptr, "x.cfg"));
}

TEST(KnownFolders, UnknownFolderIdFailsAndCutsToTheBuffer) {
    const GUID made_up = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
    DWORD result = 0;
    EXPECT_EQ("untouched", make(made_up, 0, nullptr, "x", &result));
    EXPECT_EQ(APPFRAME_FAIL, result);
    char small[5];
    EXPECT_EQ(0u, file_shell_path_make(FOLDERID_ApplicationFolder, 0, small, sizeof small, nullptr, "x"));
    EXPECT_EQ(path_test::app_dir().substr(0, 4), small);
    EXPECT_EQ(APPFRAME_FAIL, file_shell_path_make(FOLDERID_ApplicationFolder, 0, nullptr, 10, nullptr, "x"));
}

TEST(KnownFolders, TemporaryFolderLiesUnderTheProductFolderAndIsCreated) {
    std::string product = system_folder(FOLDERID_RoamingAppData) + "\\Kestrom\\Velatrix v3\\";
    std::string temp = product + path_test::kTemporaryFolder;
    char out[1100];
    // First with a sub-path, while the temporary folder does not exist yet.
    ASSERT_EQ(0u, file_shell_path_make_temp(0, out, sizeof out, "job", nullptr));
    EXPECT_EQ(temp + "/job", std::string(out));
    EXPECT_TRUE(is_folder(temp + "\\job"));
    ASSERT_EQ(0u, file_shell_path_make_temp(0, out, sizeof out, nullptr, "t.dat"));
    EXPECT_EQ(temp + "\\t.dat", std::string(out));
    EXPECT_TRUE(is_folder(temp));
}

// The cache is shared by every thread that makes paths: threads resolving the
// same folders at once each get the one path stored first, and the folders stay
// findable afterwards. None of these ids is resolved by another test of this program.
TEST(KnownFolders, ThreadsResolvingFoldersAtOnceAgreeOnEachPath) {
    const GUID ids[] = {FOLDERID_Videos, FOLDERID_Music, FOLDERID_Desktop, FOLDERID_ProgramData,
                        FOLDERID_Favorites, FOLDERID_Templates, FOLDERID_SendTo, FOLDERID_StartMenu};
    constexpr int kIds = sizeof ids / sizeof ids[0], kThreads = 8;
    std::vector<std::vector<std::string>> seen(kThreads, std::vector<std::string>(kIds));
    HANDLE go = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::vector<test_support::Thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            WaitForSingleObject(go, INFINITE);
            for (int i = 0; i < kIds; ++i) {
                const int id = (i + t) % kIds;  // each thread starts at another folder
                seen[t][id] = make(ids[id], 0, nullptr, "f.dat");
            }
        });
    SetEvent(go);
    for (test_support::Thread& thread : threads) thread.join();
    CloseHandle(go);
    for (int i = 0; i < kIds; ++i) {
        const std::string once = make(ids[i], 0, nullptr, "f.dat");
        EXPECT_NE("untouched", once) << i;
        for (int t = 0; t < kThreads; ++t) EXPECT_EQ(once, seen[t][i]) << "folder " << i << ", thread " << t;
    }
    EXPECT_EQ(system_folder(FOLDERID_Videos) + "\\" + path_test::kProductFolder + "\\f.dat", seen[0][0]);
    EXPECT_EQ(system_folder(FOLDERID_ProgramData) + "\\Kestrom\\Velatrix v3\\f.dat", seen[0][3]);
}

// CFGDIR redirects the configuration folders (without product sub-folders);
// the media folders stay where they are. Runs in a child started with the switch.
TEST(KnownFolders, CfgDirSwitchRedirectsTheConfigurationFolders) {
    std::string cfg = test_support::make_temp_dir("cfgdir") + "Cfg";
    std::string out = test_support::make_temp_dir("cfgdir_out") + "child.txt";
    test_support::set_child_output_path(out);
    ASSERT_EQ(0u, test_support::run_self("--gtest_filter=KnownFoldersChild.* --child -CFGDIR:" + cfg));
    std::string documents = system_folder(FOLDERID_Documents) + "\\" + path_test::kProductFolder;
    EXPECT_EQ(cfg + "\\a.cfg|" + cfg + "|" + cfg + "\\p.dat|" + documents, test_support::read_file(out));
    EXPECT_TRUE(is_folder(cfg));
}

TEST(KnownFoldersChild, ReportPaths) {
    if (!test_support::is_child()) GTEST_SKIP() << "runs only as a child process";
    platform::parse_command_line();
    std::string report = make(FOLDERID_RoamingAppData, 0, nullptr, "a.cfg") + "|" +
                         make(FOLDERID_LocalAppData, 0, nullptr, nullptr) + "|" +
                         make(FOLDERID_ProgramData, 0x8000, nullptr, "p.dat") + "|" +
                         make(FOLDERID_Documents, 0, nullptr, nullptr);
    test_support::write_file(test_support::child_output_path(), report);
}
