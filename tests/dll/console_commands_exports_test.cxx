// The console's own commands (.help, .cls, .run, .script, .break, .quit) run by a
// started application, and the console object's printing and history as a
// module's presenter meets them, all through the built library's exports.
#include <string>
#include <vector>

#include "appframe/console.h"
#include "test_support/library.hxx"

namespace {

using ConsoleCommands = LibraryExports;

// What the console tells its presenter, in order.
struct Recorder final : ICommandConsoleListener {
    HRESULT APPFRAME_CALL OnOutputLineAdded(ICommandConsole*, int, int, const WCHAR*) override {
        ++added;
        return S_OK;
    }
    HRESULT APPFRAME_CALL OnOutputLineRemoved(ICommandConsole*, int index, int, const WCHAR* text) override {
        removed.push_back(std::to_wstring(index) + L":" + text);
        return S_OK;
    }
    HRESULT APPFRAME_CALL OnOutputCleared(ICommandConsole*) override { return S_OK; }
    HRESULT APPFRAME_CALL OnHistoryEntryAdded(ICommandConsole*, int, const WCHAR*) override { return S_OK; }
    HRESULT APPFRAME_CALL OnHistoryNavigation(ICommandConsole*, int kind, int index, const WCHAR*) override {
        navigation.push_back({kind, index});
        return S_OK;
    }
    HRESULT APPFRAME_CALL OnHistoryEntryRemoved(ICommandConsole*, int index, const WCHAR* text) override {
        history_removed.push_back(std::to_wstring(index) + L":" + text);
        return S_OK;
    }
    HRESULT APPFRAME_CALL OnHistoryCleared(ICommandConsole*) override { return S_OK; }
    int added = 0;
    std::vector<std::wstring> removed, history_removed;
    std::vector<std::pair<int, int>> navigation;
};

std::vector<std::wstring> lines_from(ICommandConsole* console, int first) {
    std::vector<std::wstring> lines;
    for (int i = first; i < console->GetOutputCount(); ++i) {
        const WCHAR* text = nullptr;
        int type = 0;
        if (console->GetOutputLine(i, &text, &type) == S_OK) lines.push_back(std::to_wstring(type) + L" " + text);
    }
    return lines;
}

bool has_line(const std::vector<std::wstring>& lines, const std::wstring& line) {
    for (const std::wstring& l : lines)
        if (l == line) return true;
    return false;
}

TEST_F(ConsoleCommands, PrintingInEveryFormAndTheOldestLineGivingWay) {
    auto get_console = proc<decltype(&SimGetCommandConsole)>("SimGetCommandConsole");
    ASSERT_NE(nullptr, get_console);
    ICommandConsole* console = nullptr;
    ASSERT_EQ(S_OK, get_console(&IID_ICommandConsole, reinterpret_cast<void**>(&console)));
    ASSERT_EQ(S_OK, console->Clear(CONSOLE_CLEAR_OUTPUT | CONSOLE_CLEAR_HISTORY));
    Recorder recorder;
    ASSERT_EQ(S_OK, console->AddListener(&recorder));

    const char* ansi[] = {"a\xE9", "b"};
    const WCHAR* wide[] = {L"w\u00E9", L"x"};
    EXPECT_EQ(S_OK, console->Print(CONSOLE_LINE_OUTPUT, "print"));
    EXPECT_EQ(S_OK, console->PrintA(CONSOLE_LINE_ERROR, "printA"));
    EXPECT_EQ(S_OK, console->PrintLines(CONSOLE_LINE_OUTPUT, ansi, 2));
    EXPECT_EQ(S_OK, console->PrintLinesA(CONSOLE_LINE_OUTPUT, ansi, 1));
    EXPECT_EQ(S_OK, console->PrintLinesW(CONSOLE_LINE_OUTPUT, wide, 2));
    EXPECT_EQ(E_INVALIDARG, console->PrintLines(CONSOLE_LINE_OUTPUT, nullptr, 2));
    EXPECT_EQ(E_INVALIDARG, console->PrintLinesW(CONSOLE_LINE_OUTPUT, wide, 0));
    EXPECT_EQ(E_INVALIDARG, console->PrintLinesA(CONSOLE_LINE_OUTPUT, nullptr, 1));
    const std::vector<std::wstring> expected{L"1 print", L"3 printA", L"1 a\u00E9", L"1 b", L"1 a\u00E9", L"1 w\u00E9",
                                             L"1 x"};
    EXPECT_EQ(expected, lines_from(console, 0));
    EXPECT_EQ(7, recorder.added);

    // Past the most lines the console keeps, the oldest goes first and the presenter hears of it.
    std::vector<std::string> texts(CONSOLE_MAX_LINES);
    std::vector<const char*> pointers;
    for (int i = 0; i < CONSOLE_MAX_LINES; ++i) pointers.push_back((texts[i] = "line " + std::to_string(i)).c_str());
    EXPECT_EQ(S_OK, console->PrintLines(CONSOLE_LINE_OUTPUT, pointers.data(), CONSOLE_MAX_LINES));
    EXPECT_EQ(CONSOLE_MAX_LINES, console->GetOutputCount());
    ASSERT_EQ(7u, recorder.removed.size());
    EXPECT_EQ(L"0:print", recorder.removed[0]);
    EXPECT_EQ(L"0:x", recorder.removed[6]);
    EXPECT_EQ(L"1 line 0", lines_from(console, 0)[0]);
    EXPECT_EQ(S_OK, console->RemoveListener(&recorder));
    EXPECT_EQ(S_OK, console->Clear(CONSOLE_CLEAR_OUTPUT));
    console->Release();
}

TEST_F(ConsoleCommands, HistoryIsWalkedBothWaysAndKeptToItsBound) {
    auto get_console = proc<decltype(&SimGetCommandConsole)>("SimGetCommandConsole");
    auto execute = proc<decltype(&ExecuteConsoleCommand)>("ExecuteConsoleCommand");
    ASSERT_TRUE(get_console && execute);
    ICommandConsole* console = nullptr;
    ASSERT_EQ(S_OK, get_console(&IID_ICommandConsole, reinterpret_cast<void**>(&console)));
    ASSERT_EQ(S_OK, console->Clear(CONSOLE_CLEAR_OUTPUT | CONSOLE_CLEAR_HISTORY));
    Recorder recorder;
    ASSERT_EQ(S_OK, console->AddListener(&recorder));
    for (const WCHAR* line : {L"first", L"second", L"third"}) execute(line);
    ASSERT_EQ(3, console->GetHistoryCount());
    const WCHAR* text = nullptr;
    EXPECT_EQ(S_OK, console->GetHistoryEntry(1, &text));
    EXPECT_STREQ(L"second", text);
    EXPECT_EQ(E_INVALIDARG, console->GetHistoryEntry(3, &text));
    EXPECT_EQ(nullptr, text);
    EXPECT_EQ(E_POINTER, console->GetHistoryEntry(0, nullptr));

    // Back from the newest to before the oldest, then forward past the newest.
    std::vector<int> cursor;
    for (int step : {-1, -1, -1, -1, 1, 1, 1, 1}) cursor.push_back(console->NavigateHistory(step));
    EXPECT_EQ((std::vector<int>{2, 1, 0, -1, 0, 1, 2, 3}), cursor);
    ASSERT_FALSE(recorder.navigation.empty());
    EXPECT_EQ(0, recorder.navigation[0].first) << "the walk's start is announced with the line it left";
    EXPECT_EQ(2, recorder.navigation[0].second);
    // A line recalled from the history is not recorded again.
    execute(L"third");
    EXPECT_EQ(3, console->GetHistoryCount());
    console->ResetHistoryNavigation();
    EXPECT_EQ(2, recorder.navigation.back().first);

    // Past the bound, the oldest entry goes.
    for (int i = 0; i < CONSOLE_MAX_LINES; ++i) execute(L"again");
    EXPECT_EQ(CONSOLE_MAX_LINES, console->GetHistoryCount());
    ASSERT_FALSE(recorder.history_removed.empty());
    EXPECT_EQ(L"0:first", recorder.history_removed[0]);
    EXPECT_EQ(S_OK, console->RemoveListener(&recorder));
    EXPECT_EQ(S_OK, console->Clear(CONSOLE_CLEAR_OUTPUT | CONSOLE_CLEAR_HISTORY));
    console->Release();
}

// A module's command object whose help the console's .help shows.
class Probe final : public ICommandConsoleObject {
public:
    HRESULT APPFRAME_CALL QueryInterface(REFIID, void** out) override {
        *out = this;
        return S_OK;
    }
    ULONG APPFRAME_CALL AddRef() override { return 2; }
    ULONG APPFRAME_CALL Release() override { return 1; }
    HRESULT APPFRAME_CALL Execute(_SIMCONSOLECOMMAND*) override { return S_OK; }
    HRESULT APPFRAME_CALL PrintHelp(ICommandConsole* console) override {
        return console->PrintW(CONSOLE_LINE_OUTPUT, L"probe: answers nothing");
    }
} g_probe;
HRESULT APPFRAME_CALL make_probe(const IID*, void** out) {
    *out = &g_probe;
    return S_OK;
}

TEST_F(ConsoleCommands, ChildRunsTheBuiltInCommands) {
    if (!test_support::is_child()) GTEST_SKIP() << "runs in a child process";
    IApplication* application = start_application(APPOPEN{});
    ASSERT_TRUE(application);
    auto get_console = proc<decltype(&SimGetCommandConsole)>("SimGetCommandConsole");
    auto execute = proc<decltype(&ExecuteConsoleCommand)>("ExecuteConsoleCommand");
    auto do_register = proc<decltype(&RegisterCommandConsoleObject)>("RegisterCommandConsoleObject");
    auto unregister = proc<decltype(&UnregisterCommandConsoleObject)>("UnregisterCommandConsoleObject");
    ASSERT_TRUE(get_console && execute && do_register && unregister);
    ICommandConsole* console = nullptr;
    ASSERT_EQ(S_OK, get_console(&IID_ICommandConsole, reinterpret_cast<void**>(&console)));
    const std::string dir = test_support::make_temp_dir("console_builtin");
    const std::wstring batch = L"\xFEFF.script \"6 7 *\"\r\n";
    ASSERT_TRUE(test_support::write_file(dir + "batch.txt",
                                         std::string(reinterpret_cast<const char*>(batch.data()), batch.size() * 2)));
    const std::wstring batch_path(dir.begin(), dir.end());
    ASSERT_EQ(S_OK, do_register(L"probe", make_probe));

    const std::wstring help = L"1 .help commands  - displays a list of available commands.";
    const std::wstring invalid = L"3 Invalid number of arguments.";  // type 3: an error line
    struct Line {
        const WCHAR* what;
        std::wstring line;
        HRESULT result;
        std::vector<std::wstring> shown;  // among the lines it printed
    };
    const Line lines[] = {
        {L"help", L".help", S_OK, {help}},
        {L"help of a module's command", L".HELP probe", S_OK, {L"1 probe: answers nothing"}},
        {L"list of commands", L".help commands", SIM_E_CONSOLE_OBJECT_NOT_FOUND,
         {L"1 The following console commands are available:", L"1    probe",
          L"1 Type .help commandname for more information."}},
        {L"help of nothing known", L".help nothing", SIM_E_CONSOLE_HANDLED,
         {L"3 'nothing' is an unsupported command or argument.", help}},
        {L"help with too much", L".help a b", S_OK, {invalid}},
        {L"a script", L".script \"2 3 +\"", SIM_E_CONSOLE_HANDLED, {L"1 Script returned: 5"}},
        {L"a script that does not run", L".script \"+\"", E_FAIL, {L"3 Invalid script: +"}},
        {L"a script of two words", L".script 2 3", S_OK, {invalid}},
        {L"a batch", L".run \"" + batch_path + L"batch.txt\"", S_OK, {L"1 Script returned: 42"}},
        {L"a batch of no file", L".run", S_OK, {invalid}},
        {L"clear with a bad switch", L".cls -x", SIM_E_CONSOLE_HANDLED, {help}},
        {L"break without a debugger", L".break", SIM_E_CONSOLE_HANDLED, {}},
        {L"an unknown dot command", L".nothing", SIM_E_CONSOLE_HANDLED,
         {L"3 '.nothing' is an unsupported command or argument."}},
    };
    for (const Line& l : lines) {
        const int before = console->GetOutputCount();
        EXPECT_EQ(l.result, execute(l.line.c_str())) << l.what;
        const std::vector<std::wstring> printed = lines_from(console, before);
        for (const std::wstring& s : l.shown) EXPECT_TRUE(has_line(printed, s)) << l.what << ": " << s;
    }
    EXPECT_EQ(S_OK, unregister(L"probe"));

    // The clears: output only by default, the history alone with -c, both with -a.
    struct Clear {
        const WCHAR* line;
        bool output_left, history_left;
    };
    for (const Clear& c : {Clear{L".cls", false, true}, Clear{L".cls /c", true, false}, Clear{L".cls -a", false, false}}) {
        execute(L"something");
        EXPECT_EQ(S_OK, execute(c.line)) << c.line;
        EXPECT_EQ(c.output_left, console->GetOutputCount() > 0) << c.line;
        EXPECT_EQ(c.history_left, console->GetHistoryCount() > 0) << c.line;
    }

    // .quit ends the run as the exit request does.
    EXPECT_EQ(SIM_E_CONSOLE_HANDLED, execute(L".quit"));
    EXPECT_EQ(0u, application->Run());
    console->Release();
    EXPECT_EQ(0u, application->Shutdown());
}

TEST_F(ConsoleCommands, BuiltInCommandsOfAStartedApplication) {
    const std::string folder = test_support::make_temp_dir("console_app");
    EXPECT_EQ(0u, test_support::run_self("--gtest_filter=ConsoleCommands.ChildRunsTheBuiltInCommands --child -CFGDIR:" +
                                         folder));
}

}  // namespace
