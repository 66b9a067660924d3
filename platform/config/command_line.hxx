// The switch table behind the command_line_* exports, for start-up and the
// main window, which parse it and hand it between instances.
#pragma once

#include <windows.h>

#include <cstddef>

#include "appframe/command_line.h"

namespace platform {

constexpr DWORD kSwitchValueSize = 260;

// One record of the switch table. The table travels between processes, so
// the layout is fixed.
struct SwitchRecord {
    char name[64];  // upper case, NUL-padded; empty for record 0
    DWORD given;
    DWORD type;  // SWITCHTYPE
    DWORD has_value;
    BYTE value[kSwitchValueSize];  // text, or a 32-bit integer / 64-bit floating value at the start
};
static_assert(sizeof(SwitchRecord) == 336);
static_assert(offsetof(SwitchRecord, given) == 64);
static_assert(offsetof(SwitchRecord, type) == 68);
static_assert(offsetof(SwitchRecord, has_value) == 72);
static_assert(offsetof(SwitchRecord, value) == 76);

// Indexes of the switches read inside the library.
enum SwitchIndex : DWORD {
    kSwitchFreeArguments = 0,
    kSwitchFlt = 1,
    kSwitchFxml = 2,
    kSwitchCfg = 3,
    kSwitchSafeMode = 6,
    kSwitchResetIni = 13,
    kSwitchMv = 16,
    kSwitchModelPath = 17,
    kSwitchTexturePath = 18,
    kSwitchVerbose = 19,
    kSwitchManualLoad = 20,
    kSwitchResetTrust = 21,
    kSwitchMp = 24,
    kSwitchMpJoin = 25,
    kSwitchScenery = 27,
    kSwitchCfgDir = 28,
};

// The copy-data record with which a second instance hands its table over.
constexpr ULONG_PTR kCopyDataCommandLineTag = 0x20000001;
constexpr DWORD kCopyDataCommandLineBytes = COMMAND_LINE_SWITCH_COUNT * sizeof(SwitchRecord);
static_assert(kCopyDataCommandLineBytes == 12768);

// Fills the table from the process's arguments (the C runtime's argc/argv); always 0.
DWORD parse_command_line();
// The same over a given argument vector (argv[0] is the program name).
DWORD parse_command_line(int argc, const char* const* argv);

// Copies all records out; -1 unless count is the table's and buffer is not null.
DWORD command_line_table_get(SwitchRecord* buffer, DWORD count);
// Takes given, has-value and value of every record from the buffer (names and
// types stay the receiver's; text values are terminated within their field);
// -1 unless count is the table's and buffer is not null.
DWORD command_line_table_set(const SwitchRecord* buffer, DWORD count);

// The receiver's check of a handed-over table: the tag, data present and exactly
// the table's size; then the table is replaced. False when the block is refused.
bool command_line_handover_accept(const COPYDATASTRUCT& data);

}  // namespace platform
