// The command console: a text model without a window. Whatever presents it
// registers a listener and drives it through ExecuteConsoleCommand; the other
// modules register named command objects that receive parsed lines and print
// into the console.
#pragma once

#include <unknwn.h>

#include "appframe/base.h"

// {F8634E42-7182-416D-BDCD-1DBC971FFF8B}: the console as command objects get it.
static const IID IID_ICommandConsole = {
    0xF8634E42, 0x7182, 0x416D, {0xBD, 0xCD, 0x1D, 0xBC, 0x97, 0x1F, 0xFF, 0x8B}};
// {BC464AB2-8ECE-47E2-91DE-1E9C4A7B0175}: the same console, as ExecuteConsoleCommand asks for it.
static const IID IID_ICommandConsoleExecute = {
    0xBC464AB2, 0x8ECE, 0x47E2, {0x91, 0xDE, 0x1E, 0x9C, 0x4A, 0x7B, 0x01, 0x75}};
// {EE006F40-A52D-460F-90BC-199F9C3FA0BC}: every command object; factories are called with it.
static const IID IID_ICommandConsoleObject = {
    0xEE006F40, 0xA52D, 0x460F, {0x90, 0xBC, 0x19, 0x9F, 0x9C, 0x3F, 0xA0, 0xBC}};

#define SIM_E_CONSOLE_OBJECT_EXISTS ((HRESULT)0x83600FCBL)
#define SIM_E_CONSOLE_OBJECT_NOT_FOUND ((HRESULT)0x83600FCCL)
// The built-in object dealt with the line and printed what there was to print.
#define SIM_E_CONSOLE_HANDLED ((HRESULT)0x83600FCDL)

// Output line types in use; any other value is stored and passed on unchanged.
#define CONSOLE_LINE_ECHO 0
#define CONSOLE_LINE_OUTPUT 1
#define CONSOLE_LINE_ERROR 3

// Clear flags.
#define CONSOLE_CLEAR_OUTPUT 1u
#define CONSOLE_CLEAR_HISTORY 2u

// Most output lines and history entries kept.
#define CONSOLE_MAX_LINES 10000

#ifdef __cplusplus
struct ICommandConsole;
#else
typedef struct ICommandConsole ICommandConsole;
#endif

// A parsed line as a command object's Execute receives it.
typedef struct _SIMCONSOLECOMMAND {
    ICommandConsole* console;  // held by the dispatcher for the call
    WCHAR** argv;              // argc names, then a null pointer; argv[0] is the command name
    DWORD argc;                // at least 1
    DWORD reserved;            // the dispatcher passes 8
} _SIMCONSOLECOMMAND;

typedef struct _SIMCOMMANDCONSOLEOBJECTINFO {
    WCHAR* name;
    DWORD capacity;  // of name, in characters
} _SIMCOMMANDCONSOLEOBJECTINFO;

// Creates a command object: (IID_ICommandConsoleObject, the object pointer to fill).
typedef HRESULT(APPFRAME_CALL* SIMCONSOLEOBJECTFACTORY)(const IID* iid, void** out);

#ifdef __cplusplus
// Presents the console. Plain operations: neither queried nor reference counted;
// the results are ignored. Called synchronously, in the order of adding.
struct ICommandConsoleListener {
    virtual HRESULT APPFRAME_CALL OnOutputLineAdded(ICommandConsole* console, int index, int type,
                                                    const WCHAR* text) = 0;
    // The text is a copy valid for the call.
    virtual HRESULT APPFRAME_CALL OnOutputLineRemoved(ICommandConsole* console, int index, int type,
                                                      const WCHAR* text) = 0;
    virtual HRESULT APPFRAME_CALL OnOutputCleared(ICommandConsole* console) = 0;
    virtual HRESULT APPFRAME_CALL OnHistoryEntryAdded(ICommandConsole* console, int index, const WCHAR* text) = 0;
    // Kind 0 navigation begins (text: the entry under the cursor or null), 1 the cursor moved, 2 reset.
    virtual HRESULT APPFRAME_CALL OnHistoryNavigation(ICommandConsole* console, int kind, int index,
                                                      const WCHAR* text) = 0;
    virtual HRESULT APPFRAME_CALL OnHistoryEntryRemoved(ICommandConsole* console, int index, const WCHAR* text) = 0;
    virtual HRESULT APPFRAME_CALL OnHistoryCleared(ICommandConsole* console) = 0;
};

struct ICommandConsole : IUnknown {
    virtual HRESULT APPFRAME_CALL AddListener(ICommandConsoleListener* listener) = 0;
    virtual HRESULT APPFRAME_CALL RemoveListener(ICommandConsoleListener* listener) = 0;
    virtual HRESULT APPFRAME_CALL Print(int type, const char* text) = 0;
    virtual HRESULT APPFRAME_CALL PrintW(int type, const WCHAR* text) = 0;
    virtual HRESULT APPFRAME_CALL PrintA(int type, const char* text) = 0;
    virtual HRESULT APPFRAME_CALL PrintLines(int type, const char* const* texts, DWORD count) = 0;
    virtual HRESULT APPFRAME_CALL PrintLinesW(int type, const WCHAR* const* texts, DWORD count) = 0;
    virtual HRESULT APPFRAME_CALL PrintLinesA(int type, const char* const* texts, DWORD count) = 0;
    virtual int APPFRAME_CALL GetOutputCount() = 0;
    // The text stays the console's, valid until the line is removed.
    virtual HRESULT APPFRAME_CALL GetOutputLine(int index, const WCHAR** text, int* type) = 0;
    virtual int APPFRAME_CALL GetHistoryCount() = 0;
    virtual HRESULT APPFRAME_CALL GetHistoryEntry(int index, const WCHAR** text) = 0;
    // Negative: older; any other value: newer. Returns the cursor.
    virtual int APPFRAME_CALL NavigateHistory(int direction) = 0;
    virtual void APPFRAME_CALL ResetHistoryNavigation() = 0;
    virtual HRESULT APPFRAME_CALL Clear(DWORD flags) = 0;
};

struct ICommandConsoleObject : IUnknown {
    virtual HRESULT APPFRAME_CALL Execute(_SIMCONSOLECOMMAND* command) = 0;
    virtual HRESULT APPFRAME_CALL PrintHelp(ICommandConsole* console) = 0;
};
#endif

APPFRAME_API HRESULT APPFRAME_CALL SimGetCommandConsole(const IID* iid, void** out);
APPFRAME_API HRESULT APPFRAME_CALL ExecuteConsoleCommand(const WCHAR* line);
// Runs every line of a UTF-16 file (its first two bytes are skipped as the byte-order mark).
APPFRAME_API HRESULT APPFRAME_CALL ExecuteCommandBatch(const char* file_name);
// The block holds argv and the argument texts; free it with the library's delete[].
APPFRAME_API HRESULT APPFRAME_CALL SimParseCommand(const WCHAR* line, _SIMCONSOLECOMMAND* command, void** block);
APPFRAME_API HRESULT APPFRAME_CALL RegisterCommandConsoleObject(const WCHAR* name, SIMCONSOLEOBJECTFACTORY factory);
APPFRAME_API HRESULT APPFRAME_CALL UnregisterCommandConsoleObject(const WCHAR* name);
// A null out only tests whether the name is registered.
APPFRAME_API HRESULT APPFRAME_CALL GetCommandConsoleObject(const WCHAR* name, const IID* iid, void** out);
APPFRAME_API DWORD APPFRAME_CALL GetCommandConsoleObjectCount(void);
APPFRAME_API HRESULT APPFRAME_CALL GetCommandConsoleObjectInfo(DWORD index, _SIMCOMMANDCONSOLEOBJECTINFO* info);
