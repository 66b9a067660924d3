#include "velalink/transport/trace/trace.hxx"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "velalink/transport/trace/test_support/trace_fixture.hxx"
#include "test_thread.hxx"

using namespace velalink;
using trace_test::g_console;
using trace_test::g_debugger;
using trace_test::TraceTest;

namespace {

const std::string kBanner = "VelaLink version 3.0.0.0\n";
const char* const kTime = "\\d+\\.\\d{5} ";

// The pattern of one whole text: a time field wherever "<t>" stands.
std::regex pattern(const std::string& text) {
    return std::regex(std::regex_replace(text, std::regex("<t>"), kTime));
}

TEST_F(TraceTest, WithoutSettingsNothingIsWritten) {
    trace_print(1, 0, "lost");
    trace_write("raw\n", 4);
    EXPECT_EQ(TRACE_LEVEL_OFF, trace_level.load());
    EXPECT_EQ(0, g_console.allocations);
    EXPECT_EQ("", g_debugger);
}

TEST_F(TraceTest, ConsoleShowsOnlyTheBannerAfterBlanking) {
    settings("console=yes\r\n");
    trace_start();
    EXPECT_EQ(1, g_console.allocations);
    EXPECT_EQ(1, g_console.blanks);
    EXPECT_TRUE(std::regex_match(g_console.text, pattern("\r\n<t>VelaLink version 3\\.0\\.0\\.0\r\n")))
        << g_console.text;
    EXPECT_EQ(TRACE_LEVEL_OFF, trace_level.load());
    EXPECT_EQ("", g_debugger);
    EXPECT_TRUE(test_support::message_boxes().empty());
}

TEST_F(TraceTest, LineFormatByFlags) {
    settings("OutputDebugString=on\r\n");
    trace_start();
    const struct {
        DWORD flags;
        const char* expected;  // a pattern
    } cases[] = {
        {0, "\n<t>\\[3\\] x 7 y"},
        {TRACE_NO_TIME, "\n\\[3\\] x 7 y"},
        {TRACE_NO_INDEX, "\n<t>x 7 y"},
        {TRACE_NO_INDEX | TRACE_NO_TIME, "\nx 7 y"},
        {TRACE_SENT | TRACE_NO_TIME, "\n< \\[3\\] x 7 y"},
        {TRACE_RECEIVED, "\n> <t>\\[3\\] x 7 y"},
        {TRACE_SENT | TRACE_RECEIVED | TRACE_NO_TIME, "\n< > \\[3\\] x 7 y"},
        {TRACE_NO_NEWLINE | TRACE_NO_TIME, "\\[3\\] x 7 y"},
        {TRACE_CONTINUE, "x 7 y"},
    };
    for (const auto& c : cases) {
        g_debugger.clear();
        trace_print(3, c.flags, "x %d %s", 7, "y");
        EXPECT_TRUE(std::regex_match(g_debugger, pattern(c.expected))) << c.flags << ": " << g_debugger;
    }
    g_debugger.clear();
    trace_print(-2, TRACE_NO_TIME, "%s", "");
    EXPECT_EQ("\n[-2] ", g_debugger);
}

TEST_F(TraceTest, ContinuedTextJoinsThePreviousLineInTheFile) {
    const std::string file = folder + "t.txt";
    settings("file=" + file + "\r\n");
    trace_start();
    trace_print(3, 0, "x");
    trace_print(3, TRACE_CONTINUE, "y");
    trace_close();
    EXPECT_TRUE(std::regex_match(test_support::read_file(file),
                                 pattern("\r\n<t>VelaLink version 3\\.0\\.0\\.0\r\n\r\n<t>\\[3\\] xy")))
        << test_support::read_file(file);
}

TEST_F(TraceTest, LineEndsBecomeCrLfForFileAndConsoleOnly) {
    const std::string file = folder + "t.txt";
    settings("console=1\r\nOutputDebugString=1\r\nfile=" + file + "\r\n");
    trace_start();
    const std::string newlines(1000, '\n');
    const struct {
        std::string text, converted;
    } cases[] = {
        {"a\nb", "a\r\nb"},
        {"a\r\nb", "a\r\nb"},
        {"\r\n\n\r", "\r\n\r\n\r"},
        // Every byte doubles: the whole text still arrives.
        {newlines, [] { std::string s; for (int i = 0; i < 1000; ++i) s += "\r\n"; return s; }()},
    };
    std::string file_expected = test_support::read_file(file);
    for (const auto& c : cases) {
        g_console.text.clear();
        g_debugger.clear();
        trace_write(c.text.data(), static_cast<int>(c.text.size()));
        EXPECT_EQ(c.converted, g_console.text);
        EXPECT_EQ(c.text, g_debugger);
        file_expected += c.converted;
    }
    trace_close();
    EXPECT_EQ(file_expected, test_support::read_file(file));
}

TEST_F(TraceTest, WritesOfNoLengthAreIgnored) {
    settings("OutputDebugString=1\r\n");
    trace_start();
    g_debugger.clear();
    trace_write("abc", 0);
    trace_write("abc", -1);
    EXPECT_EQ("", g_debugger);
}

TEST_F(TraceTest, LongLinesAreCutAt2047Bytes) {
    settings("OutputDebugString=1\r\n");
    trace_start();
    g_debugger.clear();
    trace_print(0, TRACE_NO_TIME, "%s", std::string(3000, 'a').c_str());
    ASSERT_EQ(2047u, g_debugger.size());
    EXPECT_EQ("\n[0] " + std::string(2042, 'a'), g_debugger);
}

// Callers guard each message by its level; the level comes from the settings.
TEST_F(TraceTest, MessagesAtAndAboveTheConfiguredLevelOnly) {
    const char* const words[] = {"VERBOSE", "NORMAL", "WARNING", "ERROR", "FATAL", "OFF"};
    for (int configured = 0; configured <= 5; ++configured) {
        settings(std::string("OutputDebugString=1\r\nLevel=") + words[configured] + "\r\n");
        trace_start();
        g_debugger.clear();
        for (int level = TRACE_LEVEL_VERBOSE; level <= TRACE_LEVEL_FATAL; ++level)
            if (trace_level <= level) trace_print(0, TRACE_CONTINUE, "%d", level);
        std::string expected;
        for (int level = configured; level <= TRACE_LEVEL_FATAL; ++level) expected += std::to_string(level);
        EXPECT_EQ(expected, g_debugger) << words[configured];
    }
}

TEST_F(TraceTest, RotationCreatesTheNextFileAtEachStart) {
    settings("file=" + folder + "trace%d.txt\r\nfile_next_index=0\r\nfile_max_index=1\r\n");
    const char* const expected[] = {"trace0.txt", "trace1.txt", "trace0.txt"};
    for (int start = 0; start < 3; ++start) {
        trace_start();
        trace_print(0, TRACE_NO_TIME, "start %d", start);
        trace_close();
        const std::string text = test_support::read_file(folder + expected[start]);
        // Created anew: only this start's lines.
        EXPECT_TRUE(std::regex_match(text, pattern("\r\n<t>VelaLink version 3\\.0\\.0\\.0\r\n\r\n\\[0\\] start " +
                                                   std::to_string(start))))
            << start << ": " << text;
    }
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA((folder + "trace2.txt").c_str()));
}

TEST_F(TraceTest, RelativeFileNameIsTakenFromTheCurrentFolder) {
    char previous[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, previous);
    ASSERT_TRUE(SetCurrentDirectoryA(folder.c_str()));
    settings("file=trace%d.txt\r\n");
    trace_start();
    trace_close();
    SetCurrentDirectoryA(previous);
    EXPECT_NE(std::string::npos, test_support::read_file(folder + "trace0.txt").find("VelaLink version"));
}

TEST_F(TraceTest, FileThatCannotBeCreatedIsSkippedQuietly) {
    settings("OutputDebugString=1\r\nfile=" + folder + "missing\\trace.txt\r\n");
    trace_start();
    trace_print(0, TRACE_CONTINUE, "still");
    EXPECT_NE(std::string::npos, g_debugger.find("still"));
    EXPECT_TRUE(test_support::message_boxes().empty());
}

TEST_F(TraceTest, StartAndCloseTwice) {
    settings("console=on\r\n");
    trace_start();
    trace_start();  // closes the first one
    EXPECT_EQ(2, g_console.allocations);
    EXPECT_EQ(1, g_console.closes);
    trace_close();
    trace_close();
    EXPECT_EQ(2, g_console.closes);
    EXPECT_EQ(2, g_console.frees);
    // Printing starts it again and reads the settings anew.
    settings("console=on\r\nLevel=warning\r\n");
    trace_print(5, TRACE_NO_TIME, "again");
    EXPECT_EQ(3, g_console.allocations);
    EXPECT_EQ(TRACE_LEVEL_WARNING, trace_level.load());
    EXPECT_TRUE(std::regex_match(g_console.text, pattern("\r\n<t>VelaLink version 3\\.0\\.0\\.0\r\n\r\n\\[5\\] again")))
        << g_console.text;
}

TEST_F(TraceTest, LevelOutlivesClose) {
    settings("Level=NORMAL\r\n");
    trace_start();
    trace_close();
    EXPECT_EQ(TRACE_LEVEL_NORMAL, trace_level.load());
}

TEST_F(TraceTest, ConsoleThatCannotBeAllocatedIsReportedAndNotFreed) {
    settings("console=yes\r\n");
    g_console.allocate_error = ERROR_ACCESS_DENIED;
    trace_start();
    const auto boxes = test_support::message_boxes();
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ(0u, boxes[0].text.rfind("VelaLink::AllocConsole failed with error 5: ", 0)) << boxes[0].text;
    EXPECT_LE(boxes[0].text.size(), 79u);
    EXPECT_EQ("Error", boxes[0].caption);
    EXPECT_EQ(static_cast<UINT>(MB_OK), boxes[0].type);
    // The output the process already had still gets the lines.
    EXPECT_NE(std::string::npos, g_console.text.find("VelaLink version"));
    trace_close();
    EXPECT_EQ(1, g_console.closes);
    EXPECT_EQ(0, g_console.frees);
}

TEST_F(TraceTest, EachFailedConsoleWriteIsReported) {
    settings("console=yes\r\n");
    g_console.write_error = ERROR_INVALID_HANDLE;
    trace_start();  // the banner's write fails
    trace_print(0, 0, "one");
    const auto boxes = test_support::message_boxes();
    ASSERT_EQ(2u, boxes.size());
    for (const auto& box : boxes) EXPECT_EQ(0u, box.text.rfind("VelaLink::WriteConsole failed with error 6: ", 0));
}

TEST_F(TraceTest, WithoutConsoleOutputOnlyTheOtherOutputsWrite) {
    settings("console=yes\r\nOutputDebugString=yes\r\n");
    g_console.output_opens = false;
    trace_start();
    EXPECT_EQ(0, g_console.blanks);
    EXPECT_EQ("", g_console.text);
    EXPECT_EQ("\n", g_debugger.substr(0, 1));
    EXPECT_NE(std::string::npos, g_debugger.find(kBanner));
}

TEST_F(TraceTest, ConcurrentWritersNeverInterleaveLines) {
    const std::string file = folder + "t.txt";
    settings("file=" + file + "\r\n");
    trace_start();
    constexpr int kThreads = 8;
    constexpr int kLines = 250;
    std::vector<test_support::Thread> writers;
    for (int t = 0; t < kThreads; ++t)
        writers.emplace_back([t] {
            for (int i = 0; i < kLines; ++i)
                trace_print(t, TRACE_NO_TIME, "writer %d line %d %s", t, i, std::string(100, 'a' + t).c_str());
        });
    for (auto& writer : writers) writer.join();
    trace_close();
    const std::string text = test_support::read_file(file);
    const std::regex line("\\[(\\d)\\] writer \\1 line \\d+ ([a-h])\\2{99}");
    int count = 0;
    int banner = 0;
    size_t start = 2;  // after the first line break
    while (start <= text.size()) {
        size_t end = text.find("\r\n", start);
        if (end == std::string::npos) end = text.size();
        const std::string one = text.substr(start, end - start);
        if (one.find("VelaLink version") != std::string::npos) ++banner;
        else if (!one.empty()) {
            EXPECT_TRUE(std::regex_match(one, line)) << one;
            ++count;
        }
        start = end + 2;
    }
    EXPECT_EQ(1, banner);
    EXPECT_EQ(kThreads * kLines, count);
}

}  // namespace
