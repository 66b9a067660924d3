// SimParseCommand: the C runtime's splitting rules and the layout of its block.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/console/test_support/console_fixture.hxx"

namespace console_test {
namespace {

std::vector<std::string> parse(const WCHAR* line) {
    _SIMCONSOLECOMMAND command{};
    void* block = nullptr;
    EXPECT_EQ(S_OK, SimParseCommand(line, &command, &block));
    std::vector<std::string> argv;
    for (DWORD i = 0; i < command.argc; ++i) argv.push_back(narrow(command.argv[i]));
    EXPECT_EQ(nullptr, command.argv[command.argc]);
    delete[] static_cast<BYTE*>(block);
    return argv;
}

struct Case {
    const WCHAR* line;
    std::vector<std::string> argv;
};

TEST(SimParseCommand, SplitsByTheRuntimeRules) {
    const Case cases[] = {
        {L"", {""}},
        {L"   ", {"", }},
        {L" .help", {"", ".help"}},
        {L"\t.help", {"", ".help"}},
        {L"cmd  one\ttwo  ", {"cmd", "one", "two"}},
        {L"cmd a\\\"b", {"cmd", "a\"b"}},
        {L"cmd a\\\\\"b c\"", {"cmd", "a\\b c"}},     // two backslashes and a quote: one backslash, quoting opens
        {L"cmd a\\\\\\\"b", {"cmd", "a\\\"b"}},       // three: one backslash and a kept quote
        {L"cmd \"one two\" three", {"cmd", "one two", "three"}},
        {L"cmd \"say \"\"hi\"\" now\"", {"cmd", "say \"hi\" now"}},
        {L"cmd a\\\\\\b c:\\dir\\", {"cmd", "a\\\\\\b", "c:\\dir\\"}},
        {L"\"my cmd\" x", {"my cmd", "x"}},
        {L"\"my cmd\\\" x", {"my cmd\\", "x"}},        // in the name a backslash is kept and the quote still closes
        {L"na\"me x\"y z", {"name xy", "z"}},
        {L"cmd \"open to the end", {"cmd", "open to the end"}},
        {L"cmd \"\"", {"cmd", ""}},
    };
    for (const Case& c : cases) EXPECT_EQ(c.argv, parse(c.line)) << narrow(c.line);
}

TEST(SimParseCommand, OneBlockOfPointersThenTexts) {
    _SIMCONSOLECOMMAND command{};
    command.console = reinterpret_cast<ICommandConsole*>(0x1234);
    command.reserved = 99;
    void* block = nullptr;
    ASSERT_EQ(S_OK, SimParseCommand(L"ab \"c d\" e", &command, &block));
    ASSERT_EQ(3u, command.argc);
    EXPECT_EQ(block, static_cast<void*>(command.argv));
    BYTE* texts = static_cast<BYTE*>(block) + 4 * (command.argc + 1);
    EXPECT_EQ(texts, reinterpret_cast<BYTE*>(command.argv[0]));
    EXPECT_EQ(command.argv[0] + 3, command.argv[1]);
    EXPECT_EQ(command.argv[1] + 4, command.argv[2]);
    // Left alone: the console and the last field.
    EXPECT_EQ(reinterpret_cast<ICommandConsole*>(0x1234), command.console);
    EXPECT_EQ(99u, command.reserved);
    delete[] static_cast<BYTE*>(block);
}

TEST(SimParseCommand, RefusesMissingArguments) {
    _SIMCONSOLECOMMAND command{};
    void* block = &command;
    EXPECT_EQ(E_POINTER, SimParseCommand(L"x", nullptr, &block));
    EXPECT_EQ(E_POINTER, SimParseCommand(L"x", &command, nullptr));
    command.argc = 5;
    EXPECT_EQ(E_INVALIDARG, SimParseCommand(nullptr, &command, &block));
    EXPECT_EQ(nullptr, block);
    EXPECT_EQ(0u, command.argc);
}

}  // namespace
}  // namespace console_test
