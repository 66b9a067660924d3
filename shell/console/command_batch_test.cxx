// ExecuteCommandBatch: UTF-16 files with and without a byte-order mark, CR LF
// and empty lines, failures, and batches that run batches.
#include <gtest/gtest.h>

#include "shell/console/test_support/console_fixture.hxx"
#include "test_support.hxx"

namespace console_test {
namespace {

using Lines = std::vector<std::string>;

// The text as UTF-16 little-endian bytes (ASCII only).
std::string utf16(const std::string& text) {
    std::string bytes;
    for (char c : text) bytes += c, bytes += '\0';
    return bytes;
}

const std::string kBom("\xFF\xFE", 2);

class BatchTest : public ConsoleTest {
protected:
    void SetUp() override {
        ConsoleTest::SetUp();
        dir = test_support::make_temp_dir("console");
        ASSERT_EQ(S_OK, RegisterCommandConsoleObject(L"x", FakeCommand::factory));
    }
    std::string write(const std::string& name, const std::string& bytes) {
        EXPECT_TRUE(test_support::write_file(dir + name, bytes));
        return dir + name;
    }
    static Lines runs() {
        Lines lines;
        for (const auto& argv : FakeCommand::executed) {
            std::string line;
            for (const std::string& arg : argv) line += (line.empty() ? "" : " ") + arg;
            lines.push_back(line);
        }
        return lines;
    }
    std::string dir;
};

TEST_F(BatchTest, RunsEveryLineOnceInOrder) {
    std::string path = write("crlf.txt", kBom + utf16("x 1\r\nx 2\r\n\r\n\r\nx 3\nx 4\rx 5\r\n"));
    EXPECT_EQ(S_OK, ExecuteCommandBatch(path.c_str()));
    EXPECT_EQ((Lines{"x 1", "x 2", "x 3", "x 4", "x 5"}), runs());
    EXPECT_EQ((Lines{"x 1", "x 2", "x 3", "x 4", "x 5"}), history());
}

TEST_F(BatchTest, FirstTwoBytesAreSkippedUnread) {
    // Without a byte-order mark the first character is lost: "yx 1" runs as "x 1".
    std::string path = write("nobom.txt", utf16("yx 1\r\nx 2"));
    EXPECT_EQ(S_OK, ExecuteCommandBatch(path.c_str()));
    EXPECT_EQ((Lines{"x 1", "x 2"}), runs());
}

TEST_F(BatchTest, AnOddLastByteIsDropped) {
    std::string path = write("odd.txt", kBom + utf16("x 1\r\nx 2") + "7");
    EXPECT_EQ(S_OK, ExecuteCommandBatch(path.c_str()));
    EXPECT_EQ((Lines{"x 1", "x 2"}), runs());
}

TEST_F(BatchTest, FailingLinesDoNotStopTheBatch) {
    std::string path = write("mixed.txt", kBom + utf16("nothing here\r\nx after"));
    EXPECT_EQ(S_OK, ExecuteCommandBatch(path.c_str()));
    EXPECT_EQ((Lines{"x after"}), runs());
    EXPECT_EQ("3:'nothing' is an unsupported command.", output()[1]);
}

TEST_F(BatchTest, UnreadableFilesFail) {
    EXPECT_EQ(E_FAIL, ExecuteCommandBatch((dir + "missing.txt").c_str()));
    EXPECT_EQ(E_FAIL, ExecuteCommandBatch(write("empty.txt", "").c_str()));
    EXPECT_EQ(E_FAIL, ExecuteCommandBatch(nullptr));
    EXPECT_EQ(S_OK, ExecuteCommandBatch(write("bom-only.txt", kBom).c_str()));  // nothing to run
    EXPECT_TRUE(runs().empty());
}

TEST_F(BatchTest, RunCommandRunsABatch) {
    std::string path = write("inner.txt", kBom + utf16("x inner"));
    std::wstring line = L".run \"" + std::wstring(path.begin(), path.end()) + L"\"";
    EXPECT_EQ(S_OK, ExecuteConsoleCommand(line.c_str()));
    EXPECT_EQ((Lines{"x inner"}), runs());
}

TEST_F(BatchTest, ABatchRunningItselfStopsAtTheNestingLimit) {
    std::string path = dir + "self.txt";
    write("self.txt", kBom + utf16("x again\r\n.run \"" + path + "\""));
    EXPECT_EQ(S_OK, ExecuteCommandBatch(path.c_str()));
    EXPECT_EQ(16u, runs().size());
}

}  // namespace
}  // namespace console_test
