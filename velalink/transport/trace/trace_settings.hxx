// The trace settings file VelaLink.ini, section [VelaLink], and the trace file
// name formed from its `file` key and rotation index.
#pragma once

#include <windows.h>

#include <string>

#include "velalink/transport/trace/trace.hxx"

namespace velalink {

constexpr DWORD kTraceFileNameSize = 259;

struct TraceSettings {
    bool console = false;
    bool redirect_stdout = false;  // only read with console on
    bool file_on = false;
    char file_name[kTraceFileNameSize] = {};
    bool debugger_output = false;
    TraceLevel level = TRACE_LEVEL_OFF;
};

// "ON", "YES", "OK", "TRUE" and "1" in any case.
bool trace_boolean_word(const char* text);
// "VERBOSE" to "OFF" in any case; anything else is OFF.
TraceLevel trace_level_word(const char* text);
// True when the `file` value may be handed to the formatter with one unsigned
// argument: at most one integer conversion, "%%" aside.
bool trace_file_format_usable(const char* format);

// Reads the settings from the file at path, and rewrites its file_next_index
// when that key is present and a file name was formed.
TraceSettings trace_settings_read(const char* path);

// The settings file: VelaLink.ini in the Documents folder (with the product's
// sub-folder), unless tests named another; empty when no path can be made.
std::string trace_settings_path();
// Tests: the settings file to read instead; null restores the Documents one.
void trace_settings_path_set(const char* path);

}  // namespace velalink
