// The command console's exports, found undecorated in the built DLL, and one
// line run through them.
#include "appframe/console.h"
#include "test_support/library.hxx"

namespace {

TEST_F(LibraryExports, ConsoleFunctionsAreExported) {
    expect_exports({"ExecuteConsoleCommand", "ExecuteCommandBatch", "SimParseCommand", "SimGetCommandConsole",
                    "RegisterCommandConsoleObject", "UnregisterCommandConsoleObject", "GetCommandConsoleObject",
                    "GetCommandConsoleObjectCount", "GetCommandConsoleObjectInfo"});
}

TEST_F(LibraryExports, ConsoleRunsALineThroughTheExports) {
    auto get_console = proc<decltype(&SimGetCommandConsole)>("SimGetCommandConsole");
    auto execute = proc<decltype(&ExecuteConsoleCommand)>("ExecuteConsoleCommand");
    ASSERT_NE(nullptr, get_console);
    ASSERT_NE(nullptr, execute);
    ICommandConsole* console = nullptr;
    ASSERT_EQ(S_OK, get_console(&IID_ICommandConsole, reinterpret_cast<void**>(&console)));
    EXPECT_EQ(SIM_E_CONSOLE_OBJECT_NOT_FOUND, execute(L"unknown"));
    ASSERT_EQ(2, console->GetOutputCount());
    const WCHAR* text = nullptr;
    int type = 0;
    ASSERT_EQ(S_OK, console->GetOutputLine(1, &text, &type));
    EXPECT_STREQ(L"'unknown' is an unsupported command.", text);
    EXPECT_EQ(CONSOLE_LINE_ERROR, type);
    console->Release();
}

}  // namespace
