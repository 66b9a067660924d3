// The settings file's place and its seed.
#include <shlobj.h>

#include <cstdlib>
#include <string>

#include "platform/config/command_line.hxx"
#include "platform/config/test_support/configuration_fixture.hxx"

using SettingsFileTest = ConfigurationTest;

namespace {

std::string settings_path() {
    char path[MAX_PATH];
    platform::settings_file_path(path);
    return path;
}

std::string roaming_folder() {
    PWSTR wide = nullptr;
    SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &wide);
    char path[MAX_PATH] = {};
    if (wide) wcstombs(path, wide, sizeof path - 1);
    CoTaskMemFree(wide);
    return path;
}

}  // namespace

TEST_F(SettingsFileTest, ThePathIsTheExecutableNameInTheProductsRoamingFolder) {
    ASSERT_EQ(0u, platform::settings_file_path_make("sim"));
    const std::string expected = roaming_folder() + "\\Kestrom\\Velatrix v3\\sim.cfg";
    EXPECT_EQ(0, lstrcmpiA(expected.c_str(), settings_path().c_str())) << settings_path();
    EXPECT_EQ(APPFRAME_FAIL, platform::settings_file_path_make(nullptr));
}

// The known-folder cache decides once per process, so the CFGDIR case runs in a child.
TEST_F(SettingsFileTest, TheCommandLinesConfigurationFolderTakesTheRoamingFoldersPlace) {
    std::string folder = test_support::make_temp_dir("cfgdir");
    folder.pop_back();
    const std::string out = dir_ + "child.txt";
    test_support::set_child_output_path(out);
    EXPECT_EQ(0u, test_support::run_self("--gtest_filter=SettingsFileChild.* --child -CFGDIR:" + folder));
    EXPECT_EQ(folder + "\\sim.cfg", test_support::read_file(out));
}

TEST(SettingsFileChild, PathUnderTheConfigurationFolder) {
    if (!test_support::is_child()) GTEST_SKIP() << "runs only as a child process";
    platform::parse_command_line();
    ASSERT_EQ(0u, platform::settings_file_path_make("sim"));
    test_support::write_file(test_support::child_output_path(), settings_path());
}

TEST_F(SettingsFileTest, AMissingSettingsFileIsMadeFromTheSeedWithTheLanguageLibrary) {
    file("sim.ini", "[MAIN]\nX=1\n");
    ASSERT_EQ(0u, platform::settings_file_seed("sim", "C:\\App\\language.dll"));
    EXPECT_EQ("1", profile_value(settings_, "MAIN", "X"));
    EXPECT_EQ("C:\\App\\language.dll", profile_value(settings_, "LANGUAGE", "DLL"));
    DWORD x = 0;
    EXPECT_EQ(0u, configuration_int_get("MAIN", "X", &x));
    EXPECT_EQ(1u, x);
}

TEST_F(SettingsFileTest, AnExistingSettingsFileIsKept) {
    file("sim.ini", "[MAIN]\nX=1\n");
    const std::string before = "[MAIN]\nX=2\n";
    file("settings.cfg", before);
    EXPECT_EQ(0u, platform::settings_file_seed("sim", "C:\\App\\language.dll"));
    EXPECT_EQ(before, test_support::read_file(settings_));
}

TEST_F(SettingsFileTest, WithoutASeedTheFileHoldsTheLanguageEntryAlone) {
    EXPECT_EQ(0u, platform::settings_file_seed("sim", "C:\\App\\language.dll"));
    EXPECT_EQ("C:\\App\\language.dll", profile_value(settings_, "LANGUAGE", "DLL"));
    EXPECT_EQ("<absent>", profile_value(settings_, "MAIN", "X"));
    platform::settings_file_path_set(nullptr);
    EXPECT_EQ(APPFRAME_FAIL, platform::settings_file_seed("sim", "C:\\App\\language.dll"));
}
