// The add-on list "DLL.xml" in the host's settings folder, as an author writes
// it with mistakes: each wrong entry is named on the host's output as a content
// error and the launch goes on; an entry skipped on purpose says nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.hxx"
#include "tests/e2e/test_support/e2e_client.hxx"

namespace e2e {
namespace {

using namespace vlwire;

std::string entry(const std::string& body) { return "<Addon>" + body + "</Addon>"; }

bool printed(const std::vector<std::string>& lines, const std::string& text) {
    for (const std::string& line : lines)
        if (line.find(text) != std::string::npos) return true;
    return false;
}

TEST(EndToEndAddonList, EachWrongEntryIsNamedAndTheOthersLoad) {
    stop_shared_host();  // one host in the prefix at a time
    const std::string bin = test_support::bin_dir(), folder = test_support::make_temp_dir("addon_list_e2e");
    const std::string plain = bin + "launcher_addon_plain.dll", no_stop = bin + "launcher_addon_nostop.dll";
    const std::string missing = folder + "missing.dll", unexpanded = "%NO_SUCH_ADDON_FOLDER%\\relay.dll";
    const std::string no_start = bin + "launcher_addon_plain2.dll", failing = bin + "launcher_addon_velalink.dll";
    const std::string log = folder + "addons.log";
    ASSERT_TRUE(SetEnvironmentVariableA("VELALINK_ADDON_LOG", log.c_str()));  // the modules' starts and stops
    HostProcess host;
    host.add_settings_file(
        "DLL.xml",
        "<?xml version=\"1.0\"?>\n<Document>" + entry("<Name>Missing</Name><Path>" + missing + "</Path>") +
            entry("<Path>" + unexpanded + "</Path>") + entry("<Path>" + no_stop + "</Path>") +
            entry("<Path>" + no_start + "</Path><StartFunction>NoSuchStart</StartFunction>") +
            entry("<Type>VelaLink</Type><Path>" + failing + "</Path><CommandLine>fail</CommandLine>") +
            entry("<Path>" + folder + "notes.txt</Path>") +
            entry("<Disabled>true</Disabled><Path>" + folder + "disabled.dll</Path>") +
            entry("<Name>Plain</Name><Path>" + plain + "</Path>") + "</Document>\n");
    ASSERT_TRUE(host.start(bin + "host.exe", "", stdout, "    addons| ")) << host.error();
    ASSERT_TRUE(host.wait_ready(180000));
    const std::vector<std::string> lines = host.lines();
    for (const std::string& wrong : {missing, unexpanded, no_stop, no_start, failing})
        EXPECT_TRUE(printed(lines, "content error: Error loading \"" + wrong + ".\" in \"")) << wrong;
    // Skipped on purpose (not a module, disabled) or loaded: nothing said.
    for (const std::string& quiet : {std::string("notes.txt"), std::string("disabled.dll"), plain})
        EXPECT_FALSE(printed(lines, quiet)) << quiet;
    EXPECT_EQ(host.stop(), 0u);
    SetEnvironmentVariableA("VELALINK_ADDON_LOG", nullptr);
    // Only the module that loaded was started and stopped; the one whose start failed was not stopped.
    const std::string started = test_support::read_file(log);
    for (const char* call : {"launcher_addon_velalink.dll VelaLinkStart fail", "launcher_addon_plain.dll DLLStart",
                             "launcher_addon_plain.dll DLLStop"})
        EXPECT_NE(std::string::npos, started.find(call)) << call << " in:\n" << started;
    for (const char* never : {"VelaLinkStop", "nostop", "plain2"})
        EXPECT_EQ(std::string::npos, started.find(never)) << never << " in:\n" << started;
}

}  // namespace
}  // namespace e2e
