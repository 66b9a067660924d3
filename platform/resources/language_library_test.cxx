// The language library: where it is loaded from, what it holds, and the message
// when it cannot be loaded.
#include <cstdio>
#include <string>

#include "appframe/memory.h"
#include "appframe/paths.h"
#include "platform/resources/message_box.hxx"
#include "platform/resources/test_support/language_fixture.hxx"

using LanguageLibraryTest = LanguageTest;

TEST_F(LanguageLibraryTest, TheDefaultLibraryIsLoadedAsDataAndGivesTheCaption) {
    EXPECT_EQ("", string_of(3));  // nothing is loaded yet
    ASSERT_EQ(1, platform::language_library_load());
    ASSERT_NE(nullptr, platform::language_module());
    EXPECT_EQ(nullptr, GetModuleHandleA("language.dll"));  // mapped as data, not as a program module
    EXPECT_EQ("Velatrix v3", string_of(3));
    EXPECT_STREQ("Velatrix v3", platform::application_caption());
    // Every string the library's own code asks for is there.
    const DWORD used[] = {0,     2,     3,     8,     30,    31,    32,    33,    34,    35,    36,
                          37,    5385,  5386,  5387,  5464,  5465,  5466,  5467,  5502,  5503,  5504,
                          5505,  5506,  5507,  36864, 36896, 36946, 62549, 62551, 62752, 62753, 62754,
                          62755, 62985, 63072, 63073};
    for (DWORD number : used) EXPECT_NE("", string_of(number)) << number;
}

TEST_F(LanguageLibraryTest, TheSettingsFileChoosesTheLibrary) {
    const std::string app = test_support::make_temp_dir("lang_app");
    const std::string elsewhere = test_support::make_temp_dir("lang_other") + "x.dll";
    ASSERT_TRUE(CopyFileA((test_support::bin_dir() + "Resources\\overlay_a.fll").c_str(), (app + "fr.dll").c_str(),
                          FALSE));
    ASSERT_TRUE(CopyFileA((test_support::bin_dir() + "language.dll").c_str(), elsewhere.c_str(), FALSE));
    platform::set_application_folder(app.c_str());
    const std::string settings = app + "settings.cfg";
    platform::settings_file_path_set(settings.c_str());

    // A bare name lies in the application folder.
    WritePrivateProfileStringA("LANGUAGE", "DLL", "fr.dll", settings.c_str());
    ASSERT_EQ(1, platform::language_library_load());
    EXPECT_STREQ("Overlay A", platform::application_caption());
    // A full path is taken as it stands; the library loaded before is replaced.
    WritePrivateProfileStringA("LANGUAGE", "DLL", elsewhere.c_str(), settings.c_str());
    ASSERT_EQ(1, platform::language_library_load());
    EXPECT_STREQ("Velatrix v3", platform::application_caption());
    EXPECT_EQ("", string_of(60000));  // that of the overlay is gone
    // Without the key: the default path.
    WritePrivateProfileStringA("LANGUAGE", nullptr, nullptr, settings.c_str());
    ASSERT_EQ(1, platform::language_library_load());
    EXPECT_EQ("Velatrix v3", string_of(3));
    EXPECT_TRUE(test_support::message_boxes().empty());
}

TEST_F(LanguageLibraryTest, ALibraryThatCannotBeLoadedIsReportedWithThePathAndTheCode) {
    const std::string settings = test_support::make_temp_dir("lang_missing") + "settings.cfg";
    WritePrivateProfileStringA("LANGUAGE", "DLL", "missing.dll", settings.c_str());
    platform::settings_file_path_set(settings.c_str());
    EXPECT_EQ(0, platform::language_library_load());
    EXPECT_EQ(nullptr, platform::language_module());
    const auto boxes = test_support::message_boxes();
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ("ERROR", boxes[0].caption);
    EXPECT_EQ(static_cast<UINT>(MB_ICONERROR), boxes[0].type & MB_ICONMASK);
    const std::string head = "Couldn't Load Language Resource DLL\nError File: " + test_support::bin_dir() +
                             "missing.dll\nError Code: 0x";
    ASSERT_EQ(head, boxes[0].text.substr(0, head.size()));
    unsigned hex = 0;
    int decimal = 0;
    char tail[64] = {};
    ASSERT_EQ(3, std::sscanf(boxes[0].text.c_str() + head.size(), "%X (%d)\n%63[^\n]", &hex, &decimal, tail));
    EXPECT_NE(0u, hex);
    EXPECT_EQ(static_cast<int>(hex), decimal);
    EXPECT_STREQ("Program is aborting!", tail);
}

// The path layer takes numbered parts from the loaded libraries.
TEST_F(LanguageLibraryTest, NumberedPathPartsComeFromTheLanguageLibrary) {
    ASSERT_EQ(1, platform::language_library_load());
    char path[MAX_PATH];
    ASSERT_EQ(0u, file_path_make_n(path, "C", reinterpret_cast<const char*>(36946), "f.txt", MAX_PATH));
    EXPECT_STREQ("C:\\Resources\\f.txt", path);
}

namespace {
int report_box(const platform::MessageBoxRequest& request) {
    test_support::write_file(test_support::child_output_path(), request.text);
    return IDOK;
}
}  // namespace

TEST_F(LanguageLibraryTest, TheOutOfMemoryMessageComesFromTheLanguageLibrary) {
    ASSERT_EQ(1, platform::language_library_load());
    const std::string expected = string_of(8);
    const std::string out = test_support::make_temp_dir("lang_oom") + "child.txt";
    test_support::set_child_output_path(out);
    EXPECT_EQ(1u, test_support::run_self("--gtest_filter=LanguageLibraryChild.ExhaustMemory --child"));
    EXPECT_EQ(expected, test_support::read_file(out));
}

TEST(LanguageLibraryChild, ExhaustMemory) {
    if (!test_support::is_child()) GTEST_SKIP() << "runs only as a child process";
    platform::language_library_default_path_set((test_support::bin_dir() + "language.dll").c_str());
    ASSERT_EQ(1, platform::language_library_load());
    platform::set_message_box_handler(report_box);
    void* block = nullptr;
    memory_alloc(1, 0xFFF00000u, &block, 0);
    ADD_FAILURE() << "the process should have ended";
}
