// Add-on packages as a user lays them out: a folder "Addons\" beside a copy of
// the host (in the test's own temporary folder) with packages of every kind,
// and the host run on them. The packages' modules (copies of the package test
// module) record their start and stop, add an item to the menu bar at their
// start, and on the item's command record what the library answers of the
// packages; the test chooses the items as the menu system does, with a
// WM_COMMAND of the item's id to the host's main window.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "clients/wire/host_process.hxx"
#include "test_support.hxx"
#include "tests/e2e/addons/test_support/host_window.hxx"

namespace {

constexpr DWORD kStartMs = 180000;  // a busy machine starts a host slowly
constexpr DWORD kWaitMs = 30000;

// A file of the build output placed in the folder: a hard link where the system makes one, else a copy.
bool place(const std::string& from, const std::string& to) {
    return CreateHardLinkA(to.c_str(), from.c_str(), nullptr) || CopyFileA(from.c_str(), to.c_str(), FALSE);
}

bool make_folders(const std::string& path) {
    for (size_t at = path.find('\\', 3); at != std::string::npos; at = path.find('\\', at + 1))
        CreateDirectoryA(path.substr(0, at).c_str(), nullptr);
    return GetFileAttributesA(path.substr(0, path.find_last_of('\\')).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The host, its library, the stand-ins and their data, as an installation holds them.
bool lay_out_host(const std::string& folder) {
    const std::string bin = test_support::bin_dir();
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((bin + "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return false;
    bool placed = true;
    do {
        const std::string name = found.cFileName;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        const size_t dot = name.find_last_of('.');
        const std::string extension = dot == std::string::npos ? "" : name.substr(dot);
        const bool wanted = extension == ".dll" || extension == ".txt" || name == "host.exe" ||
                            name == "errorreport.exe";
        if (wanted) placed = place(bin + name, folder + name) && placed;
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return placed;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

bool has_line(const std::vector<std::string>& lines, const std::string& wanted) {
    for (const auto& line : lines)
        if (line == wanted) return true;
    return false;
}

// The command id a module recorded for its item ("item <id> <module>"), 0 when none.
DWORD item_of(const std::vector<std::string>& log, const std::string& module) {
    for (const auto& line : log) {
        const std::string tail = " " + module;
        if (line.rfind("item ", 0) == 0 && line.size() > tail.size() &&
            line.compare(line.size() - tail.size(), tail.size(), tail) == 0)
            return std::strtoul(line.c_str() + 5, nullptr, 10);
    }
    return 0;
}

// Waits until the file holds the line (the host writes it on its own time).
bool wait_for_line(const std::string& path, const std::string& wanted) {
    for (DWORD waited = 0; waited < kWaitMs; waited += 50) {
        if (has_line(lines_of(test_support::read_file(path)), wanted)) return true;
        Sleep(50);
    }
    return false;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) text += line + "\n";
    return text;
}

class AddonPackagesBesideTheHost : public testing::Test {
protected:
    void SetUp() override {
        root_ = test_support::make_temp_dir("addon_install");
        log_ = root_ + "modules.log";
        ASSERT_TRUE(lay_out_host(root_)) << "the host's files could not be placed in " << root_;
        SetEnvironmentVariableA("APPFRAME_ADDON_TEST_LOG", log_.c_str());
    }
    void TearDown() override {
        SetEnvironmentVariableA("APPFRAME_ADDON_TEST_LOG", nullptr);
        SetEnvironmentVariableA("APPFRAME_ADDON_TEST_QUERIES", nullptr);
    }
    void file(const std::string& relative, const std::string& bytes) {
        const std::string path = root_ + "Addons\\" + relative;
        ASSERT_TRUE(make_folders(path)) << path;
        ASSERT_TRUE(test_support::write_file(path, bytes)) << path;
    }
    // A copy, not a link: the loader takes links of one file for one module.
    void module(const std::string& relative) {
        const std::string path = root_ + "Addons\\" + relative;
        ASSERT_TRUE(make_folders(path)) << path;
        ASSERT_TRUE(CopyFileA((test_support::bin_dir() + "e2e_package_module.dll").c_str(), path.c_str(), FALSE))
            << path;
    }
    std::string root_, log_;
};

std::string description(const std::string& body) {
    return "<?xml version=\"1.0\"?>\n<AddonPackage>" + body + "</AddonPackage>\n";
}

TEST_F(AddonPackagesBesideTheHost, AreFoundLoadedStartedGiveMenusAndBrokenOnesAreNamed) {
    // Found: a package with a Name, a version and three modules (one without extension, one in a sub-folder,
    // one of another extension, loaded as written).
    file("Alpha\\Alpha.xml", description("<Name>Alpha Package</Name><Version Major=\"2\" Minor=\"1\" Sub=\"3\"/>"
                                         "<LoadList><Module>first</Module><Module>tools/second.dll</Module>"
                                         "<Module>third.bin</Module></LoadList>"));
    module("Alpha\\bin\\first.dll");
    module("Alpha\\bin\\tools\\second.dll");
    module("Alpha\\bin\\third.bin");
    // Not packages: a folder whose name begins with a period, and one without its bin folder.
    file(".hidden\\.hidden.xml", description("<LoadList><Module>hidden</Module></LoadList>"));
    module(".hidden\\bin\\hidden.dll");
    file("NoBin\\NoBin.xml", description("<LoadList><Module>nobin</Module></LoadList>"));
    module("NoBin\\nobin.dll");
    // Broken: a description that is no XML document, and modules that are missing, no module, or outside.
    file("Broken\\Broken.xml", "<AddonPackage><Name>Broken");
    ASSERT_TRUE(make_folders(root_ + "Addons\\Broken\\bin\\"));
    file("Faulty\\Faulty.xml", description("<LoadList><Module>missing</Module><Module>notamodule</Module>"
                                           "<Module>../../Alpha/bin/first</Module><Module>good</Module></LoadList>"));
    file("Faulty\\bin\\notamodule.dll", "these bytes are no module");
    module("Faulty\\bin\\good.dll");
    SetEnvironmentVariableA("APPFRAME_ADDON_TEST_QUERIES",
                            "Alpha Package,2,1,3;alpha,2,0,0;ALPHA,1,5,0;Faulty,0,0,0;Broken,0,0,0;.hidden,0,0,0;"
                            "NoBin,0,0,0");

    vlwire::HostProcess host;
    ASSERT_TRUE(host.start(root_ + "host.exe")) << host.error();
    ASSERT_TRUE(host.wait_for_line("host: main window", kStartMs)) << "the host runs no frames:\n"
                                                                    << joined(host.lines());
    for (const char* module : {"first.dll", "second.dll", "good.dll"})
        for (DWORD waited = 0; waited < kWaitMs && !item_of(lines_of(test_support::read_file(log_)), module); waited += 50)
            Sleep(50);
    const std::vector<std::string> started = lines_of(test_support::read_file(log_));
    for (const char* line : {"start first.dll", "start second.dll", "start third.bin", "start good.dll"})
        EXPECT_TRUE(has_line(started, line)) << line << " in\n" << joined(started);
    for (const char* line : {"start hidden.dll", "start nobin.dll", "start notamodule.dll"})
        EXPECT_FALSE(has_line(started, line)) << line;
    // The broken ones are named to the user, through the host's message callback.
    const std::string printed = joined(host.lines());
    EXPECT_NE(std::string::npos,
              printed.find("The add-on \"Broken\" is not loaded: its description Addons\\Broken\\Broken.xml cannot "
                           "be read"))
        << printed;
    EXPECT_NE(std::string::npos, printed.find("The add-on \"Faulty\" is missing modules it lists:\n"
                                              "\"missing\" is not in its bin folder\n"
                                              "\"notamodule\" does not load (error 193)\n"
                                              "\"../../Alpha/bin/first\" names no file inside its bin folder\n"))
        << printed;
    EXPECT_EQ(std::string::npos, printed.find("The add-on \"Alpha")) << "nothing to say of a sound package";

    // Every started module put its item in the bar; the item's command runs the module's callback,
    // whatever the message's lParam holds.
    const HWND window = host_main_window(host);
    ASSERT_TRUE(window) << printed;
    const DWORD first = item_of(started, "first.dll"), good = item_of(started, "good.dll");
    ASSERT_NE(0u, first) << joined(started);
    ASSERT_NE(0u, good) << joined(started);
    ASSERT_NE(0u, item_of(started, "second.dll")) << joined(started);
    ASSERT_TRUE(PostMessageA(window, WM_COMMAND, first, 0x41414141));
    ASSERT_TRUE(wait_for_line(log_, "chosen " + std::to_string(first) + " first.dll")) << test_support::read_file(log_);
    ASSERT_TRUE(PostMessageA(window, WM_COMMAND, good, 0));
    ASSERT_TRUE(wait_for_line(log_, "chosen " + std::to_string(good) + " good.dll")) << test_support::read_file(log_);
    // What the library answered of the packages at the first command, in the query order.
    const std::string data = root_ + "Addons\\Alpha\\data\\";
    const std::vector<std::string> expected = {
        "Alpha Package available=1 version=1 major=1 minor=1 data=" + data,
        "alpha available=1 version=0 major=1 minor=0 data=" + data,
        "ALPHA available=0 version=0 major=0 minor=0 data=" + data,
        "Faulty available=1 version=1 major=1 minor=1 data=" + root_ + "Addons\\Faulty\\data\\",
        "Broken available=0 version=0 major=0 minor=0 data=(none)",
        ".hidden available=0 version=0 major=0 minor=0 data=(none)",
        "NoBin available=0 version=0 major=0 minor=0 data=(none)",
    };
    const std::vector<std::string> log = lines_of(test_support::read_file(log_));
    size_t at = 0;
    while (at < log.size() && log[at] != "chosen " + std::to_string(first) + " first.dll") ++at;
    ASSERT_LT(at + expected.size(), log.size()) << joined(log);
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(expected[i], log[at + 1 + i]);

    // Shut-down unloads the modules.
    EXPECT_EQ(0u, host.stop());
    const std::vector<std::string> ended = lines_of(test_support::read_file(log_));
    for (const char* line : {"stop first.dll", "stop second.dll", "stop third.bin", "stop good.dll"})
        EXPECT_TRUE(has_line(ended, line)) << line << " in\n" << joined(ended);
}

}  // namespace
