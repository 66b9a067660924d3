// The command line with its bytes placed at the edge of inaccessible memory:
// every argument ends right before a no-access page (or begins right after
// one), a handed-over table fills its block to the edge, and the getters write
// into buffers that end there.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "appframe/command_line.h"
#include "page_edge.hxx"
#include "platform/config/command_line.hxx"

using test_support::EdgeRun;
using test_support::PageEdgeBuffer;
using test_support::run_at_edge;

namespace {

constexpr DWORD kCfg = 3, kCfgDir = 28;

std::vector<platform::SwitchRecord> table() {
    std::vector<platform::SwitchRecord> records(COMMAND_LINE_SWITCH_COUNT);
    platform::command_line_table_get(records.data(), COMMAND_LINE_SWITCH_COUNT);
    return records;
}

void parse(const std::vector<const char*>& words) {
    platform::parse_command_line(static_cast<int>(words.size()), words.data());
}

}  // namespace

// Every form of argument, of every length up to past the value field, placed at
// the page's end or start, parses to the table the same words give from ordinary strings.
TEST(CommandLinePageEdge, ArgumentsAreReadWithinThemselves) {
    std::vector<std::string> words = {"", "-", "/", "-:", "--", "-:x", "-cfg", "-cfg:", "-CFG:x", "/flt:abc",
                                      "-safemode", "-s", "-mv:12", "-mv:-3x", "-mv:", "-cfgdir:D:\\a b", "free",
                                      "-unknown:v", "-\xC4:\xE4", "-resetini", "x:y"};
    for (size_t n : {1u, 7u, 63u, 64u, 255u, 258u, 259u, 260u, 300u, 5000u})
        for (const char* head : {"-cfg:", "-cfgdir:", "", "-mv:"}) words.push_back(head + std::string(n, '7'));
    for (const std::string& word : words) {
        for (const char* before : {"", "-safemode"}) {
            for (auto place : {PageEdgeBuffer::Place::kEnd, PageEdgeBuffer::Place::kStart}) {
                parse({"app.exe", before, word.c_str(), "tail"});
                const std::vector<platform::SwitchRecord> expected = table();
                PageEdgeBuffer program(test_support::with_nul("app.exe"), place);
                PageEdgeBuffer first(test_support::with_nul(before), place);
                PageEdgeBuffer placed(test_support::with_nul(word), place);
                PageEdgeBuffer tail(test_support::with_nul("tail"), place);
                const EdgeRun run = run_at_edge([&] { parse({program.data(), first.data(), placed.data(), tail.data()}); });
                ASSERT_FALSE(run.faulted) << run.describe() << " parsing \"" << word << "\"";
                const std::vector<platform::SwitchRecord> got = table();
                EXPECT_EQ(0, std::memcmp(expected.data(), got.data(), expected.size() * sizeof expected[0])) << word;
            }
        }
    }
}

// A table handed over by a second instance, filled to its last byte with text
// that holds no NUL, is taken without reading past its block; every text then
// ends inside its field, and the getters write within a buffer of the size given.
TEST(CommandLinePageEdge, AHandedOverTableAndTheGettersStayInsideTheirBlocks) {
    PageEdgeBuffer block(platform::kCopyDataCommandLineBytes);
    std::memset(block.data(), 'A', block.size());
    auto* records = reinterpret_cast<platform::SwitchRecord*>(block.data());
    for (DWORD i = 0; i < COMMAND_LINE_SWITCH_COUNT; ++i) records[i].given = records[i].has_value = 1;
    COPYDATASTRUCT data{platform::kCopyDataCommandLineTag, platform::kCopyDataCommandLineBytes, block.data()};
    bool accepted = false;
    EdgeRun run = run_at_edge([&] { accepted = platform::command_line_handover_accept(data); });
    ASSERT_FALSE(run.faulted) << run.describe();
    ASSERT_TRUE(accepted);
    // Cut copies of a too-short block are refused without being read.
    for (DWORD cut : {DWORD{1}, DWORD{336}, platform::kCopyDataCommandLineBytes - 1}) {
        PageEdgeBuffer short_block(platform::kCopyDataCommandLineBytes - cut);
        COPYDATASTRUCT part{platform::kCopyDataCommandLineTag, platform::kCopyDataCommandLineBytes - cut,
                            short_block.data()};
        run = run_at_edge([&] { accepted = platform::command_line_handover_accept(part); });
        ASSERT_FALSE(run.faulted) << run.describe();
        EXPECT_FALSE(accepted);
    }
    for (DWORD index : {kCfg, kCfgDir}) {
        for (DWORD size : {1u, 2u, 100u, 259u, 260u}) {
            PageEdgeBuffer out(size);
            DWORD result = 0;
            run = run_at_edge([&] { result = command_line_string_get(index, out.data(), size); });
            ASSERT_FALSE(run.faulted) << run.describe() << " getting switch " << index << " into " << size;
            EXPECT_EQ(0u, result);
            EXPECT_EQ(std::min<size_t>(size - 1, platform::kSwitchValueSize - 1), std::strlen(out.data()));
        }
    }
}
