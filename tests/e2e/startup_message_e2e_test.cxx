// End to end: a host whose settings folder cannot hold its settings file is told
// so through its message function, and its start-up ends without serving.
#include <gtest/gtest.h>

#include <string>

#include "clients/wire/host_process.hxx"
#include "test_support.hxx"

namespace e2e {
namespace {

TEST(StartupMessage, ASettingsFolderThatIsAFileStopsStartUpWithAMessageToTheHost) {
    const std::string dir = test_support::make_temp_dir("e2e_cfgdir_file");
    const std::string not_a_folder = dir + "plain.txt";
    ASSERT_TRUE(test_support::write_file(not_a_folder, "a file where the settings folder should be"));
    vlwire::HostProcess host;
    // The later -CFGDIR is the one start-up uses.
    ASSERT_TRUE(host.start(test_support::bin_dir() + "host.exe", "-CFGDIR:\"" + not_a_folder + "\"")) << host.error();
    EXPECT_TRUE(host.wait_for_line("host: message 20 [", 120000)) << "the settings-file message reached the host";
    EXPECT_TRUE(host.wait_for_line("host: Initialize = 0x", 60000));
    EXPECT_FALSE(host.wait_ready(2000)) << "a host that did not start serves nobody";
    host.stop();
    bool started = false;
    for (const std::string& line : host.lines()) started |= line.find("(started)") != std::string::npos;
    EXPECT_FALSE(started);
}

}  // namespace
}  // namespace e2e
