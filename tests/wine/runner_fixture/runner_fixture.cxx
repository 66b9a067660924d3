// A test program for the runner's own tests (not a test of the project): what its tests do is chosen by the
// environment variable RUNNER_FIXTURE. "fail": one test fails with a message of several lines, one of them
// long, and lines follow the failure as a host's would; "end": a test ends the program before its report is
// written; "deaf": a test takes Ctrl+C and goes on, says so and waits (for ever, but for the runner's kill);
// anything else: every test passes.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string mode() {
    const char* value = std::getenv("RUNNER_FIXTURE");
    return value ? value : "";
}

TEST(RunnerFixture, Passes) { EXPECT_EQ(2, 1 + 1); }

TEST(RunnerFixture, FailsWithAMessage) {
    if (mode() != "fail") return;
    EXPECT_EQ(2, 3) << "the first line of the reason\nits second line";
    ADD_FAILURE() << "a long line " << std::string(1000, 'x');
}

TEST(RunnerFixture, EndsTheProgram) {
    if (mode() != "end") return;
    std::fflush(stdout);
    ExitProcess(1);
}

BOOL WINAPI take_ctrl_c(DWORD) { return TRUE; }  // handled: the program goes on

TEST(RunnerFixture, IgnoresCtrlC) {
    if (mode() != "deaf") return;
    ASSERT_TRUE(SetConsoleCtrlHandler(take_ctrl_c, TRUE));
    std::printf("taking Ctrl+C and waiting\n");
    std::fflush(stdout);
    for (;;) Sleep(1000);
}

TEST(RunnerFixture, PassesLast) {
    // Many lines after the failure, as the hosts of the end-to-end tests print them.
    for (int i = 0; i < 200 && mode() == "fail"; ++i) std::printf("    host| line %d\n", i);
    SUCCEED();
}

}  // namespace
