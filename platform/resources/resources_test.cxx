// Strings and binary resources from the registered resource libraries, newest
// first, then from the language library.
#include <shlwapi.h>

#include <string>

#include "appframe/memory.h"
#include "platform/resources/test_support/language_fixture.hxx"

using ResourcesTest = LanguageTest;

TEST_F(ResourcesTest, RegisteredLibrariesAnswerNewestFirstBeforeTheLanguageLibrary) {
    ASSERT_EQ(1, platform::language_library_load());
    HMODULE a = nullptr, b = nullptr;
    ASSERT_EQ(0u, resource_file_register("overlay_a", &a));
    ASSERT_EQ(0u, resource_file_register("overlay_b", &b));
    ASSERT_TRUE(a && b);
    EXPECT_EQ("from B", string_of(60000));
    EXPECT_EQ("only in A", string_of(60001));
    EXPECT_EQ("Overlay A: closing", string_of(62752));
    EXPECT_EQ("Velatrix v3 Files", string_of(36864));  // in the language library only
    EXPECT_STREQ("Velatrix v3", platform::application_caption());

    EXPECT_EQ(0u, resource_file_unregister(b));
    EXPECT_EQ(APPFRAME_FAIL, resource_file_unregister(b));
    EXPECT_EQ("from A", string_of(60000));
    // A module already loaded joins the table as the newest.
    HMODULE registered = nullptr;
    EXPECT_EQ(0u, resource_file_register_self(b, &registered));
    EXPECT_EQ(b, registered);
    EXPECT_EQ("from B", string_of(60000));
    EXPECT_EQ(APPFRAME_FAIL, resource_file_register_self(nullptr, &registered));
    EXPECT_EQ(nullptr, registered);

    platform::resource_file_table_free();
    EXPECT_EQ("A file could not be closed.", string_of(62752));
}

TEST_F(ResourcesTest, MissingLibrariesAndHandlesAreRefused) {
    EXPECT_EQ("", string_of(3));  // lookups before any library is loaded find nothing
    HMODULE module = reinterpret_cast<HMODULE>(1);
    EXPECT_EQ(APPFRAME_FAIL, resource_file_register("no_such_library", &module));
    EXPECT_EQ(nullptr, module);
    EXPECT_EQ(APPFRAME_FAIL, resource_file_register(nullptr, &module));
    EXPECT_EQ(APPFRAME_FAIL, resource_file_unregister(GetModuleHandleA(nullptr)));
    EXPECT_EQ(APPFRAME_FAIL, resource_file_unregister(nullptr));
}

TEST_F(ResourcesTest, StringsAreCutToTheBufferAndMissingOnesAreEmpty) {
    ASSERT_EQ(1, platform::language_library_load());
    char text[8] = "xxxxxxx";
    EXPECT_EQ(3u, resource_string_get(3, text, 4));
    EXPECT_STREQ("Vel", text);
    EXPECT_EQ(0u, resource_string_get(3, text, 0));
    EXPECT_EQ(0u, resource_string_get(3, nullptr, 8));
    EXPECT_EQ(0u, resource_string_get(59999, text, sizeof text));
    EXPECT_STREQ("", text);

    char* made = reinterpret_cast<char*>(1);
    EXPECT_EQ(11u, resource_string_get_alloc(3, &made));
    ASSERT_NE(nullptr, made);
    EXPECT_STREQ("Velatrix v3", made);
    memory_free(reinterpret_cast<void**>(&made));
    made = reinterpret_cast<char*>(1);
    EXPECT_EQ(0u, resource_string_get_alloc(59999, &made));
    EXPECT_EQ(nullptr, made);
}

TEST_F(ResourcesTest, AResourceIsCopiedWholeIntoAFile) {
    ASSERT_EQ(1, platform::language_library_load());
    HMODULE a = nullptr;
    ASSERT_EQ(0u, resource_file_register("overlay_a", &a));
    const std::string dir = test_support::make_temp_dir("res_copy");
    const std::string name = dir + "payload";
    test_support::write_file(name + ".txt", "old contents, longer than the resource itself");
    EXPECT_EQ(0u, resource_copy_to_file(name.c_str(), 41, "PAYLOAD", MAKEINTRESOURCEA(10)));
    EXPECT_EQ("resource payload of A", test_support::read_file(name + ".txt"));
    EXPECT_EQ(APPFRAME_FAIL, resource_copy_to_file((dir + "none").c_str(), 0, "MISSING", MAKEINTRESOURCEA(10)));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA((dir + "none").c_str()));
    EXPECT_EQ(APPFRAME_FAIL,
              resource_copy_to_file((dir + "no_folder\\x").c_str(), 0, "PAYLOAD", MAKEINTRESOURCEA(10)));
}
