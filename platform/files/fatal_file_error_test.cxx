#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/files/paths.hxx"
#include "platform/resources/message_box.hxx"
#include "test_support.hxx"
#include "test_support/path_environment.hxx"

namespace {
int report_box(const platform::MessageBoxRequest& request) {
    char line[1400];
    std::snprintf(line, sizeof line, "[%s] %s (0x%X)", request.caption ? request.caption : "", request.text,
                  request.type);
    test_support::write_file(test_support::child_output_path(), line);
    return IDOK;
}
}  // namespace

TEST(FatalFileError, ShowsTheNumberedMessageWithTheDetailAndEndsTheProcess) {
    std::string out = test_support::make_temp_dir("fatal") + "child.txt";
    test_support::set_child_output_path(out);
    EXPECT_EQ(1u, test_support::run_self("--gtest_filter=FatalFileErrorChild.OpenFailure --child"));
    EXPECT_EQ(std::string("[") + path_test::kCaption + "] " + path_test::kOpenFailure + "\nC:\\f.dat (0x0)",
              test_support::read_file(out));
}

TEST(FatalFileErrorChild, OpenFailure) {
    if (!test_support::is_child()) GTEST_SKIP() << "runs only as a child process";
    platform::set_message_box_handler(report_box);
    platform::fatal_file_error(62753, "C:\\f.dat");
}
