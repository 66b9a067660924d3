// A host started for tests reports a crash: a fault on one of the library's
// own threads (the background thread, given a faulting job by an add-on
// module) starts the error-reporting client that the test setup registered,
// on the crash block of the faulting process and thread, and the record lands
// where HostProcess says.
#include <gtest/gtest.h>

#include <string>

#include "clients/wire/host_process.hxx"
#include "test_support.hxx"

namespace {

std::string value_of(const std::string& text, const std::string& key) {
    const std::string lines = "\n" + text;
    const size_t at = lines.find("\n" + key + "=");
    if (at == std::string::npos) return {};
    const size_t from = at + key.size() + 2;
    return lines.substr(from, lines.find('\n', from) - from);
}

TEST(HostCrashReport, AFaultOnALibraryThreadOfTheHostIsReported) {
    vlwire::HostProcess host;
    const std::string addon = test_support::bin_dir() + "e2e_crash_addon.dll";
    ASSERT_TRUE(host.start(test_support::bin_dir() + "host.exe", "-LOAD:\"" + addon + "\"")) << host.error();
    ASSERT_TRUE(host.wait_ready(180000)) << "the host is not serving";
    std::string report;
    for (int waits = 0; waits < 600 && report.empty(); ++waits) {
        Sleep(100);
        report = test_support::read_file(host.crash_report_path());
    }
    ASSERT_FALSE(report.empty()) << "no crash report at " << host.crash_report_path();
    EXPECT_EQ("40092", value_of(report, "size"));
    EXPECT_EQ(std::to_string(host.process_id()), value_of(report, "process_id"));
    EXPECT_EQ("1", value_of(report, "process_handle"));
    EXPECT_FALSE(value_of(report, "thread_id").empty());
    EXPECT_NE(std::string::npos, value_of(report, "host_path").find("host.exe"));
    host.stop();
}

}  // namespace
