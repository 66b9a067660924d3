// The built-in command object: the dot commands .cls, .run, .script, .help,
// .quit and .break, and their help text.
#include <new>
#include <string>

#include "appframe/application.h"
#include "modules/panels.h"
#include "shell/console/console.hxx"

namespace shell {
namespace {

const WCHAR* const kHelpLines[] = {
    L".cls  [-c|-a]   - clear output and/or command buffer.  By default",
    L"                  (no arguments), only the output buffer is cleared.",
    L"                  -c clears only the command buffer.",
    L"                  -a clears both output and command buffer.",
    L".help commands  - displays a list of available commands.",
    L".help [command] - displays help for the specified command,",
    L"                  or if command is left blank, this message",
    L".quit           - exits the process.",
    L".run  [filepath]- Runs batch of commands from given file.",
    L".script [script text]- Runs a short lua or RPN script.",
};

bool same(const WCHAR* a, const WCHAR* b) { return lstrcmpiW(a, b) == 0; }

class BuiltinCommands final : public ICommandConsoleObject {
public:
    HRESULT APPFRAME_CALL QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_ICommandConsoleObject)) {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        *out = static_cast<ICommandConsoleObject*>(this);
        AddRef();
        return S_OK;
    }
    ULONG APPFRAME_CALL AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&references_)); }
    ULONG APPFRAME_CALL Release() override {
        LONG left = InterlockedDecrement(&references_);
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }

    HRESULT APPFRAME_CALL PrintHelp(ICommandConsole* console) override {
        if (!console) return E_INVALIDARG;
        return console->PrintLinesW(CONSOLE_LINE_OUTPUT, kHelpLines, sizeof(kHelpLines) / sizeof(kHelpLines[0]));
    }

    HRESULT APPFRAME_CALL Execute(_SIMCONSOLECOMMAND* command) override {
        if (!command || !command->console || !command->argv || command->argc == 0) return E_INVALIDARG;
        ICommandConsole* console = command->console;
        const WCHAR* name = command->argv[0];
        WCHAR** args = command->argv + 1;
        const DWORD extra = command->argc - 1;
        if (same(name, L".cls")) return clear(console, args, extra);
        if (same(name, L".run")) {
            if (extra != 1) return invalid_count(console);
            return ExecuteCommandBatch(wide_to_ansi_string(args[0]).c_str());
        }
        if (same(name, L".script")) return extra == 1 ? script(console, args[0]) : invalid_count(console);
        if (same(name, L".help")) return help(console, args, extra);
        if (same(name, L".quit")) {
            application_exit(1);
            return SIM_E_CONSOLE_HANDLED;
        }
        if (same(name, L".break")) {
            if (IsDebuggerPresent()) DebugBreak();  // without a debugger it does nothing
            return SIM_E_CONSOLE_HANDLED;
        }
        return unsupported(console, name);
    }

private:
    HRESULT clear(ICommandConsole* console, WCHAR** args, DWORD count) {
        if (count == 0) return console->Clear(CONSOLE_CLEAR_OUTPUT);
        DWORD flags = 0;
        for (DWORD i = 0; i < count; ++i) {
            if (same(args[i], L"-c") || same(args[i], L"/c")) {
                flags |= CONSOLE_CLEAR_HISTORY;
            } else if (same(args[i], L"-a") || same(args[i], L"/a")) {
                flags |= CONSOLE_CLEAR_OUTPUT | CONSOLE_CLEAR_HISTORY;
            } else {
                PrintHelp(console);
                return SIM_E_CONSOLE_HANDLED;
            }
        }
        console->Clear(flags);
        return S_OK;
    }

    HRESULT script(ICommandConsole* console, const WCHAR* text) {
        const std::string code = wide_to_ansi_string(text);
        const char* result = nullptr;
        if (execute_calculator_code(code.c_str(), nullptr, nullptr, &result)) {
            console_printf(console, CONSOLE_LINE_OUTPUT, "Script returned: %s", result ? result : "");
            return SIM_E_CONSOLE_HANDLED;
        }
        console_printf(console, CONSOLE_LINE_ERROR, "Invalid script: %s", code.c_str());
        return E_FAIL;
    }

    HRESULT help(ICommandConsole* console, WCHAR** args, DWORD count) {
        if (count == 0) return PrintHelp(console);
        if (count > 1) return invalid_count(console);
        ICommandConsoleObject* object = nullptr;
        HRESULT status = GetCommandConsoleObject(args[0], &IID_ICommandConsoleObject, reinterpret_cast<void**>(&object));
        if (SUCCEEDED(status) && object) {
            HRESULT result = object->PrintHelp(console);
            object->Release();
            return result;
        }
        if (!same(args[0], L"commands")) return unsupported(console, args[0]);
        list_commands(console);
        return status;
    }

    void list_commands(ICommandConsole* console) {
        if (GetCommandConsoleObjectCount() == 0) {
            console->PrintW(CONSOLE_LINE_OUTPUT, L"No additional commands are available.");
            return;
        }
        console->PrintW(CONSOLE_LINE_OUTPUT, L"The following console commands are available:");
        WCHAR name[260];
        _SIMCOMMANDCONSOLEOBJECTINFO info{name, 260};
        for (DWORD i = 0; GetCommandConsoleObjectInfo(i, &info) == S_OK; ++i)
            console->PrintW(CONSOLE_LINE_OUTPUT, console_message(L"   %s", name).c_str());
        console->PrintW(CONSOLE_LINE_OUTPUT, L"Type .help commandname for more information.");
    }

    HRESULT unsupported(ICommandConsole* console, const WCHAR* what) {
        console->PrintW(CONSOLE_LINE_ERROR, console_message(L"'%s' is an unsupported command or argument.", what).c_str());
        PrintHelp(console);
        return SIM_E_CONSOLE_HANDLED;
    }

    HRESULT invalid_count(ICommandConsole* console) {
        HRESULT result = console->PrintW(CONSOLE_LINE_ERROR, L"Invalid number of arguments.");
        PrintHelp(console);
        return result;
    }

    LONG references_ = 1;
};

BuiltinCommands* g_builtin = nullptr;  // the library's reference, from start-up to shut-down

}  // namespace

ICommandConsoleObject* builtin_console_object() { return g_builtin; }

void create_builtin_console_commands() {
    if (!g_builtin) g_builtin = new (std::nothrow) BuiltinCommands;
}

void release_builtin_console_commands() {
    if (BuiltinCommands* builtin = g_builtin) {
        g_builtin = nullptr;
        builtin->Release();
    }
}

}  // namespace shell
