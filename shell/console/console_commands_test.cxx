// Running lines: echo and history, dispatch to registered command objects, the
// registry's ownership of the objects, and the built-in dot commands.
#include <gtest/gtest.h>

#include "shell/application/application_seams.hxx"
#include "shell/application/application_state.hxx"
#include "shell/console/test_support/console_fixture.hxx"
#include "standins/utility/control.h"

namespace console_test {
namespace {

using Lines = std::vector<std::string>;

TEST_F(ConsoleTest, EmptyLineIsRefusedAndRecordsNothing) {
    EXPECT_EQ(E_INVALIDARG, ExecuteConsoleCommand(L""));
    EXPECT_EQ(E_INVALIDARG, ExecuteConsoleCommand(nullptr));
    EXPECT_EQ(0, console->GetOutputCount());
    EXPECT_EQ(0, console->GetHistoryCount());
    EXPECT_TRUE(listener.events.empty());
}

TEST_F(ConsoleTest, UnknownNamesAreEchoedRecordedAndReported) {
    EXPECT_EQ(SIM_E_CONSOLE_OBJECT_NOT_FOUND, ExecuteConsoleCommand(L"  "));
    EXPECT_EQ(SIM_E_CONSOLE_OBJECT_NOT_FOUND, ExecuteConsoleCommand(L"weather now"));
    EXPECT_EQ((Lines{"0:  ", "3:'' is an unsupported command.", "0:weather now",
                     "3:'weather' is an unsupported command."}),
              output());
    EXPECT_EQ((Lines{"  ", "weather now"}), history());
    EXPECT_EQ((Lines{"added 0 0   ", "history 0   ", "added 1 3 '' is an unsupported command.", "added 2 0 weather now",
                     "history 1 weather now", "added 3 3 'weather' is an unsupported command."}),
              listener.events);

    // The message holds 260 characters; a longer name is cut.
    std::wstring name(300, L'n');
    ExecuteConsoleCommand(name.c_str());
    const WCHAR* text = nullptr;
    int type = 0;
    ASSERT_EQ(S_OK, console->GetOutputLine(console->GetOutputCount() - 1, &text, &type));
    EXPECT_EQ("'" + std::string(258, 'n'), narrow(text));
}

TEST_F(ConsoleTest, EchoThatCannotBeCopiedStopsTheLine) {
    ASSERT_EQ(S_OK, RegisterCommandConsoleObject(L"x", FakeCommand::factory));
    standin_utility_alloc_failure_push(E_ACCESSDENIED);
    EXPECT_EQ(E_ACCESSDENIED, ExecuteConsoleCommand(L"x 1"));
    EXPECT_EQ(0, console->GetOutputCount());
    EXPECT_EQ(0, console->GetHistoryCount());
    EXPECT_TRUE(FakeCommand::executed.empty());

}

TEST_F(ConsoleTest, RegisteredObjectIsMadeOnFirstUseAndKept) {
    ASSERT_EQ(S_OK, RegisterCommandConsoleObject(L"Traffic", FakeCommand::factory));
    EXPECT_EQ(7, ExecuteConsoleCommand(L"traffic density 50"));
    EXPECT_EQ(7, ExecuteConsoleCommand(L"TRAFFIC \"two words\""));
    EXPECT_EQ(1, FakeCommand::created);
    EXPECT_EQ(1, FakeCommand::live);
    EXPECT_EQ((std::vector<Lines>{{"traffic", "density", "50"}, {"TRAFFIC", "two words"}}), FakeCommand::executed);
    EXPECT_EQ(8u, FakeCommand::last_reserved);
    EXPECT_EQ((Lines{"0:traffic density 50", "1:fake ran", "0:TRAFFIC \"two words\"", "1:fake ran"}), output());

    EXPECT_EQ(S_OK, UnregisterCommandConsoleObject(L"TRAFFIC"));
    EXPECT_EQ(0, FakeCommand::live);
    EXPECT_EQ(SIM_E_CONSOLE_OBJECT_NOT_FOUND, UnregisterCommandConsoleObject(L"traffic"));
    EXPECT_EQ(SIM_E_CONSOLE_OBJECT_NOT_FOUND, ExecuteConsoleCommand(L"traffic"));
}

TEST_F(ConsoleTest, ShutDownReleasesEveryObjectAndTheRegistry) {
    ASSERT_EQ(S_OK, RegisterCommandConsoleObject(L"a", FakeCommand::factory));
    ASSERT_EQ(S_OK, RegisterCommandConsoleObject(L"b", FakeCommand::factory));
    ExecuteConsoleCommand(L"a");
    ExecuteConsoleCommand(L"b");
    EXPECT_EQ(2, FakeCommand::live);
    shell::shutdown_console();
    EXPECT_EQ(0, FakeCommand::live);
    EXPECT_EQ(0u, GetCommandConsoleObjectCount());
    EXPECT_EQ(SIM_E_CONSOLE_OBJECT_NOT_FOUND, GetCommandConsoleObject(L"a", &IID_ICommandConsoleObject, nullptr));
    // The built-in object went too: a dot command is looked up in the registry like any other name.
    EXPECT_EQ(SIM_E_CONSOLE_OBJECT_NOT_FOUND, ExecuteConsoleCommand(L".cls"));
}

TEST_F(ConsoleTest, RegistryArgumentsAndCodes) {
    EXPECT_EQ(E_INVALIDARG, RegisterCommandConsoleObject(nullptr, FakeCommand::factory));
    EXPECT_EQ(E_INVALIDARG, RegisterCommandConsoleObject(L"", FakeCommand::factory));
    EXPECT_EQ(E_INVALIDARG, RegisterCommandConsoleObject(L"x", nullptr));
    EXPECT_EQ(SIM_E_CONSOLE_OBJECT_NOT_FOUND, UnregisterCommandConsoleObject(L"x"));  // no registry yet
    EXPECT_EQ(0u, GetCommandConsoleObjectCount());
    ASSERT_EQ(S_OK, RegisterCommandConsoleObject(L"weather", FakeCommand::factory));
    EXPECT_EQ(SIM_E_CONSOLE_OBJECT_EXISTS, RegisterCommandConsoleObject(L"Weather", FakeCommand::factory));
    EXPECT_EQ(SIM_E_CONSOLE_OBJECT_NOT_FOUND, UnregisterCommandConsoleObject(L""));
    EXPECT_EQ(SIM_E_CONSOLE_OBJECT_NOT_FOUND, UnregisterCommandConsoleObject(nullptr));

    // A null out only tests for the name.
    EXPECT_EQ(S_OK, GetCommandConsoleObject(L"WEATHER", &IID_ICommandConsoleObject, nullptr));
    EXPECT_EQ(0, FakeCommand::created);

    void* object = &object;
    EXPECT_EQ(SIM_E_CONSOLE_OBJECT_NOT_FOUND, GetCommandConsoleObject(L"none", &IID_ICommandConsoleObject, &object));
    EXPECT_EQ(nullptr, object);
    EXPECT_EQ(E_NOINTERFACE, GetCommandConsoleObject(L"weather", &IID_ICommandConsole, &object));
    EXPECT_EQ(1, FakeCommand::created);  // made, and kept although the interface was refused
    ASSERT_EQ(S_OK, GetCommandConsoleObject(L"weather", &IID_IUnknown, &object));
    static_cast<IUnknown*>(object)->Release();
    EXPECT_EQ(1, FakeCommand::created);
}

TEST_F(ConsoleTest, FactoryFailuresReachTheCaller) {
    ASSERT_EQ(S_OK, RegisterCommandConsoleObject(L"x", FakeCommand::factory));
    FakeCommand::factory_makes = false;
    FakeCommand::factory_status = E_ACCESSDENIED;
    void* object = nullptr;
    EXPECT_EQ(E_ACCESSDENIED, GetCommandConsoleObject(L"x", &IID_ICommandConsoleObject, &object));
    EXPECT_EQ(E_ACCESSDENIED, ExecuteConsoleCommand(L"x"));  // no message for other failures
    EXPECT_EQ((Lines{"0:x"}), output());
    FakeCommand::factory_status = S_FALSE;  // success that leaves no object
    EXPECT_EQ(SIM_E_CONSOLE_OBJECT_NOT_FOUND, GetCommandConsoleObject(L"x", &IID_ICommandConsoleObject, &object));
    FakeCommand::factory_makes = true;
    FakeCommand::factory_status = S_OK;
    EXPECT_EQ(7, ExecuteConsoleCommand(L"x"));
}

ICommandConsoleObject* g_decoy = nullptr;
HRESULT APPFRAME_CALL failing_factory(const IID*, void** out) {
    *out = g_decoy;  // fails, yet leaves a pointer behind
    return E_FAIL;
}

TEST_F(ConsoleTest, AFailingFactorysPointerIsNeverKept) {
    void* made = nullptr;
    ASSERT_EQ(S_OK, FakeCommand::factory(&IID_ICommandConsoleObject, &made));
    g_decoy = static_cast<ICommandConsoleObject*>(made);
    ASSERT_EQ(S_OK, RegisterCommandConsoleObject(L"x", failing_factory));
    EXPECT_EQ(E_FAIL, ExecuteConsoleCommand(L"x 1"));
    void* object = nullptr;
    EXPECT_EQ(E_FAIL, GetCommandConsoleObject(L"x", &IID_ICommandConsoleObject, &object));
    EXPECT_EQ(nullptr, object);
    EXPECT_EQ(E_FAIL, ExecuteConsoleCommand(L"x 2"));
    EXPECT_TRUE(FakeCommand::executed.empty());
    EXPECT_EQ(1, FakeCommand::live);  // only the test's own reference: the registry took none
    g_decoy->Release();
}

TEST_F(ConsoleTest, ObjectInfoInNameOrder) {
    for (const WCHAR* name : {L"zulu", L"Alpha", L"mike"}) RegisterCommandConsoleObject(name, FakeCommand::factory);
    EXPECT_EQ(3u, GetCommandConsoleObjectCount());
    WCHAR buffer[8];
    _SIMCOMMANDCONSOLEOBJECTINFO info{buffer, 8};
    Lines names;
    for (DWORD i = 0; GetCommandConsoleObjectInfo(i, &info) == S_OK; ++i) names.push_back(narrow(buffer));
    EXPECT_EQ((Lines{"Alpha", "mike", "zulu"}), names);
    EXPECT_EQ(S_FALSE, GetCommandConsoleObjectInfo(3, &info));
    info.capacity = 3;
    EXPECT_EQ(S_OK, GetCommandConsoleObjectInfo(0, &info));
    EXPECT_EQ("Al", narrow(buffer));
    info.capacity = 0;
    EXPECT_EQ(E_INVALIDARG, GetCommandConsoleObjectInfo(0, &info));
    info.name = nullptr;
    EXPECT_EQ(E_POINTER, GetCommandConsoleObjectInfo(0, &info));
    EXPECT_EQ(E_POINTER, GetCommandConsoleObjectInfo(0, nullptr));
}

struct ClsCase {
    const WCHAR* line;
    int output_left;   // of the two lines printed before, plus the echo when the output stays
    int history_left;  // of the two entries, plus this line's
    HRESULT result;
};

TEST_F(ConsoleTest, ClsClearsWhatItsArgumentsSay) {
    ASSERT_EQ(S_OK, RegisterCommandConsoleObject(L"x", FakeCommand::factory));
    const ClsCase cases[] = {
        {L".cls", 0, 3, S_OK},
        {L".CLS -C", 5, 0, S_OK},
        {L".cls /c", 5, 0, S_OK},
        {L".cls -a", 0, 0, S_OK},
        {L".cls /A", 0, 0, S_OK},
        {L".cls -c -a", 0, 0, S_OK},
        {L".cls -x", 15, 3, SIM_E_CONSOLE_HANDLED},  // the help text instead
        {L".cls -c -x", 15, 3, SIM_E_CONSOLE_HANDLED},
    };
    for (const ClsCase& c : cases) {
        console->Clear(CONSOLE_CLEAR_OUTPUT | CONSOLE_CLEAR_HISTORY);
        ExecuteConsoleCommand(L"x 1");
        ExecuteConsoleCommand(L"x 2");
        EXPECT_EQ(c.result, ExecuteConsoleCommand(c.line)) << narrow(c.line);
        EXPECT_EQ(c.output_left, console->GetOutputCount()) << narrow(c.line);
        EXPECT_EQ(c.history_left, console->GetHistoryCount()) << narrow(c.line);
    }
}

TEST_F(ConsoleTest, HelpTexts) {
    EXPECT_EQ(S_OK, ExecuteConsoleCommand(L".help"));
    Lines expected{"0:.help"};
    for (const std::string& line : help_lines()) expected.push_back(line);
    EXPECT_EQ(expected, output());

    console->Clear(CONSOLE_CLEAR_OUTPUT);
    EXPECT_EQ(S_OK, ExecuteConsoleCommand(L".help a b"));
    expected = {"0:.help a b", "3:Invalid number of arguments."};
    for (const std::string& line : help_lines()) expected.push_back(line);
    EXPECT_EQ(expected, output());

    console->Clear(CONSOLE_CLEAR_OUTPUT);
    EXPECT_EQ(SIM_E_CONSOLE_HANDLED, ExecuteConsoleCommand(L".help nothing"));
    expected = {"0:.help nothing", "3:'nothing' is an unsupported command or argument."};
    for (const std::string& line : help_lines()) expected.push_back(line);
    EXPECT_EQ(expected, output());

    console->Clear(CONSOLE_CLEAR_OUTPUT);
    EXPECT_EQ(SIM_E_CONSOLE_HANDLED, ExecuteConsoleCommand(L".frobnicate now"));
    expected = {"0:.frobnicate now", "3:'.frobnicate' is an unsupported command or argument."};
    for (const std::string& line : help_lines()) expected.push_back(line);
    EXPECT_EQ(expected, output());
}

TEST_F(ConsoleTest, HelpListsAndAsksCommandObjects) {
    EXPECT_EQ(SIM_E_CONSOLE_OBJECT_NOT_FOUND, ExecuteConsoleCommand(L".help commands"));
    EXPECT_EQ((Lines{"0:.help commands", "1:No additional commands are available."}), output());

    RegisterCommandConsoleObject(L"weather", FakeCommand::factory);
    RegisterCommandConsoleObject(L"ATC", FakeCommand::factory);
    console->Clear(CONSOLE_CLEAR_OUTPUT);
    EXPECT_EQ(SIM_E_CONSOLE_OBJECT_NOT_FOUND, ExecuteConsoleCommand(L".HELP Commands"));
    EXPECT_EQ((Lines{"0:.HELP Commands", "1:The following console commands are available:", "1:   ATC", "1:   weather",
                     "1:Type .help commandname for more information."}),
              output());

    console->Clear(CONSOLE_CLEAR_OUTPUT);
    EXPECT_EQ(S_OK, ExecuteConsoleCommand(L".help Weather"));
    EXPECT_EQ((Lines{"0:.help Weather", "1:fake help"}), output());
    EXPECT_EQ(1, FakeCommand::live);  // made for its help and kept by the registry
}

TEST_F(ConsoleTest, RunAndScriptTakeExactlyOneArgument) {
    for (const WCHAR* line : {L".run", L".run a b", L".script", L".script 1 2"}) {
        console->Clear(CONSOLE_CLEAR_OUTPUT);
        EXPECT_EQ(S_OK, ExecuteConsoleCommand(line)) << narrow(line);
        ASSERT_EQ(12, console->GetOutputCount()) << narrow(line);
        EXPECT_EQ("3:Invalid number of arguments.", output()[1]);
    }
    EXPECT_EQ(E_FAIL, ExecuteConsoleCommand(L".run no-such-batch.txt"));
}

TEST_F(ConsoleTest, ScriptPrintsItsResultOrTheFault) {
    EXPECT_EQ(SIM_E_CONSOLE_HANDLED, ExecuteConsoleCommand(L".script \"2 3 + 4 *\""));
    EXPECT_EQ(E_FAIL, ExecuteConsoleCommand(L".script \"2 +\""));
    EXPECT_EQ((Lines{"0:.script \"2 3 + 4 *\"", "1:Script returned: 20", "0:.script \"2 +\"", "3:Invalid script: 2 +"}),
              output());
}

TEST_F(ConsoleTest, QuitAsksTheApplicationToExit) {
    shell::ApplicationState& state = shell::app_state();
    const LONG exiting = state.exiting;
    EXPECT_EQ(SIM_E_CONSOLE_HANDLED, ExecuteConsoleCommand(L".quit now"));
    EXPECT_EQ(1, state.exiting);
    state.exiting = exiting;
    // Without a main window the close request lands in this thread's queue.
    MSG message{};
    ASSERT_TRUE(PeekMessageA(&message, nullptr, WM_COMMAND, WM_COMMAND, PM_REMOVE));
    EXPECT_EQ(1u, message.lParam);
    EXPECT_EQ(SIM_E_CONSOLE_HANDLED, ExecuteConsoleCommand(L".break"));  // no debugger: nothing happens
}

TEST_F(ConsoleTest, BuiltinObjectInterfaces) {
    ICommandConsoleObject* builtin = shell::builtin_console_object();
    ASSERT_NE(nullptr, builtin);
    void* out = &out;
    EXPECT_EQ(E_NOINTERFACE, builtin->QueryInterface(IID_ICommandConsole, &out));
    EXPECT_EQ(nullptr, out);
    EXPECT_EQ(E_POINTER, builtin->QueryInterface(IID_IUnknown, nullptr));
    _SIMCONSOLECOMMAND command{};
    EXPECT_EQ(E_INVALIDARG, builtin->Execute(&command));
}

TEST(ConsoleSeams, ApplicationReachesTheConsole) {
    EXPECT_EQ(&shell::create_builtin_console_commands, shell::application_seams().create_builtin_console_commands);
    EXPECT_EQ(&shell::shutdown_console, shell::application_seams().shutdown_console);
}

}  // namespace
}  // namespace console_test
