// Every configuration accessor on real files through the built library's exports:
// INI files of many shapes read by name, values written and read back, and the
// per-user settings file of a started application (the forms without a file name).
#include <cstring>
#include <string>
#include <type_traits>

#include "appframe/command_line.h"
#include "appframe/configuration.h"
#include "test_support/library.hxx"

namespace {


// The accessors, found by name.
struct Configuration {
    decltype(&configuration_string_get_private) string_get = nullptr;
    decltype(&configuration_int_get_private) int_get = nullptr;
    decltype(&configuration_float_get_private) float_get = nullptr;
    decltype(&configuration_int_array_get_private) int_array_get = nullptr;
    decltype(&configuration_float_array_get_private) float_array_get = nullptr;
    decltype(&configuration_keyword_exists_private) key_exists = nullptr;
    decltype(&configuration_section_exists_private) section_exists = nullptr;
    decltype(&configuration_sections_get_private) sections_get = nullptr;
    decltype(&configuration_get_index_section_count) index_count = nullptr;
    decltype(&configuration_float_set_private) float_set = nullptr;
    decltype(&configuration_int_array_set_private) int_array_set = nullptr;
    decltype(&configuration_float_array_set_private) float_array_set = nullptr;
    decltype(&configuration_section_clear_private) section_clear = nullptr;
    decltype(&construct_section_name_1) section_name_1 = nullptr;
    decltype(&construct_section_name_2) section_name_2 = nullptr;

    template <typename Lookup>
    explicit Configuration(Lookup get) {
        get(string_get, "configuration_string_get_private");
        get(int_get, "configuration_int_get_private");
        get(float_get, "configuration_float_get_private");
        get(int_array_get, "configuration_int_array_get_private");
        get(float_array_get, "configuration_float_array_get_private");
        get(key_exists, "configuration_keyword_exists_private");
        get(section_exists, "configuration_section_exists_private");
        get(sections_get, "configuration_sections_get_private");
        get(index_count, "configuration_get_index_section_count");
        get(float_set, "configuration_float_set_private");
        get(int_array_set, "configuration_int_array_set_private");
        get(float_array_set, "configuration_float_array_set_private");
        get(section_clear, "configuration_section_clear_private");
        get(section_name_1, "construct_section_name_1");
        get(section_name_2, "construct_section_name_2");
    }
    bool complete() const {
        return string_get && int_get && float_get && int_array_get && float_array_get && key_exists &&
               section_exists && sections_get && index_count && float_set && int_array_set && float_array_set &&
               section_clear && section_name_1 && section_name_2;
    }
    std::string text(const char* section, const char* key, const std::string& file) const {
        char value[256] = "";
        string_get(section, key, value, sizeof value, file.c_str(), 0);
        return value;
    }
};

class SettingsFiles : public LibraryExports {
protected:
    static Configuration configuration() {
        return Configuration([](auto& slot, const char* name) { slot = proc<std::decay_t<decltype(slot)>>(name); });
    }
};

// A file's text, and what one key reads in it ("" when absent).
struct Shape {
    const char* what;
    const char* text;
    const char* section;
    const char* key;
    const char* value;
};

const Shape kShapes[] = {
    {"keys before the first section belong to none", "k=outside\r\n[S]\r\nk=inside\r\n", "S", "k", "inside"},
    {"the keys of a repeated section are dropped", "[S]\r\na=1\r\n[T]\r\nt=2\r\n[S]\r\nb=3\r\n", "S", "b", ""},
    {"a repeated section keeps the keys it had", "[S]\r\na=1\r\n[T]\r\nt=2\r\n[S]\r\nb=3\r\n", "S", "a", "1"},
    {"the first of two equal keys holds", "[S]\r\nk=first\r\nK=second\r\n", "S", "k", "first"},
    {"comments and blanks around the tokens", "; note\r\n[S]\r\n// a line\r\n  k = v ; tail\r\n", "S", "k", "v"},
    {"section names above ASCII, ASCII case ignored", "[Caf\xE9]\r\nk=\xE9t\xE9\r\n[Caf\xE9 2]\r\n", "CAF\xE9", "k",
     "\xE9t\xE9"},
    {"key names above ASCII", "[S]\r\n\xFC" "ber=1\r\nalpha=2\r\n\xE4=3\r\n", "S", "\xE4", "3"},
    {"a reference to the Strings section", "[S]\r\nk=%where% now\r\n[Strings]\r\nwhere=here\r\n", "S", "k",
     "here now"},
    {"a reference found under its quoted name", "[S]\r\nk=[%n%]\r\n[Strings]\r\n\"n\"=quoted\r\n", "S", "k",
     "[quoted]"},
    {"a reference nobody defines stays", "[S]\r\nk=%none%\r\n", "S", "k", "%none%"},
    {"long names alike in their first eight bytes",
     "[S]\r\nsettingsvalue1=a\r\nsettingsvalue2=b\r\nsettingsvalue10=c\r\nshort=d", "S", "settingsvalue10", "c"},
    {"a short last key without a line end", "[S]\r\nzz=1\r\nk=9", "S", "k", "9"},
    {"no line ends but carriage returns", "[S]\rk=cr\r", "S", "k", "cr"},
};

TEST_F(SettingsFiles, FilesOfManyShapesReadThroughTheLibrary) {
    const Configuration c = configuration();
    ASSERT_TRUE(c.complete());
    const std::string dir = test_support::make_temp_dir("dll_shapes");
    int n = 0;
    for (const Shape& s : kShapes) {
        const std::string path = dir + "shape" + std::to_string(n++) + ".ini";
        ASSERT_TRUE(test_support::write_file(path, s.text));
        EXPECT_EQ(s.value, c.text(s.section, s.key, path)) << s.what;
        EXPECT_TRUE(c.section_exists(s.section, path.c_str(), 0)) << s.what;
        EXPECT_FALSE(c.section_exists("absent", path.c_str(), 0)) << s.what;
    }
    // The section list in file order, a repeated one once; cut at the buffer with the list still ended.
    const std::string path = dir + "list.ini";
    ASSERT_TRUE(test_support::write_file(path, "[One]\r\n[Two]\r\n[one]\r\n[Three]\r\n"));
    char names[64];
    ASSERT_EQ(15u, c.sections_get(names, sizeof names, path.c_str(), 0));
    EXPECT_EQ(std::string("One\0Two\0Three\0", 15), std::string(names, 14) + '\0');
    std::memset(names, 'x', sizeof names);
    EXPECT_EQ(7u, c.sections_get(names, 7, path.c_str(), 0));
    EXPECT_EQ(std::string("One\0T\0\0", 7), std::string(names, 7));
    EXPECT_EQ('x', names[7]) << "nothing past the buffer";
    EXPECT_EQ(0u, c.sections_get(nullptr, 6, path.c_str(), 0));
    EXPECT_EQ(0u, c.sections_get(names, sizeof names, (dir + "missing.ini").c_str(), 0));
}

TEST_F(SettingsFiles, IndexedSectionsAreCountedUntilTheFirstGap) {
    const Configuration c = configuration();
    ASSERT_TRUE(c.complete());
    const std::string path = test_support::make_temp_dir("dll_index") + "views.ini";
    ASSERT_TRUE(test_support::write_file(path, "[View.1]\r\n[View.0]\r\n[View.3]\r\n[Other.0]\r\n"));
    EXPECT_EQ(2u, c.index_count("View", path.c_str(), 0));
    EXPECT_EQ(1u, c.index_count("Other", path.c_str(), 0));
    EXPECT_EQ(0u, c.index_count("None", path.c_str(), 0));
    EXPECT_EQ(0u, c.index_count(nullptr, path.c_str(), 0));
    char name[16];
    c.section_name_1("View", -2, name, sizeof name);
    EXPECT_STREQ("View.-2", name);
    c.section_name_2("Cam", 3, 14, name, sizeof name);
    EXPECT_STREQ("Cam.3.14", name);
    c.section_name_2("LongerName", 123, 456, name, 8);
    EXPECT_STREQ("LongerN", name) << "cut at the buffer, ended";
    c.section_name_1(nullptr, 5, name, sizeof name);
    EXPECT_STREQ(".5", name);
}

TEST_F(SettingsFiles, NumbersAndArraysMakeARoundTripThroughAFile) {
    const Configuration c = configuration();
    ASSERT_TRUE(c.complete());
    const std::string path = test_support::make_temp_dir("dll_numbers") + "numbers.ini";
    const char* file = path.c_str();
    EXPECT_EQ(0u, c.float_set("N", "f", 1.5, file, 0));
    const DWORD ints[] = {1, 0xFFFFFFFF, 30};
    EXPECT_EQ(0u, c.int_array_set("N", "ints", ints, 3, file, 0));
    const double floats[] = {0.25, -2.0};
    EXPECT_EQ(0u, c.float_array_set("N", "floats", floats, 2, file, 0));
    EXPECT_EQ(0u, c.float_set("Gone", "x", 2.0, file, 0));
    const std::string written = test_support::read_file(path);
    EXPECT_NE(std::string::npos, written.find("f=1.500000"));
    EXPECT_NE(std::string::npos, written.find("ints=1,-1,30"));
    EXPECT_NE(std::string::npos, written.find("floats=0.250000,-2.000000"));

    double f = 0;
    EXPECT_EQ(0u, c.float_get("N", "f", &f, file, 0));
    EXPECT_EQ(1.5, f);
    double absent = 7;
    EXPECT_EQ(0u, c.float_get("N", "none", &absent, file, 0));
    EXPECT_EQ(7, absent) << "an absent key leaves the value";
    DWORD read_ints[4] = {9, 9, 9, 9};
    EXPECT_EQ(0u, c.int_array_get("N", "ints", read_ints, 4, file, 0));
    EXPECT_EQ(1u, read_ints[0]);
    EXPECT_EQ(0xFFFFFFFFu, read_ints[1]);
    EXPECT_EQ(30u, read_ints[2]);
    EXPECT_EQ(0u, read_ints[3]) << "values the text lacks become 0";
    double read_floats[3] = {9, 9, 9};
    EXPECT_EQ(0u, c.float_array_get("N", "floats", read_floats, 3, file, 0));
    EXPECT_EQ(0.25, read_floats[0]);
    EXPECT_EQ(-2.0, read_floats[1]);
    EXPECT_EQ(0.0, read_floats[2]);

    // The whole section goes; the others stay.
    EXPECT_TRUE(c.section_exists("Gone", file, 0));
    EXPECT_EQ(0u, c.section_clear("Gone", file, 0));
    EXPECT_FALSE(c.section_exists("Gone", file, 0));
    EXPECT_TRUE(c.key_exists("N", "f", file, 0));

    // Bad arguments are refused and write nothing.
    struct Refusal {
        const char* what;
        DWORD result;
    };
    const Refusal refusals[] = {
        {"float set without a section", c.float_set(nullptr, "k", 1, file, 0)},
        {"float set without a key", c.float_set("N", nullptr, 1, file, 0)},
        {"int array set without values", c.int_array_set("N", "k", nullptr, 2, file, 0)},
        {"float array set without a key", c.float_array_set("N", nullptr, floats, 2, file, 0)},
        {"section clear without a section", c.section_clear(nullptr, file, 0)},
        {"float get without a value", c.float_get("N", "f", nullptr, file, 0)},
        {"float array get of no values", c.float_array_get("N", "floats", read_floats, 0, file, 0)},
        {"int array get without values", c.int_array_get("N", "ints", nullptr, 2, file, 0)},
    };
    for (const Refusal& r : refusals) EXPECT_EQ(APPFRAME_FAIL, r.result) << r.what;
    EXPECT_FALSE(c.key_exists("N", "k", file, 0));
    EXPECT_FALSE(c.section_exists(nullptr, file, 0));
}

// The settings-file forms, once start-up has named the file in the settings folder.
TEST_F(SettingsFiles, ChildUsesTheSettingsFileOfTheStartedApplication) {
    if (!test_support::is_child()) GTEST_SKIP() << "runs in a child process";
    IApplication* application = start_application(APPOPEN{nullptr, nullptr, exit_at_first_frame, nullptr});
    ASSERT_TRUE(application);
    auto int_set_16 = proc<decltype(&configuration_int_set_16)>("configuration_int_set_16");
    auto int_get_16 = proc<decltype(&configuration_int_get_16)>("configuration_int_get_16");
    auto int_set_8 = proc<decltype(&configuration_int_set_8)>("configuration_int_set_8");
    auto int_get_8 = proc<decltype(&configuration_int_get_8)>("configuration_int_get_8");
    auto float_set = proc<decltype(&configuration_float_set)>("configuration_float_set");
    auto float_get = proc<decltype(&configuration_float_get)>("configuration_float_get");
    auto int_array_set = proc<decltype(&configuration_int_array_set)>("configuration_int_array_set");
    auto int_array_get = proc<decltype(&configuration_int_array_get)>("configuration_int_array_get");
    auto float_array_set = proc<decltype(&configuration_float_array_set)>("configuration_float_array_set");
    auto float_array_get = proc<decltype(&configuration_float_array_get)>("configuration_float_array_get");
    auto section_exists = proc<decltype(&configuration_section_exists)>("configuration_section_exists");
    auto section_clear = proc<decltype(&configuration_section_clear)>("configuration_section_clear");
    auto switch_exists = proc<decltype(&command_line_switch_exists)>("command_line_switch_exists");
    auto switch_clear = proc<decltype(&command_line_switch_clear)>("command_line_switch_clear");
    auto switch_int = proc<decltype(&command_line_int_get)>("command_line_int_get");
    auto switch_float = proc<decltype(&command_line_float_get)>("command_line_float_get");
    ASSERT_TRUE(int_set_16 && int_get_16 && int_set_8 && int_get_8 && float_set && float_get && int_array_set &&
                int_array_get && float_array_set && float_array_get && section_exists && section_clear &&
                switch_exists && switch_clear && switch_int && switch_float);

    // Values are kept to the reader's width.
    EXPECT_EQ(0u, int_set_16("Child", "wide", 65535));
    EXPECT_EQ(0u, int_set_8("Child", "narrow", 200));
    WORD wide = 0;
    BYTE narrow = 0;
    EXPECT_EQ(0u, int_get_16("Child", "wide", &wide));
    EXPECT_EQ(65535, wide);
    EXPECT_EQ(0u, int_get_8("Child", "narrow", &narrow));
    EXPECT_EQ(200, narrow);
    EXPECT_EQ(0u, int_get_8("Child", "wide", &narrow));
    EXPECT_EQ(255, narrow) << "a wider value is cut to the reader's width";
    WORD untouched = 5;
    EXPECT_EQ(0u, int_get_16("Child", "absent", &untouched));
    EXPECT_EQ(5, untouched);
    EXPECT_EQ(APPFRAME_FAIL, int_get_16("Child", "wide", nullptr));
    EXPECT_EQ(APPFRAME_FAIL, int_get_8("Child", "wide", nullptr));

    EXPECT_EQ(0u, float_set("Child", "f", -0.125));
    double f = 0;
    EXPECT_EQ(0u, float_get("Child", "f", &f));
    EXPECT_EQ(-0.125, f);
    const DWORD ints[] = {3, 2, 1};
    EXPECT_EQ(0u, int_array_set("Child", "ints", ints, 3));
    DWORD read_ints[3] = {};
    EXPECT_EQ(0u, int_array_get("Child", "ints", read_ints, 3));
    EXPECT_EQ(0, std::memcmp(ints, read_ints, sizeof ints));
    const double floats[] = {1.0, 2.5};
    EXPECT_EQ(0u, float_array_set("Child", "floats", floats, 2));
    double read_floats[2] = {};
    EXPECT_EQ(0u, float_array_get("Child", "floats", read_floats, 2));
    EXPECT_EQ(2.5, read_floats[1]);
    EXPECT_EQ(APPFRAME_FAIL, float_set(nullptr, "f", 1));
    EXPECT_EQ(APPFRAME_FAIL, int_array_set("Child", nullptr, ints, 3));
    EXPECT_EQ(APPFRAME_FAIL, float_array_set("Child", nullptr, floats, 2));
    EXPECT_EQ(0u, int_array_set("Kept", "none", ints, 0)) << "no values: the key is written empty";

    EXPECT_TRUE(section_exists("Child"));
    EXPECT_EQ(0u, section_clear("Child"));
    EXPECT_FALSE(section_exists("Child"));
    EXPECT_TRUE(section_exists("Kept"));
    EXPECT_FALSE(section_exists(nullptr));
    EXPECT_EQ(APPFRAME_FAIL, section_clear(nullptr));

    // The switches: -CFGDIR was given with a value; no switch takes a number, so the number readers refuse.
    constexpr DWORD kCfgDir = 28;
    EXPECT_EQ(SWITCH_GIVEN_WITH_VALUE, switch_exists(kCfgDir));
    DWORD number = 0;
    double real = 0;
    EXPECT_EQ(APPFRAME_FAIL, switch_int(kCfgDir, &number));
    EXPECT_EQ(APPFRAME_FAIL, switch_float(kCfgDir, &real));
    EXPECT_EQ(APPFRAME_FAIL, switch_int(COMMAND_LINE_SWITCH_COUNT, &number));
    EXPECT_EQ(0u, switch_clear(kCfgDir));
    EXPECT_EQ(SWITCH_NOT_GIVEN, switch_exists(kCfgDir));
    EXPECT_EQ(APPFRAME_FAIL, switch_clear(COMMAND_LINE_SWITCH_COUNT));

    EXPECT_EQ(0u, application->Run());
    EXPECT_EQ(0u, application->Shutdown());
}

TEST_F(SettingsFiles, TheSettingsFileOfAStartedApplication) {
    const std::string folder = test_support::make_temp_dir("dll_settings_file");
    EXPECT_EQ(0u, test_support::run_self(
                      "--gtest_filter=SettingsFiles.ChildUsesTheSettingsFileOfTheStartedApplication --child -CFGDIR:" +
                      folder));
    const std::string written = test_support::read_file(folder + "\\test_tests_dll.cfg");
    EXPECT_EQ(std::string::npos, written.find("[Child]")) << "the section was cleared from the file";
    EXPECT_NE(std::string::npos, written.find("[Kept]"));
}

}  // namespace
