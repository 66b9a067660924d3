// The console object: printing, output and history caps, listeners, history
// navigation, clearing, and its interfaces.
#include <gtest/gtest.h>

#include <algorithm>

#include "shell/console/test_support/console_fixture.hxx"
#include "standins/utility/control.h"

namespace console_test {
namespace {

using Lines = std::vector<std::string>;

TEST_F(ConsoleTest, BothConsoleIdentifiersGiveTheOneObject) {
    void* first = nullptr;
    void* second = nullptr;
    void* unknown = nullptr;
    ASSERT_EQ(S_OK, SimGetCommandConsole(&IID_ICommandConsoleExecute, &first));
    ASSERT_EQ(S_OK, SimGetCommandConsole(&IID_IUnknown, &unknown));
    EXPECT_EQ(first, console);
    EXPECT_EQ(unknown, console);
    static_cast<ICommandConsole*>(first)->Release();
    static_cast<ICommandConsole*>(unknown)->Release();

    second = &second;
    EXPECT_EQ(E_NOINTERFACE, SimGetCommandConsole(&IID_ICommandConsoleObject, &second));
    EXPECT_EQ(nullptr, second);
    EXPECT_EQ(E_POINTER, SimGetCommandConsole(&IID_ICommandConsole, nullptr));
    EXPECT_EQ(E_POINTER, console->QueryInterface(IID_ICommandConsole, nullptr));
}

TEST_F(ConsoleTest, PrintsAddLinesAndTellTheListeners) {
    EXPECT_EQ(S_OK, console->Print(1, "ansi"));
    EXPECT_EQ(S_OK, console->PrintW(3, L"wide"));
    EXPECT_EQ(S_OK, console->PrintA(42, "kept type"));
    const char* ansi[] = {"a", "b"};
    const WCHAR* wide[] = {L"c", L"d"};
    EXPECT_EQ(S_OK, console->PrintLines(1, ansi, 2));
    EXPECT_EQ(S_OK, console->PrintLinesW(1, wide, 2));
    EXPECT_EQ(S_OK, console->PrintLinesA(1, ansi, 1));
    EXPECT_EQ((Lines{"1:ansi", "3:wide", "42:kept type", "1:a", "1:b", "1:c", "1:d", "1:a"}), output());
    EXPECT_EQ("added 0 1 ansi", listener.events.front());
    EXPECT_EQ("added 7 1 a", listener.events.back());
    EXPECT_EQ(8u, listener.events.size());

    EXPECT_EQ(E_INVALIDARG, console->PrintLines(1, nullptr, 2));
    EXPECT_EQ(E_INVALIDARG, console->PrintLinesW(1, wide, 0));
    EXPECT_EQ(E_INVALIDARG, console->PrintLinesA(1, ansi, 0));
    EXPECT_EQ(8, console->GetOutputCount());
}

TEST_F(ConsoleTest, FailedCopiesAddNothingAndAreReported) {
    standin_utility_alloc_failure_push(E_ACCESSDENIED);
    EXPECT_EQ(E_ACCESSDENIED, console->Print(1, "lost"));
    standin_utility_alloc_failure_push(E_ACCESSDENIED);
    EXPECT_EQ(E_ACCESSDENIED, console->PrintW(1, L"lost"));
    EXPECT_EQ(0, console->GetOutputCount());

    // A text that cannot be copied is skipped; the others are printed, and the result says not all were.
    const char* ansi[] = {"one", "two", "three"};
    standin_utility_alloc_failure_push(E_ACCESSDENIED);
    EXPECT_EQ(E_OUTOFMEMORY, console->PrintLines(1, ansi, 3));
    standin_utility_alloc_failure_push(E_ACCESSDENIED);
    EXPECT_EQ(E_OUTOFMEMORY, console->PrintLinesA(1, ansi, 2));
    EXPECT_EQ((Lines{"1:two", "1:three", "1:two"}), output());
}

TEST_F(ConsoleTest, OutputKeepsTenThousandLines) {
    for (int i = 0; i <= CONSOLE_MAX_LINES; ++i) console->PrintA(1, std::to_string(i).c_str());
    EXPECT_EQ(CONSOLE_MAX_LINES, console->GetOutputCount());
    const WCHAR* first = nullptr;
    int type = 0;
    ASSERT_EQ(S_OK, console->GetOutputLine(0, &first, &type));
    EXPECT_EQ("1", narrow(first));
    ASSERT_GE(listener.events.size(), 2u);
    EXPECT_EQ("removed 0 1 0", listener.events[listener.events.size() - 2]);
    EXPECT_EQ("added 9999 1 10000", listener.events.back());
}

TEST_F(ConsoleTest, HistoryKeepsTenThousandEntries) {
    ASSERT_EQ(S_OK, RegisterCommandConsoleObject(L"x", FakeCommand::factory));
    for (int i = 0; i <= CONSOLE_MAX_LINES; ++i) ExecuteConsoleCommand((L"x " + std::to_wstring(i)).c_str());
    EXPECT_EQ(CONSOLE_MAX_LINES, console->GetHistoryCount());
    const WCHAR* first = nullptr;
    ASSERT_EQ(S_OK, console->GetHistoryEntry(0, &first));
    EXPECT_EQ("x 1", narrow(first));
    auto removed = std::find(listener.events.begin(), listener.events.end(), "history-removed 0 x 0");
    ASSERT_NE(listener.events.end(), removed);
    EXPECT_NE(listener.events.end(), std::find(removed, listener.events.end(), "history 9999 x 10000"));
}

TEST_F(ConsoleTest, LineAndEntryQueriesCheckTheirArguments) {
    console->PrintW(1, L"only");
    const WCHAR* text = L"stale";
    int type = 5;
    EXPECT_EQ(E_POINTER, console->GetOutputLine(0, nullptr, &type));
    EXPECT_EQ(E_POINTER, console->GetOutputLine(0, &text, nullptr));
    EXPECT_EQ(E_INVALIDARG, console->GetOutputLine(1, &text, &type));
    EXPECT_EQ(nullptr, text);
    EXPECT_EQ(0, type);
    EXPECT_EQ(E_INVALIDARG, console->GetOutputLine(-1, &text, &type));
    text = L"stale";
    EXPECT_EQ(E_POINTER, console->GetHistoryEntry(0, nullptr));
    EXPECT_EQ(E_INVALIDARG, console->GetHistoryEntry(0, &text));
    EXPECT_EQ(nullptr, text);
}

TEST_F(ConsoleTest, ListenersAreKeptOnceInOrderAndRemoved) {
    RecordingListener second;
    EXPECT_EQ(S_OK, console->AddListener(&second));
    EXPECT_EQ(S_OK, console->AddListener(&listener));  // already there: no second entry
    console->PrintW(1, L"both");
    EXPECT_EQ((Lines{"added 0 1 both"}), listener.events);
    EXPECT_EQ((Lines{"added 0 1 both"}), second.events);
    EXPECT_EQ(S_OK, console->RemoveListener(&second));
    EXPECT_EQ(S_FALSE, console->RemoveListener(&second));
    console->PrintW(1, L"one");
    EXPECT_EQ(1u, second.events.size());
    EXPECT_EQ(2u, listener.events.size());
}

TEST_F(ConsoleTest, NavigationStepsThroughTheHistory) {
    ASSERT_EQ(S_OK, RegisterCommandConsoleObject(L"x", FakeCommand::factory));
    for (const WCHAR* line : {L"x A", L"x B", L"x C"}) ExecuteConsoleCommand(line);
    listener.events.clear();

    EXPECT_EQ(2, console->NavigateHistory(-1));  // the first step back shows the newest
    EXPECT_EQ(1, console->NavigateHistory(-1));
    EXPECT_EQ(2, console->NavigateHistory(1));
    EXPECT_EQ(3, console->NavigateHistory(1));   // past the end
    EXPECT_EQ(2, console->NavigateHistory(-1));  // two back, two forward: the step sum is -1, so back is C
    EXPECT_EQ(1, console->NavigateHistory(-1));
    EXPECT_EQ(0, console->NavigateHistory(-1));
    EXPECT_EQ(-1, console->NavigateHistory(-1));  // before the oldest
    EXPECT_EQ(0, console->NavigateHistory(1));
    EXPECT_EQ((Lines{"navigation 0 2 x C", "navigation 1 2 (null)", "navigation 1 1 (null)", "navigation 1 2 (null)",
                     "navigation 1 3 (null)", "navigation 1 2 (null)", "navigation 1 1 (null)",
                     "navigation 1 0 (null)", "navigation 1 -1 (null)", "navigation 1 0 (null)"}),
              listener.events);

    // A recalled line is run but not recorded; navigation goes on until reset.
    listener.events.clear();
    ExecuteConsoleCommand(L"x A");
    EXPECT_EQ(3, console->GetHistoryCount());
    EXPECT_EQ(4u, FakeCommand::executed.size());
    console->ResetHistoryNavigation();
    EXPECT_EQ("navigation 2 0 (null)", listener.events.back());
    EXPECT_EQ(0, console->NavigateHistory(-1));  // a new navigation starts under the cursor
    EXPECT_EQ("navigation 0 0 x A", listener.events[listener.events.size() - 2]);

    console->ResetHistoryNavigation();
    ExecuteConsoleCommand(L"x D");
    EXPECT_EQ((Lines{"x A", "x B", "x C", "x D"}), history());
    EXPECT_EQ(3, console->NavigateHistory(-1));
}

TEST_F(ConsoleTest, NavigationOnAnEmptyHistory) {
    EXPECT_EQ(-1, console->NavigateHistory(-1));
    EXPECT_EQ(0, console->NavigateHistory(1));
    EXPECT_EQ((Lines{"navigation 0 -1 (null)", "navigation 1 -1 (null)", "navigation 1 0 (null)"}), listener.events);
}

TEST_F(ConsoleTest, ClearTakesOutputHistoryOrBoth) {
    ASSERT_EQ(S_OK, RegisterCommandConsoleObject(L"x", FakeCommand::factory));
    ExecuteConsoleCommand(L"x 1");
    console->NavigateHistory(-1);
    listener.events.clear();
    EXPECT_EQ(S_OK, console->Clear(CONSOLE_CLEAR_HISTORY));
    EXPECT_EQ((Lines{"navigation 2 0 (null)", "history-cleared"}), listener.events);
    EXPECT_EQ(0, console->GetHistoryCount());
    EXPECT_EQ(2, console->GetOutputCount());
    // The cursor is -1 again and navigation idle: the next step announces a new navigation.
    listener.events.clear();
    EXPECT_EQ(-1, console->NavigateHistory(-1));
    EXPECT_EQ("navigation 0 -1 (null)", listener.events.front());

    ExecuteConsoleCommand(L"x 2");  // run while navigating: not recorded
    listener.events.clear();
    EXPECT_EQ(S_OK, console->Clear(CONSOLE_CLEAR_OUTPUT | CONSOLE_CLEAR_HISTORY));
    EXPECT_EQ((Lines{"cleared", "navigation 2 -1 (null)", "history-cleared"}), listener.events);
    EXPECT_EQ(0, console->GetOutputCount());
}

TEST_F(ConsoleTest, LastReleaseClearsWithNotifications) {
    console->PrintW(1, L"line");
    shell::shutdown_console();  // the library lets go; the test's reference remains
    listener.events.clear();
    console->Release();
    EXPECT_EQ((Lines{"cleared", "navigation 2 -1 (null)", "history-cleared"}), listener.events);
    console = nullptr;

    // A new console is made on the next use.
    ICommandConsole* fresh = nullptr;
    ASSERT_EQ(S_OK, SimGetCommandConsole(&IID_ICommandConsole, reinterpret_cast<void**>(&fresh)));
    EXPECT_EQ(0, fresh->GetOutputCount());
    fresh->Release();
}

TEST_F(ConsoleTest, PrintfFormatsAnyLength) {
    EXPECT_EQ(0, shell::console_printf(nullptr, 1, "x"));
    EXPECT_EQ(0, shell::console_printf(console, 1, ""));
    EXPECT_EQ(0, shell::console_printf(console, 1, nullptr));
    EXPECT_EQ(0, console->GetOutputCount());
    EXPECT_EQ(6, shell::console_printf(console, 3, "%s-%d", "abc", 42));
    std::string long_text(5000, 'q');
    EXPECT_EQ(5001, shell::console_printf(console, 1, "%s!", long_text.c_str()));
    EXPECT_EQ((Lines{"3:abc-42", "1:" + long_text + "!"}), output());
}

TEST(ConsoleText, AnsiFormOfWideText) {
    EXPECT_EQ("run me", shell::wide_to_ansi_string(L"run me"));
    EXPECT_EQ(9999u, shell::wide_to_ansi_string(std::wstring(9999, L'a').c_str()).size());
    EXPECT_EQ("", shell::wide_to_ansi_string(std::wstring(10000, L'a').c_str()));
    EXPECT_EQ("", shell::wide_to_ansi_string(nullptr));
}

}  // namespace
}  // namespace console_test
