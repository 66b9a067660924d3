// The console's pieces as they reach one another: the console object, the line
// runner and dispatcher, the registry's shut-down, the built-in command object
// and the text helpers.
#pragma once

#include <string>

#include "appframe/console.h"
#include "shell/console/crt_array.hxx"

namespace shell {

// One output line; the console owns it and its text.
struct CONSOLE_LINE {
    int type;
    WCHAR* text;
};

class CommandConsole final : public ICommandConsole {
public:
    HRESULT APPFRAME_CALL QueryInterface(REFIID iid, void** out) override;
    ULONG APPFRAME_CALL AddRef() override;
    ULONG APPFRAME_CALL Release() override;
    HRESULT APPFRAME_CALL AddListener(ICommandConsoleListener* listener) override;
    HRESULT APPFRAME_CALL RemoveListener(ICommandConsoleListener* listener) override;
    HRESULT APPFRAME_CALL Print(int type, const char* text) override;
    HRESULT APPFRAME_CALL PrintW(int type, const WCHAR* text) override;
    HRESULT APPFRAME_CALL PrintA(int type, const char* text) override;
    HRESULT APPFRAME_CALL PrintLines(int type, const char* const* texts, DWORD count) override;
    HRESULT APPFRAME_CALL PrintLinesW(int type, const WCHAR* const* texts, DWORD count) override;
    HRESULT APPFRAME_CALL PrintLinesA(int type, const char* const* texts, DWORD count) override;
    int APPFRAME_CALL GetOutputCount() override;
    HRESULT APPFRAME_CALL GetOutputLine(int index, const WCHAR** text, int* type) override;
    int APPFRAME_CALL GetHistoryCount() override;
    HRESULT APPFRAME_CALL GetHistoryEntry(int index, const WCHAR** text) override;
    int APPFRAME_CALL NavigateHistory(int direction) override;
    void APPFRAME_CALL ResetHistoryNavigation() override;
    HRESULT APPFRAME_CALL Clear(DWORD flags) override;

    // Takes ownership of text; false (text freed) when the output cannot grow.
    bool append_line(int type, WCHAR* text);
    // The history part of running a line: takes ownership of entry.
    void record_history(WCHAR* entry);

private:
    template <typename Char, typename Copy>
    HRESULT print_lines(int type, const Char* const* texts, DWORD count, Copy copy, bool zero_when_all);
    template <typename Listen>
    void notify(Listen listen);
    const WCHAR* history_text(int index);

    LONG references_ = 1;
    int cursor_ = -1;
    BOOL navigating_ = FALSE;
    int step_sum_ = 0;
    CrtArray<CONSOLE_LINE*> output_;
    CrtArray<WCHAR*> history_;
    CrtArray<ICommandConsoleListener*> listeners_;
};

// The library's console, created on first use (null when it cannot be made);
// no reference is added.
CommandConsole* library_console();
// The body of ExecuteConsoleCommand for one line.
HRESULT console_execute_line(CommandConsole* console, const WCHAR* line);
HRESULT console_dispatch_command(const WCHAR* line);

// The built-in object answering the dot commands; null outside start-up to shut-down.
ICommandConsoleObject* builtin_console_object();
void create_builtin_console_commands();
void release_builtin_console_commands();
// Removes every registered object (releasing each instance) and the registry.
void shutdown_console_registry();
void shutdown_console();

// Formats printf-style and prints with PrintA; the number of characters formatted.
int console_printf(ICommandConsole* console, int type, const char* format, ...);
// The text in the ANSI code page; empty when it fails or would exceed 9999 bytes.
std::string wide_to_ansi_string(const WCHAR* text);
// The format with its one "%s" replaced by argument, cut to 259 characters.
std::wstring console_message(const WCHAR* format, const WCHAR* argument);

}  // namespace shell
