// The library's console and the road of one line: echo, history, parsing and
// dispatch to the built-in object or a registered command object. Fills the
// application's console points for start-up and shut-down.
#include <new>

#include "modules/utility.h"
#include "shell/application/application_seams.hxx"
#include "shell/console/console.hxx"

namespace shell {
namespace {

CommandConsole* g_console = nullptr;  // holds the library's reference

}  // namespace

CommandConsole* library_console() {
    if (!g_console) g_console = new (std::nothrow) CommandConsole;
    return g_console;
}

HRESULT console_execute_line(CommandConsole* console, const WCHAR* line) {
    if (!line || !*line) return E_INVALIDARG;
    WCHAR* echo = nullptr;
    HRESULT status = AllocAndCopyStringW(line, &echo);
    if (FAILED(status)) return status;
    if (!echo) return E_FAIL;
    if (!console->append_line(CONSOLE_LINE_ECHO, echo)) return E_OUTOFMEMORY;
    WCHAR* entry = nullptr;
    if (SUCCEEDED(AllocAndCopyStringW(line, &entry)) && entry) console->record_history(entry);
    return console_dispatch_command(line);
}

HRESULT console_dispatch_command(const WCHAR* line) {
    _SIMCONSOLECOMMAND command{};
    void* block = nullptr;
    HRESULT status = SimParseCommand(line, &command, &block);
    if (FAILED(status)) return status;

    ICommandConsoleObject* object = nullptr;
    ICommandConsoleObject* builtin = builtin_console_object();
    const WCHAR* name = command.argv[0];
    HRESULT found = name[0] == L'.' && builtin
                        ? builtin->QueryInterface(IID_ICommandConsoleObject, reinterpret_cast<void**>(&object))
                        : GetCommandConsoleObject(name, &IID_ICommandConsoleObject, reinterpret_cast<void**>(&object));
    HRESULT result = found;
    ICommandConsole* console = nullptr;
    if (SUCCEEDED(SimGetCommandConsole(&IID_ICommandConsole, reinterpret_cast<void**>(&console)))) {
        if (SUCCEEDED(found) && object) {
            console->AddRef();
            command.console = console;
            command.reserved = 8;
            result = object->Execute(&command);
            console->Release();
        } else if (found == SIM_E_CONSOLE_OBJECT_NOT_FOUND) {
            console->PrintW(CONSOLE_LINE_ERROR, console_message(L"'%s' is an unsupported command.", name).c_str());
        }
        console->Release();
    }
    if (object) object->Release();
    delete[] static_cast<BYTE*>(block);
    return result;
}

void shutdown_console() {
    if (CommandConsole* console = g_console) {
        g_console = nullptr;
        console->Release();
    }
    shutdown_console_registry();
    release_builtin_console_commands();
}

namespace {

const bool g_seams_filled = [] {
    ApplicationSeams& seams = application_seams();
    seams.create_builtin_console_commands = create_builtin_console_commands;
    seams.shutdown_console = shutdown_console;
    return true;
}();

}  // namespace
}  // namespace shell

APPFRAME_API HRESULT APPFRAME_CALL SimGetCommandConsole(const IID* iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    shell::CommandConsole* console = shell::library_console();
    if (!console) return E_OUTOFMEMORY;
    if (!iid) return E_INVALIDARG;
    return console->QueryInterface(*iid, out);
}

APPFRAME_API HRESULT APPFRAME_CALL ExecuteConsoleCommand(const WCHAR* line) {
    ICommandConsole* console = nullptr;
    HRESULT status = SimGetCommandConsole(&IID_ICommandConsoleExecute, reinterpret_cast<void**>(&console));
    if (FAILED(status)) return status;
    status = shell::console_execute_line(static_cast<shell::CommandConsole*>(console), line);
    console->Release();
    return status;
}
