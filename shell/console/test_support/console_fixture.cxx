#include "shell/console/test_support/console_fixture.hxx"

#include "standins/utility/control.h"

namespace console_test {

std::string narrow(const WCHAR* text) {
    if (!text) return "(null)";
    std::string result;
    for (; *text; ++text) result += *text < 128 ? static_cast<char>(*text) : '?';
    return result;
}

HRESULT RecordingListener::OnOutputLineAdded(ICommandConsole*, int index, int type, const WCHAR* text) {
    events.push_back("added " + std::to_string(index) + " " + std::to_string(type) + " " + narrow(text));
    return S_OK;
}
HRESULT RecordingListener::OnOutputLineRemoved(ICommandConsole*, int index, int type, const WCHAR* text) {
    events.push_back("removed " + std::to_string(index) + " " + std::to_string(type) + " " + narrow(text));
    return S_OK;
}
HRESULT RecordingListener::OnOutputCleared(ICommandConsole*) {
    events.push_back("cleared");
    return S_OK;
}
HRESULT RecordingListener::OnHistoryEntryAdded(ICommandConsole*, int index, const WCHAR* text) {
    events.push_back("history " + std::to_string(index) + " " + narrow(text));
    return S_OK;
}
HRESULT RecordingListener::OnHistoryNavigation(ICommandConsole*, int kind, int index, const WCHAR* text) {
    events.push_back("navigation " + std::to_string(kind) + " " + std::to_string(index) + " " + narrow(text));
    return S_OK;
}
HRESULT RecordingListener::OnHistoryEntryRemoved(ICommandConsole*, int index, const WCHAR* text) {
    events.push_back("history-removed " + std::to_string(index) + " " + narrow(text));
    return S_OK;
}
HRESULT RecordingListener::OnHistoryCleared(ICommandConsole*) {
    events.push_back("history-cleared");
    return S_OK;
}

void ConsoleTest::SetUp() {
    standin_utility_reset();
    FakeCommand::reset();
    shell::create_builtin_console_commands();
    ASSERT_EQ(S_OK, SimGetCommandConsole(&IID_ICommandConsole, reinterpret_cast<void**>(&console)));
    ASSERT_EQ(S_OK, console->AddListener(&listener));
}

void ConsoleTest::TearDown() {
    if (console) {
        console->RemoveListener(&listener);
        console->Release();
    }
    shell::shutdown_console();
    EXPECT_EQ(0, FakeCommand::live) << "every command object is released at shut-down";
}

std::vector<std::string> ConsoleTest::output() {
    std::vector<std::string> lines;
    for (int i = 0; i < console->GetOutputCount(); ++i) {
        const WCHAR* text = nullptr;
        int type = -1;
        EXPECT_EQ(S_OK, console->GetOutputLine(i, &text, &type));
        lines.push_back(std::to_string(type) + ":" + narrow(text));
    }
    return lines;
}

std::vector<std::string> ConsoleTest::history() {
    std::vector<std::string> entries;
    for (int i = 0; i < console->GetHistoryCount(); ++i) {
        const WCHAR* text = nullptr;
        EXPECT_EQ(S_OK, console->GetHistoryEntry(i, &text));
        entries.push_back(narrow(text));
    }
    return entries;
}

std::vector<std::string> ConsoleTest::help_lines() {
    return {
        "1:.cls  [-c|-a]   - clear output and/or command buffer.  By default",
        "1:                  (no arguments), only the output buffer is cleared.",
        "1:                  -c clears only the command buffer.",
        "1:                  -a clears both output and command buffer.",
        "1:.help commands  - displays a list of available commands.",
        "1:.help [command] - displays help for the specified command,",
        "1:                  or if command is left blank, this message",
        "1:.quit           - exits the process.",
        "1:.run  [filepath]- Runs batch of commands from given file.",
        "1:.script [script text]- Runs a short lua or RPN script.",
    };
}

void FakeCommand::reset() {
    created = 0;
    executed.clear();
    last_reserved = 0;
    factory_status = S_OK;
    factory_makes = true;
}

HRESULT FakeCommand::factory(const IID* iid, void** out) {
    if (!IsEqualIID(*iid, IID_ICommandConsoleObject)) return E_NOINTERFACE;
    if (factory_makes) *out = static_cast<ICommandConsoleObject*>(new FakeCommand);
    return factory_status;
}

HRESULT FakeCommand::QueryInterface(REFIID iid, void** out) {
    if (!IsEqualIID(iid, IID_ICommandConsoleObject) && !IsEqualIID(iid, IID_IUnknown)) {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    *out = static_cast<ICommandConsoleObject*>(this);
    AddRef();
    return S_OK;
}

ULONG FakeCommand::Release() {
    LONG left = --references;
    if (left == 0) {
        --live;
        delete this;
    }
    return static_cast<ULONG>(left);
}

HRESULT FakeCommand::Execute(_SIMCONSOLECOMMAND* command) {
    std::vector<std::string> argv;
    for (DWORD i = 0; i < command->argc; ++i) argv.push_back(narrow(command->argv[i]));
    EXPECT_EQ(nullptr, command->argv[command->argc]);
    executed.push_back(argv);
    last_reserved = command->reserved;
    command->console->PrintW(CONSOLE_LINE_OUTPUT, L"fake ran");
    return 7;
}

HRESULT FakeCommand::PrintHelp(ICommandConsole* console) { return console->PrintW(CONSOLE_LINE_OUTPUT, L"fake help"); }

}  // namespace console_test
