// The add-on launch as the host makes it, in a child process with a settings
// folder of its own (-CFGDIR), where the ProgramData and the roaming lists are
// one file: each list is read once, so each add-on starts once, and the
// question and the notice the user sees name the add-on and its version.
#include <string>
#include <vector>

#include "appframe/velalink.h"
#include "test_support/library.hxx"

namespace {

using AddonLaunch = LibraryExports;

std::string document(const std::string& body) { return "<?xml version=\"1.0\"?>\n<Document>" + body + "</Document>\n"; }

// The stand-in's record of one kind of call, in order, as "function(arguments) = result".
std::vector<std::string> utility_calls(const char* function) {
    HMODULE utility = GetModuleHandleA("utility.dll");
    auto count = reinterpret_cast<int(__stdcall*)()>(
        reinterpret_cast<void*>(utility ? GetProcAddress(utility, "standin_utility_log_count") : nullptr));
    auto get = reinterpret_cast<int(__stdcall*)(int, char*, int)>(
        reinterpret_cast<void*>(utility ? GetProcAddress(utility, "standin_utility_log_get") : nullptr));
    std::vector<std::string> calls;
    for (int i = 0; count && get && i < count(); ++i) {
        char call[2048] = {};
        get(i, call, sizeof call);
        if (std::string(call).rfind(std::string(function) + "(", 0) == 0) calls.push_back(call);
    }
    return calls;
}

int content_errors() {
    HMODULE utility = GetModuleHandleA("utility.dll");
    auto count = reinterpret_cast<int(__stdcall*)()>(reinterpret_cast<void*>(
        utility ? GetProcAddress(utility, "standin_utility_content_error_count") : nullptr));
    return count ? count() : -1;
}

TEST_F(AddonLaunch, ChildLaunchesTheListsOfItsSettingsFolder) {
    if (!test_support::is_child()) GTEST_SKIP() << "runs in a child process";
    IApplication* application = start_application(APPOPEN{});
    ASSERT_NE(nullptr, application);
    auto launch = proc<void(APPFRAME_CALL*)()>("VelaLink_LaunchAddons");
    ASSERT_TRUE(launch);
    launch();
    // The program's list asks before each of its programs; the module's is shown in the -VERBOSE notice.
    const std::vector<std::string> asked = utility_calls("QVAlert");
    ASSERT_EQ(asked.size(), 1u) << "the program is asked for (and started) once";
    EXPECT_EQ(asked[0].rfind("QVAlert(Starting Launch Test Program (version unknown, entry 1):", 0), 0u) << asked[0];
    const std::vector<std::string> noticed = utility_calls("QVCreateModeless");
    ASSERT_EQ(noticed.size(), 1u);
    EXPECT_EQ(noticed[0].rfind("QVCreateModeless(Starting Launch Test Module (version unknown, entry 1):", 0), 0u)
        << noticed[0];
    EXPECT_EQ(content_errors(), 0) << "no module refused as loaded already";
    EXPECT_EQ(0u, application->Shutdown());
}

TEST_F(AddonLaunch, EachListOfTheSettingsFolderIsReadOnceAndEachAddonStartsOnce) {
    const std::string folder = test_support::make_temp_dir("addon_launch");
    const std::string program = test_support::bin_dir() + "launcher_addon_program.exe";
    const std::string module = test_support::bin_dir() + "launcher_addon_plain.dll";
    const std::string started = folder + "program.txt", module_log = folder + "modules.log";
    ASSERT_TRUE(test_support::write_file(
        folder + "EXE.xml", document("<ManualLoad>True</ManualLoad><Addon><Name>Launch Test Program</Name><Path>" +
                                     program + "</Path><CommandLine>" + started + "</CommandLine></Addon>")));
    ASSERT_TRUE(test_support::write_file(
        folder + "DLL.xml", document("<Addon><Name>Launch Test Module</Name><Path>" + module + "</Path></Addon>")));
    SetEnvironmentVariableA("APPFRAME_MESSAGE_LOG", (folder + "messages.log").c_str());
    SetEnvironmentVariableA("VELALINK_ADDON_LOG", module_log.c_str());
    EXPECT_EQ(0u, test_support::run_self("--gtest_filter=AddonLaunch.ChildLaunchesTheListsOfItsSettingsFolder --child "
                                         "-VERBOSE -CFGDIR:" + folder.substr(0, folder.size() - 1)));
    SetEnvironmentVariableA("VELALINK_ADDON_LOG", nullptr);
    // The module started and stopped once; the program ran.
    EXPECT_EQ(test_support::read_file(module_log), "launcher_addon_plain.dll DLLStart  panels\n"
                                                   "launcher_addon_plain.dll DLLStop  panels\n");
    for (int i = 0; i < 500 && GetFileAttributesA(started.c_str()) == INVALID_FILE_ATTRIBUTES; ++i) Sleep(20);
    EXPECT_NE(GetFileAttributesA(started.c_str()), INVALID_FILE_ATTRIBUTES) << "the program did not run";
}

}  // namespace
