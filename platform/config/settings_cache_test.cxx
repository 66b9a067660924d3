// The settings cache: what stays parsed, what is parsed again, and the last lookup.
#include <string>

#include "platform/config/test_support/configuration_fixture.hxx"

using CacheTest = ConfigurationTest;

namespace {

DWORD read_k(const char* file, FILETYPE type = 0) {
    DWORD value = 0;
    configuration_int_get_private("S", "k", &value, file, type);
    return value;
}

}  // namespace

// A file changed by another program is seen only once its document has left the cache.
TEST_F(CacheTest, TheSixthFilePushesOutTheLeastRecentlyUsed) {
    const char* names[] = {"f1.ini", "f2.ini", "f3.ini", "f4.ini", "f5.ini", "f6.ini"};
    for (const char* name : names) file(name, "[S]\nk=1\n");
    for (int i = 0; i < 5; ++i) EXPECT_EQ(1u, read_k(names[i]));
    EXPECT_EQ(1u, read_k("f1.ini"));  // f1 is the newest again, f2 the oldest
    for (const char* name : names) file(name, "[S]\nk=2\n");
    EXPECT_EQ(2u, read_k("f6.ini"));  // parsed now, pushing f2 out
    EXPECT_EQ(2u, read_k("f2.ini"));  // parsed again, pushing f3 out
    EXPECT_EQ(1u, read_k("f1.ini"));  // still cached
    EXPECT_EQ(1u, read_k("f4.ini"));
    EXPECT_EQ(2u, read_k("f3.ini"));
}

TEST_F(CacheTest, AWriteDropsTheDocumentAndTheNextReadParsesTheFile) {
    file("settings.cfg", "[S]\nk=1\nj=1\n");
    char text[16];
    EXPECT_EQ(1u, configuration_string_get("S", "k", text, sizeof text));
    file("settings.cfg", "[S]\nk=1\nj=2\n");  // changed behind the cache's back
    EXPECT_EQ(0u, configuration_string_set("S", "k", "new"));
    EXPECT_EQ(3u, configuration_string_get("S", "k", text, sizeof text));
    EXPECT_STREQ("new", text);
    DWORD j = 0;
    EXPECT_EQ(0u, configuration_int_get("S", "j", &j));
    EXPECT_EQ(2u, j);
}

// The last lookup answers the same raw name and type without qualifying it again,
// so a relative name keeps meaning the folder it was last qualified against.
TEST_F(CacheTest, TheLastLookupAnswersTheSameRawNameAndType) {
    file("rel.ini", "[S]\nk=1\n");
    const std::string other = test_support::make_temp_dir("cfg_other");
    test_support::write_file(other + "rel.ini", "[S]\nk=2\n");
    EXPECT_EQ(1u, read_k("rel.ini"));
    platform::set_application_folder(other.c_str());
    EXPECT_EQ(1u, read_k("rel.ini"));     // answered by the last lookup
    EXPECT_EQ(0u, read_k("rel.ini", 41));  // another type: qualified now, "rel.ini.txt" is absent
    EXPECT_EQ(2u, read_k("rel.ini"));      // qualified again, in the other folder
}

TEST_F(CacheTest, OnlyANullNameIsTheSettingsFile) {
    file("settings.cfg", "[S]\nk=7\n");
    EXPECT_EQ(7u, read_k(nullptr));
    EXPECT_EQ(0u, read_k(""));  // the application folder itself: no such document
    EXPECT_EQ(7u, read_k(nullptr, 36));
}

TEST_F(CacheTest, FlushDropsTheDocumentAndReportsWhatItAchieved) {
    const std::string path = file("flushed.ini", "[S]\nk=1\n");
    EXPECT_EQ(1u, read_k(path.c_str()));
    file("flushed.ini", "[S]\nk=2\n");
    EXPECT_EQ(1u, read_k(path.c_str()));
    // The system's flush form may answer FALSE although nothing is pending; the file is there.
    EXPECT_EQ(0u, configuration_flush(path.c_str(), 0));
    EXPECT_EQ(2u, read_k(path.c_str()));
    EXPECT_EQ(APPFRAME_FAIL, configuration_flush("missing.ini", 0));
    EXPECT_EQ(APPFRAME_FAIL, configuration_flush(std::string(300, 'n').c_str(), 0));
}

TEST_F(CacheTest, ClearingTheCacheParsesEveryFileAgain) {
    file("settings.cfg", "[S]\nk=1\n");
    EXPECT_EQ(1u, read_k(nullptr));
    file("settings.cfg", "[S]\nk=3\n");
    platform::settings_cache_clear();
    EXPECT_EQ(3u, read_k(nullptr));
}
