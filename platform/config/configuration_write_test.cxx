// What the configuration writers put into files, and what they refuse.
#include <string>
#include <vector>

#include "platform/config/test_support/configuration_fixture.hxx"

using WriteTest = ConfigurationTest;

TEST_F(WriteTest, ValuesAreWrittenInTheirTextFormsAndReadBack) {
    const DWORD ints[] = {1, 2, 3};
    const double reals[] = {0.5, -2};
    EXPECT_EQ(0u, configuration_int_set("S", "max", 4294967295u));
    EXPECT_EQ(0u, configuration_int_set("S", "big", 2147483648u));
    EXPECT_EQ(0u, configuration_int_set_16("S", "w", 65535));
    EXPECT_EQ(0u, configuration_int_set_8("S", "b", 255));
    EXPECT_EQ(0u, configuration_float_set("S", "f", 1.5));
    EXPECT_EQ(0u, configuration_int_array_set("S", "ints", ints, 3));
    EXPECT_EQ(0u, configuration_float_array_set("S", "reals", reals, 2));
    EXPECT_EQ(0u, configuration_string_set("S", "text", "hello world"));
    EXPECT_EQ(0u, configuration_int_array_set("S", "none", ints, 0));
    const struct {
        const char* key;
        const char* text;
    } written[] = {
        {"max", "-1"}, {"big", "-2147483648"}, {"w", "65535"}, {"b", "255"}, {"f", "1.500000"},
        {"ints", "1,2,3"}, {"reals", "0.500000,-2.000000"}, {"text", "hello world"}, {"none", ""},
    };
    for (const auto& w : written) EXPECT_EQ(w.text, profile_value(settings_, "S", w.key)) << w.key;

    DWORD max = 0, big = 0;
    WORD w = 0;
    BYTE b = 0;
    double f = 0;
    DWORD back[3] = {};
    double back_reals[2] = {};
    configuration_int_get("S", "max", &max);
    configuration_int_get("S", "big", &big);
    configuration_int_get_16("S", "w", &w);
    configuration_int_get_8("S", "b", &b);
    configuration_float_get("S", "f", &f);
    configuration_int_array_get("S", "ints", back, 3);
    configuration_float_array_get("S", "reals", back_reals, 2);
    EXPECT_EQ(4294967295u, max);
    EXPECT_EQ(2147483648u, big);
    EXPECT_EQ(65535, w);
    EXPECT_EQ(255, b);
    EXPECT_EQ(1.5, f);
    EXPECT_EQ(3u, back[2]);
    EXPECT_EQ(-2.0, back_reals[1]);
}

TEST_F(WriteTest, PrivateWritersQualifyTheNameWithItsType) {
    EXPECT_EQ(0u, configuration_int_set_private("S", "k", 9, "other", 36));
    EXPECT_EQ("9", profile_value(dir_ + "other.cfg", "S", "k"));
    DWORD k = 0;
    EXPECT_EQ(0u, configuration_int_get_private("S", "k", &k, (dir_ + "OTHER.CFG").c_str(), 0));
    EXPECT_EQ(9u, k);
    // No name: the settings file.
    EXPECT_EQ(0u, configuration_float_set_private("S", "f", 0.25, nullptr, 36));
    EXPECT_EQ("0.250000", profile_value(settings_, "S", "f"));
}

TEST_F(WriteTest, ArraysAreCutAt1023Characters) {
    const std::vector<double> reals(200, 123456.5);  // 14 characters each with its comma
    EXPECT_EQ(0u, configuration_float_array_set("S", "long", reals.data(), 200));
    const std::string text = profile_value(settings_, "S", "long");
    EXPECT_EQ(1023u, text.size());
    EXPECT_EQ("123456.500000,123456.500000", text.substr(0, 27));
}

TEST_F(WriteTest, FlightFilesAreNeverWritten) {
    EXPECT_EQ(APPFRAME_FAIL, configuration_string_set_private("S", "k", "v", "plan", 39));
    EXPECT_EQ(APPFRAME_FAIL, configuration_int_set_private("S", "k", 1, nullptr, 39));
    EXPECT_EQ(APPFRAME_FAIL, configuration_section_clear_private("S", "plan", 39));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA((dir_ + "plan.flt").c_str()));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(settings_.c_str()));
    // The settings file's own writers check no type.
    EXPECT_EQ(0u, configuration_string_set("S", "k", "v"));
    EXPECT_EQ("v", profile_value(settings_, "S", "k"));
}

TEST_F(WriteTest, AReadOnlyFileIsWrittenAndStaysReadOnly) {
    const std::string path = file("locked.ini", "[S]\nk=1\n");
    ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE));
    EXPECT_EQ(0u, configuration_int_set_private("S", "k", 2, path.c_str(), 0));
    EXPECT_EQ("2", profile_value(path, "S", "k"));
    EXPECT_TRUE(GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_READONLY);
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(WriteTest, ClearingASectionAndANullTextDeleteWhatTheyName) {
    file("settings.cfg", "[A]\nk=1\nj=2\n[B]\nk=3\n");
    EXPECT_EQ(0u, configuration_string_set("A", "j", nullptr));
    EXPECT_FALSE(configuration_keyword_exists("A", "j"));
    EXPECT_TRUE(configuration_keyword_exists("A", "k"));
    EXPECT_EQ(0u, configuration_section_clear("A"));
    EXPECT_FALSE(configuration_section_exists("A"));
    EXPECT_TRUE(configuration_section_exists("B"));
    EXPECT_EQ(0u, configuration_section_clear_private("B", nullptr, 0));
    EXPECT_FALSE(configuration_section_exists("B"));
}

// A missing section or key would have the system delete a section, or flush instead of writing.
TEST_F(WriteTest, WritesWithoutSectionOrKeyAreRefusedAndChangeNothing) {
    const std::string before = "[A]\nk=1\n";
    file("settings.cfg", before);
    const DWORD one = 1;
    EXPECT_EQ(APPFRAME_FAIL, configuration_int_set("A", nullptr, 1));
    EXPECT_EQ(APPFRAME_FAIL, configuration_int_set(nullptr, "k", 1));
    EXPECT_EQ(APPFRAME_FAIL, configuration_float_set_private("A", nullptr, 1, nullptr, 0));
    EXPECT_EQ(APPFRAME_FAIL, configuration_string_set("A", nullptr, "x"));
    EXPECT_EQ(APPFRAME_FAIL, configuration_int_array_set("A", nullptr, &one, 1));
    EXPECT_EQ(APPFRAME_FAIL, configuration_int_array_set("A", "k", nullptr, 1));
    EXPECT_EQ(APPFRAME_FAIL, configuration_section_clear(nullptr));
    EXPECT_EQ(APPFRAME_FAIL, configuration_section_clear_private(nullptr, nullptr, 0));
    EXPECT_EQ(before, test_support::read_file(settings_));
}

// Without a settings file path the system would write a file of its own choosing.
TEST_F(WriteTest, NothingIsWrittenBeforeTheSettingsFilePathIsSet) {
    platform::settings_file_path_set(nullptr);
    EXPECT_EQ(APPFRAME_FAIL, configuration_int_set("S", "k", 1));
    EXPECT_EQ(APPFRAME_FAIL, configuration_string_set_private("S", "k", "v", nullptr, 0));
    EXPECT_EQ(APPFRAME_FAIL, configuration_flush(nullptr, 0));
    DWORD k = 5;
    EXPECT_EQ(0u, configuration_int_get("S", "k", &k));
    EXPECT_EQ(5u, k);
    // A name that cannot be qualified.
    EXPECT_EQ(APPFRAME_FAIL, configuration_int_set_private("S", "k", 1, std::string(300, 'n').c_str(), 0));
}
