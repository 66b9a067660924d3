// Add-on packages in a temporary application folder, with copies of a test
// module that logs its own start and stop.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "appframe/addons.h"
#include "appframe/paths.h"
#include "shell/addons/addon_manager.hxx"
#include "shell/addons/test_support/addon_packages.hxx"

using Lines = std::vector<std::string>;

namespace {
std::string description(const std::string& body) { return "<?xml version=\"1.0\"?>\n<Package>" + body + "</Package>"; }
std::string load_list(const Lines& modules) {
    std::string text = "<LoadList>";
    for (const auto& module : modules) text += "<Module>" + module + "</Module>";
    return text + "</LoadList>";
}
}  // namespace

TEST_F(AddonPackages, PackagesAnswerToFolderAndNameIgnoringCase) {
    add_package("Foo", description("<Name>Bar</Name><Version Major=\"2\" Minor=\"0\" Sub=\"0\"/>"));
    add_package("Plain", description("<Version Major=\"1\" Minor=\"2\" Sub=\"3\"/>"));
    EXPECT_FALSE(addon_available("foo", 0, 0, 0)) << "nothing is loaded yet";
    LoadAddons();
    for (const char* name : {"Foo", "foo", "FOO", "bar", "BAR"}) EXPECT_TRUE(addon_available(name, 0, 0, 0)) << name;
    EXPECT_TRUE(addon_available("plain", 1, 2, 3));
    EXPECT_FALSE(addon_available("Bar2", 0, 0, 0));
    EXPECT_FALSE(addon_available(nullptr, 0, 0, 0));

    char folder[MAX_PATH];
    ASSERT_TRUE(get_addon_data_directory("bar", folder, sizeof folder));
    EXPECT_EQ(packages_ + "Foo\\data\\", folder) << "the folder name, also when found by Name";
    EXPECT_FALSE(get_addon_data_directory("nobody", folder, sizeof folder));
    EXPECT_STREQ("", folder);
    std::string expected = packages_ + "Plain\\data\\";
    EXPECT_FALSE(get_addon_data_directory("plain", folder, static_cast<DWORD>(expected.size())))
        << "a path that does not fit is not cut";
    EXPECT_STREQ("", folder);
    EXPECT_TRUE(get_addon_data_directory("plain", folder, static_cast<DWORD>(expected.size() + 1)));
    EXPECT_EQ(expected, folder);

    UnloadAddons();
    EXPECT_FALSE(addon_available("foo", 0, 0, 0));
    EXPECT_FALSE(get_addon_data_directory("foo", folder, sizeof folder));
}

TEST_F(AddonPackages, VersionQueries) {
    add_package("Two", description("<Version Major=\"2\" Minor=\"0\" Sub=\"0\"/>"));
    add_package("Odd", description("<version Major=\"12abc\" Minor=\"x\"/>"));  // Sub absent
    add_package("Later", description("<Name>First</Name><Version Major=\"1\" Minor=\"1\" Sub=\"1\"/>"
                                     "<NAME>Second</NAME><VERSION Major=\"3\" Minor=\"4\" Sub=\"5\"/>"));
    LoadAddons();
    struct Case {
        const char* query;
        BOOL result;
        BOOL expected;
    } cases[] = {
        {"available 1.5.0 (minor 0 is below 5)", addon_available("Two", 1, 5, 0), FALSE},
        {"available 1.0.0", addon_available("Two", 1, 0, 0), TRUE},
        {"available 2.0.0", addon_available("Two", 2, 0, 0), TRUE},
        {"available 3.0.0", addon_available("Two", 3, 0, 0), FALSE},
        {"major 2", addon_major_version_available("Two", 2), TRUE},
        {"major 1", addon_major_version_available("Two", 1), FALSE},
        {"minor 2.0", addon_minor_version_available("Two", 2, 0), TRUE},
        {"minor 2.1", addon_minor_version_available("Two", 2, 1), FALSE},
        {"version 2.0.0", addon_version_available("Two", 2, 0, 0), TRUE},
        {"version 2.0.1", addon_version_available("Two", 2, 0, 1), FALSE},
        {"leading digits, non-numeric and absent parts", addon_version_available("Odd", 12, 0, 0), TRUE},
        {"a later Version replaces an earlier one", addon_version_available("Later", 3, 4, 5), TRUE},
        {"the earlier Version is gone", addon_version_available("Later", 1, 1, 1), FALSE},
        {"a later Name replaces an earlier one", addon_available("Second", 0, 0, 0), TRUE},
        {"the earlier Name is gone", addon_available("First", 0, 0, 0), FALSE},
    };
    for (const auto& c : cases) EXPECT_EQ(c.expected, c.result) << c.query;
}

TEST_F(AddonPackages, FoldersThatAreNotPackagesAreIgnored) {
    add_package(".hidden", description(load_list({"hidden"})));
    add_module(".hidden", "bin\\hidden.dll");
    add_package("NoBin", description(""), false);
    add_package("Malformed", "<Package><Name>Broken</Package>");
    add_module("Malformed", "bin\\malformed.dll");
    add_file("Malformed", "Malformed.xml.bak", description(""));
    add_package("Good", description(""));
    ASSERT_EQ(0u, directory_create_recursive((packages_ + "NoDescription\\bin").c_str()));
    add_package(std::string(64, 'L'), description(""));
    LoadAddons();
    EXPECT_TRUE(addon_available("Good", 0, 0, 0));
    for (const char* name : {".hidden", "NoBin", "Malformed", "Broken", "NoDescription"})
        EXPECT_FALSE(addon_available(name, 0, 0, 0)) << name;
    EXPECT_FALSE(addon_available(std::string(64, 'L').c_str(), 0, 0, 0)) << "a folder name too long for the record";
    EXPECT_FALSE(addon_available(std::string(63, 'L').c_str(), 0, 0, 0));
    EXPECT_EQ(Lines{}, module_log()) << "no module of an ignored package is loaded";
}

TEST_F(AddonPackages, ModulesLoadFromBinAndUnloadInLoadOrder) {
    add_package("Mods", description(load_list({"alpha", "beta.mod", "missing", "broken.dll"}) + "<Other/>" +
                                    load_list({"sub\\gamma", "sub/delta.dll", "<!-- none -->"})));
    add_module("Mods", "bin\\alpha.dll");
    add_module("Mods", "bin\\beta.mod");
    add_module("Mods", "bin\\beta.mod.dll");  // must not be taken for beta.mod
    add_file("Mods", "bin\\broken.dll", "not a module");
    add_module("Mods", "bin\\sub\\gamma.dll");
    add_module("Mods", "bin\\sub\\delta.dll");
    LoadAddons();
    EXPECT_TRUE(addon_available("Mods", 0, 0, 0)) << "recorded although some modules did not load";
    EXPECT_EQ((Lines{"start alpha.dll", "start beta.mod", "start gamma.dll", "start delta.dll"}), module_log());
    EXPECT_EQ(4u, shell::addon_manager().modules.size());

    LoadAddons();  // once until the next UnloadAddons
    EXPECT_EQ(4u, module_log().size());

    UnloadAddons();
    EXPECT_EQ((Lines{"start alpha.dll", "start beta.mod", "start gamma.dll", "start delta.dll", "stop alpha.dll",
                     "stop beta.mod", "stop gamma.dll", "stop delta.dll"}),
              module_log());
    EXPECT_TRUE(shell::addon_manager().modules.empty());
    UnloadAddons();  // nothing left to free
    EXPECT_EQ(8u, module_log().size());

    LoadAddons();
    EXPECT_EQ("start delta.dll", module_log().back()) << "a new scan after unloading";
    EXPECT_TRUE(addon_available("Mods", 0, 0, 0));
}

TEST_F(AddonPackages, ModulePathsCannotLeaveBin) {
    std::string outside = root_ + "outside.dll";
    add_package("Esc", description(load_list({"..\\escape", "../escape.dll", "sub\\..\\..\\escape.dll",
                                              "sub/./../../escape", "\\escape.dll", outside, "C:escape.dll",
                                              ".. \\escape.dll", "sub\\..\\inside"})));
    add_module("Esc", "escape.dll");  // beside bin, one level up
    add_module("Esc", "bin\\inside.dll");
    ASSERT_TRUE(CopyFileA((packages_ + "Esc\\escape.dll").c_str(), outside.c_str(), FALSE));
    LoadAddons();
    EXPECT_TRUE(addon_available("Esc", 0, 0, 0));
    EXPECT_EQ(Lines{"start inside.dll"}, module_log());
}

TEST(AddonModulePath, StaysInsideBin) {
    const std::string bin = "C:\\App\\Addons\\P\\bin\\";
    struct Case {
        const char* text;
        const char* path;  // null: refused
    } cases[] = {
        {"name", "C:\\App\\Addons\\P\\bin\\name.dll"},
        {"name.mod", "C:\\App\\Addons\\P\\bin\\name.mod"},
        {"sub.d\\name", "C:\\App\\Addons\\P\\bin\\sub.d\\name.dll"},
        {"sub/name", "C:\\App\\Addons\\P\\bin\\sub\\name.dll"},
        {"a\\..\\b.dll", "C:\\App\\Addons\\P\\bin\\a\\..\\b.dll"},
        {".\\name.dll", "C:\\App\\Addons\\P\\bin\\.\\name.dll"},
        {"..\\name.dll", nullptr},
        {"a/../../name.dll", nullptr},
        {"\\name.dll", nullptr},
        {"/name.dll", nullptr},
        {"\\\\server\\share\\name.dll", nullptr},
        {"D:\\name.dll", nullptr},
        {"D:name.dll", nullptr},
        {"name.dll:stream", nullptr},
    };
    for (const auto& c : cases) {
        std::string path;
        bool accepted = shell::addon_module_path(bin, c.text, path);
        if (c.path) {
            EXPECT_TRUE(accepted) << c.text;
            EXPECT_EQ(c.path, path) << c.text;
        } else {
            EXPECT_FALSE(accepted) << c.text;
        }
    }
    std::string path;
    EXPECT_TRUE(shell::addon_module_path(bin, std::string(MAX_PATH - 1 - bin.size() - 4, 'n'), path));
    EXPECT_FALSE(shell::addon_module_path(bin, std::string(MAX_PATH - bin.size() - 4, 'n'), path))
        << "a path longer than MAX_PATH is refused, not cut";
}
