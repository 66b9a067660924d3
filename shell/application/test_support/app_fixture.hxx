// Helpers of the application tests: install keys, a recording host, scripted
// monitors, and start-up runs in child processes (each with a settings folder
// of its own: known folders are decided once per process, and only one main
// window may exist at a time).
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "shell/application/system_queries.hxx"
#include "standins/graphics2d/control.h"

namespace app_test {

// Creates (true) or deletes the content and scenery install keys as the library opens them.
void set_install_key(const char* product, bool present);
void set_install_keys(bool present);

// The host's message callback: records "id" or "id:text".
int __stdcall record_message(DWORD id, const char* text, const char* caption, UINT flags, DWORD icon, HMODULE language);
std::vector<std::string>& messages();

// The shared log's entries whose call names an entry point ("<module>_module_init" / "_deinit").
std::vector<std::string> module_entries(const char* suffix);

// Monitors as the 2D graphics stand-in scripts them: the placement's queries
// answer with these (the monitor at the origin is the primary one).
void script_monitors(const std::vector<STANDIN_G2D_DEVICE>& devices);

// Runs the child case in a fresh process: its report, or "exit=<code>" when it wrote none.
struct ChildRun {
    DWORD exit_code;
    std::string report;
};
ChildRun run_child(const std::string& name, const std::string& folder, const std::string& extra_args = "");
// In the child: the case name, and the report it hands back.
std::string child_case();
void child_report(const std::string& report);

std::string hex(DWORD value);

}  // namespace app_test
