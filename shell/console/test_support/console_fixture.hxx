// Fixture of the console tests: the library's console with the built-in
// commands and a listener that writes down every notification; shut down after
// each test so that the next one starts from nothing.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "appframe/console.h"
#include "shell/console/console.hxx"

namespace console_test {

std::string narrow(const WCHAR* text);

// Each notification as one text: "added 3 1 text", "removed 0 1 text", "cleared",
// "history 2 text", "navigation 0 -1 (null)", "history-removed 0 text", "history-cleared".
struct RecordingListener final : ICommandConsoleListener {
    std::vector<std::string> events;
    HRESULT APPFRAME_CALL OnOutputLineAdded(ICommandConsole*, int index, int type, const WCHAR* text) override;
    HRESULT APPFRAME_CALL OnOutputLineRemoved(ICommandConsole*, int index, int type, const WCHAR* text) override;
    HRESULT APPFRAME_CALL OnOutputCleared(ICommandConsole*) override;
    HRESULT APPFRAME_CALL OnHistoryEntryAdded(ICommandConsole*, int index, const WCHAR* text) override;
    HRESULT APPFRAME_CALL OnHistoryNavigation(ICommandConsole*, int kind, int index, const WCHAR* text) override;
    HRESULT APPFRAME_CALL OnHistoryEntryRemoved(ICommandConsole*, int index, const WCHAR* text) override;
    HRESULT APPFRAME_CALL OnHistoryCleared(ICommandConsole*) override;
};

class ConsoleTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Every output line as "type:text".
    std::vector<std::string> output();
    std::vector<std::string> history();
    // The ten lines of the built-in help, as output() gives them.
    static std::vector<std::string> help_lines();

    ICommandConsole* console = nullptr;
    RecordingListener listener;
};

// A command object that records what it was given; made by factory().
struct FakeCommand final : ICommandConsoleObject {
    static inline int created = 0;
    static inline int live = 0;
    static inline std::vector<std::vector<std::string>> executed;  // argv of each call
    static inline DWORD last_reserved = 0;
    static inline HRESULT factory_status = S_OK;
    static inline bool factory_makes = true;
    static void reset();
    static HRESULT APPFRAME_CALL factory(const IID* iid, void** out);

    LONG references = 1;
    FakeCommand() { ++created, ++live; }
    HRESULT APPFRAME_CALL QueryInterface(REFIID iid, void** out) override;
    ULONG APPFRAME_CALL AddRef() override { return ++references; }
    ULONG APPFRAME_CALL Release() override;
    HRESULT APPFRAME_CALL Execute(_SIMCONSOLECOMMAND* command) override;
    HRESULT APPFRAME_CALL PrintHelp(ICommandConsole* console) override;
};

}  // namespace console_test
