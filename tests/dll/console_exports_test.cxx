// The command console's exports, found undecorated in the built DLL, and one
// line run through them.
#include <algorithm>
#include <string>
#include <vector>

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


// A module's command object: registered by name, made by its factory on first use, given parsed lines.
class EchoObject final : public ICommandConsoleObject {
public:
    HRESULT APPFRAME_CALL QueryInterface(REFIID iid, void** out) override {
        if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_ICommandConsoleObject)) {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        *out = this;
        AddRef();
        return S_OK;
    }
    ULONG APPFRAME_CALL AddRef() override { return ++references; }
    ULONG APPFRAME_CALL Release() override { return --references; }
    HRESULT APPFRAME_CALL Execute(_SIMCONSOLECOMMAND* command) override {
        std::wstring line;
        for (DWORD i = 1; i < command->argc; ++i) line += (i > 1 ? L"," : L"") + std::wstring(command->argv[i]);
        lines.push_back(line);
        command->console->PrintW(CONSOLE_LINE_OUTPUT, (L"echo: " + line).c_str());
        return S_OK;
    }
    HRESULT APPFRAME_CALL PrintHelp(ICommandConsole* console) override {
        return console->PrintA(CONSOLE_LINE_OUTPUT, "echo: prints its arguments");
    }
    ULONG references = 1;
    std::vector<std::wstring> lines;
} g_echo;
int g_made = 0;
HRESULT APPFRAME_CALL make_echo(const IID* iid, void** out) {
    ++g_made;
    return g_echo.QueryInterface(*iid, out);
}

// Counts what the console tells its presenter.
struct Presenter final : ICommandConsoleListener {
    HRESULT APPFRAME_CALL OnOutputLineAdded(ICommandConsole*, int, int, const WCHAR* text) override {
        added.push_back(text);
        return S_OK;
    }
    HRESULT APPFRAME_CALL OnOutputLineRemoved(ICommandConsole*, int, int, const WCHAR*) override { return S_OK; }
    HRESULT APPFRAME_CALL OnOutputCleared(ICommandConsole*) override {
        ++cleared;
        return S_OK;
    }
    HRESULT APPFRAME_CALL OnHistoryEntryAdded(ICommandConsole*, int, const WCHAR* text) override {
        history.push_back(text);
        return S_OK;
    }
    HRESULT APPFRAME_CALL OnHistoryNavigation(ICommandConsole*, int, int, const WCHAR*) override { return S_OK; }
    HRESULT APPFRAME_CALL OnHistoryEntryRemoved(ICommandConsole*, int, const WCHAR*) override { return S_OK; }
    HRESULT APPFRAME_CALL OnHistoryCleared(ICommandConsole*) override { return S_OK; }
    std::vector<std::wstring> added, history;
    int cleared = 0;
};

TEST_F(LibraryExports, ACommandObjectOfAModuleRunsLinesAndBatchesThroughTheExports) {
    auto get_console = proc<decltype(&SimGetCommandConsole)>("SimGetCommandConsole");
    auto execute = proc<decltype(&ExecuteConsoleCommand)>("ExecuteConsoleCommand");
    auto batch = proc<decltype(&ExecuteCommandBatch)>("ExecuteCommandBatch");
    auto do_register = proc<decltype(&RegisterCommandConsoleObject)>("RegisterCommandConsoleObject");
    auto unregister = proc<decltype(&UnregisterCommandConsoleObject)>("UnregisterCommandConsoleObject");
    auto count = proc<decltype(&GetCommandConsoleObjectCount)>("GetCommandConsoleObjectCount");
    auto info = proc<decltype(&GetCommandConsoleObjectInfo)>("GetCommandConsoleObjectInfo");
    ASSERT_TRUE(get_console && execute && batch && do_register && unregister && count && info);
    ICommandConsole* console = nullptr;
    ASSERT_EQ(S_OK, get_console(&IID_ICommandConsole, reinterpret_cast<void**>(&console)));
    Presenter presenter;
    ASSERT_EQ(S_OK, console->AddListener(&presenter));

    const DWORD before = count();
    ASSERT_EQ(S_OK, do_register(L"echo", make_echo));
    EXPECT_EQ(SIM_E_CONSOLE_OBJECT_EXISTS, do_register(L"echo", make_echo));
    EXPECT_EQ(E_INVALIDARG, do_register(L"", make_echo));
    EXPECT_EQ(before + 1, count());
    bool listed = false;
    for (DWORD i = 0; i < count(); ++i) {
        WCHAR name[32] = L"";
        _SIMCOMMANDCONSOLEOBJECTINFO entry{name, 32};
        ASSERT_EQ(S_OK, info(i, &entry));
        listed |= std::wstring(name) == L"echo";
    }
    EXPECT_TRUE(listed);
    WCHAR name[4];
    _SIMCOMMANDCONSOLEOBJECTINFO past{name, 4};
    EXPECT_EQ(S_FALSE, info(count(), &past));

    EXPECT_EQ(0, g_made) << "made on first use";
    EXPECT_EQ(S_OK, execute(L"echo one \"two words\" three"));
    EXPECT_EQ(1, g_made);
    const std::string dir = test_support::make_temp_dir("console_dll");
    const std::wstring text = L"\xFEFF" L"echo from batch\r\necho second\r\n";
    ASSERT_TRUE(test_support::write_file(dir + "lines.txt",
                                         std::string(reinterpret_cast<const char*>(text.data()), text.size() * 2)));
    EXPECT_EQ(S_OK, batch((dir + "lines.txt").c_str()));
    EXPECT_EQ(E_FAIL, batch((dir + "missing.txt").c_str()));
    EXPECT_EQ(1, g_made) << "one object for every line";
    EXPECT_EQ((std::vector<std::wstring>{L"one,two words,three", L"from,batch", L"second"}), g_echo.lines);
    EXPECT_TRUE(std::find(presenter.added.begin(), presenter.added.end(), L"echo: from,batch") != presenter.added.end());
    EXPECT_FALSE(presenter.history.empty()) << "a typed line is kept in the history";

    // Lines and history are cleared; a line for an object that is gone is refused.
    EXPECT_EQ(S_OK, console->Clear(CONSOLE_CLEAR_OUTPUT | CONSOLE_CLEAR_HISTORY));
    EXPECT_EQ(1, presenter.cleared);
    EXPECT_EQ(0, console->GetOutputCount());
    EXPECT_EQ(0, console->GetHistoryCount());
    EXPECT_EQ(S_OK, unregister(L"echo"));
    EXPECT_EQ(SIM_E_CONSOLE_OBJECT_NOT_FOUND, unregister(L"echo"));
    EXPECT_EQ(SIM_E_CONSOLE_OBJECT_NOT_FOUND, execute(L"echo again"));
    EXPECT_EQ(3u, g_echo.lines.size());
    EXPECT_EQ(S_OK, console->RemoveListener(&presenter));
    console->Release();
}

}  // namespace
