// The configuration and resource functions as the host and the other modules see
// them. A freshly loaded library has no settings file path and no language
// library: only files named in full can be used, and no string is found.
#include <string>

#include "appframe/configuration.h"
#include "appframe/memory.h"
#include "appframe/resources.h"
#include "test_support/library.hxx"

TEST_F(LibraryExports, ConfigurationAndResourceFunctionsAreExportedUndecorated) {
    expect_exports({"configuration_int_get", "configuration_int_get_16", "configuration_int_get_8",
                    "configuration_int_get_private", "configuration_float_get", "configuration_float_get_private",
                    "configuration_string_get", "configuration_string_get_private", "configuration_int_array_get",
                    "configuration_int_array_get_private", "configuration_float_array_get",
                    "configuration_float_array_get_private", "configuration_keyword_exists",
                    "configuration_keyword_exists_private", "configuration_section_exists",
                    "configuration_section_exists_private", "configuration_sections_get_private",
                    "configuration_get_index_section_count", "configuration_int_set", "configuration_int_set_16",
                    "configuration_int_set_8", "configuration_int_set_private", "configuration_float_set",
                    "configuration_float_set_private", "configuration_string_set",
                    "configuration_string_set_private", "configuration_int_array_set",
                    "configuration_int_array_set_private", "configuration_float_array_set",
                    "configuration_float_array_set_private", "configuration_section_clear",
                    "configuration_section_clear_private", "configuration_flush", "construct_section_name",
                    "construct_section_name_1", "construct_section_name_2", "resource_string_get",
                    "resource_string_get_alloc", "resource_copy_to_file", "resource_file_register",
                    "resource_file_register_self", "resource_file_unregister"});
    EXPECT_EQ(nullptr, proc<FARPROC>("configuration_int_get@12"));
    EXPECT_EQ(nullptr, proc<FARPROC>("resource_string_get@12"));
}

TEST_F(LibraryExports, SettingsMakeARoundTripThroughTheLibrary) {
    auto int_set = proc<decltype(&configuration_int_set_private)>("configuration_int_set_private");
    auto int_get = proc<decltype(&configuration_int_get_private)>("configuration_int_get_private");
    auto string_set = proc<decltype(&configuration_string_set_private)>("configuration_string_set_private");
    auto string_get = proc<decltype(&configuration_string_get_private)>("configuration_string_get_private");
    auto array_get = proc<decltype(&configuration_int_array_get_private)>("configuration_int_array_get_private");
    auto settings_set = proc<decltype(&configuration_int_set)>("configuration_int_set");
    auto section_name = proc<decltype(&construct_section_name)>("construct_section_name");
    auto library_free = proc<decltype(&memory_free)>("memory_free");
    ASSERT_TRUE(int_set && int_get && string_set && string_get && array_get && settings_set && section_name &&
                library_free);

    const std::string path = test_support::make_temp_dir("dll_cfg") + "round.ini";
    EXPECT_EQ(0u, int_set("S", "k", 4294967295u, path.c_str(), 0));
    EXPECT_EQ(0u, string_set("S", "list", "0x1F, 7", path.c_str(), 0));
    DWORD k = 0;
    DWORD list[3] = {9, 9, 9};
    char text[16];
    EXPECT_EQ(0u, int_get("S", "k", &k, path.c_str(), 0));
    EXPECT_EQ(4294967295u, k);
    EXPECT_EQ(0u, array_get("S", "list", list, 3, path.c_str(), 0));
    EXPECT_EQ(31u, list[0]);
    EXPECT_EQ(7u, list[1]);
    EXPECT_EQ(0u, list[2]);
    EXPECT_EQ(7u, string_get("S", "list", text, sizeof text, path.c_str(), 0));
    EXPECT_STREQ("0x1F, 7", text);
    EXPECT_NE(std::string::npos, test_support::read_file(path).find("k=-1"));

    EXPECT_EQ(APPFRAME_FAIL, settings_set("S", "k", 1));  // no settings file path yet
    char* name = section_name("View", 3);
    ASSERT_NE(nullptr, name);
    EXPECT_STREQ("View.3", name);
    EXPECT_EQ(0u, library_free(reinterpret_cast<void**>(&name)));
}

TEST_F(LibraryExports, NoStringIsFoundBeforeALanguageLibraryIsLoaded) {
    auto string_get = proc<decltype(&resource_string_get)>("resource_string_get");
    auto unregister = proc<decltype(&resource_file_unregister)>("resource_file_unregister");
    ASSERT_TRUE(string_get && unregister);
    char text[16] = "untouched";
    EXPECT_EQ(0u, string_get(3, text, sizeof text));
    EXPECT_STREQ("", text);
    EXPECT_EQ(APPFRAME_FAIL, unregister(module_));
}
